#include "layout_check.h"

#include <algorithm>

namespace sheetgen {
namespace {

bool overlaps(const cv::Rect& a, const cv::Rect& b) {
    return (a & b).area() > 0;
}

// The window in which the engine looks for an anchor's blob.
cv::Rect engineAnchorWindow(const cv::Rect& a) {
    if (a.x < 300 && a.y < 300) {
        return cv::Rect(a.x - 60, a.y - 60, a.width + 150, a.height + 150);
    }
    if (a.x > 500 && a.y < 300) {
        return cv::Rect(a.x - 120, a.y - 60, a.width + 180, a.height + 150);
    }
    return cv::Rect(a.x - 60, a.y - 120, a.width + 150, a.height + 180);
}

}  // namespace

std::vector<std::string> checkLayout(const Layout& layout) {
    std::vector<std::string> problems;
    auto fail = [&](const std::string& s) { problems.push_back(s); };
    const cv::Rect page(0, 0, kPageWidth, kPageHeight);

    // Paper code: the platform's form.
    const std::string& code = layout.paperCode;
    if (code.rfind("20", 0) != 0 || std::count(code.begin(), code.end(), '_') != 3 ||
        code.size() <= 11) {
        fail("paper code " + code + " is not of the platform's form");
    }

    std::vector<int> numbers;
    for (int s = 0; s < 2; ++s) {
        const SideGeom& side = s == 0 ? layout.front : layout.back;
        const std::string name = s == 0 ? "front" : "back";

        // Everything printed on the side, with a label, for the clearance checks.
        std::vector<PrintedElement> all = side.printed;
        for (const auto& a : side.anchors) {
            all.push_back({"anchor", a});
        }
        if (!side.pageCodeArea.empty()) {
            all.push_back({"page code", side.pageCodeArea});
        }
        if (side.admission) {
            all.push_back({"admission block", side.admission->frame});
        }
        if (!side.absent.empty()) {
            all.push_back({"absent box", side.absent});
            all.push_back({"breach box", side.breach});
        }
        for (const auto& g : side.groups) {
            all.push_back({"group " + std::to_string(g.index), g.bounds()});
        }
        auto clearOf = [&](const cv::Rect& zone, const cv::Rect& self, const std::string& what) {
            for (const auto& e : all) {
                if (e.box == self || (e.box & self) == e.box) {
                    continue;
                }
                if (overlaps(zone, e.box)) {
                    fail(name + ": " + what + " overlaps " + e.what);
                }
            }
        };

        if (side.anchors.size() != 4) {
            fail(name + ": four anchors expected");
        }
        for (const auto& a : side.anchors) {
            // The engine's anchor window must hold the anchor alone.
            clearOf(engineAnchorWindow(a), a, "anchor window");
            // The answer library searches 128 px around the anchor's corner for
            // the darkest square with white beside it: no solid print there.
            if (!side.pageCodeArea.empty() && overlaps(growBy(a, 150), side.pageCodeArea)) {
                fail(name + ": page code within 150 px of an anchor");
            }
        }

        if (s == 0) {
            if (side.pageCode.height < 50) {
                fail("front: page code lower than 50 px");
            }
            if (!side.admission) {
                fail("front: no admission block");
            } else {
                const cv::Rect f = side.admission->frame;
                if (f.height < 50) {
                    fail("front: admission frame lower than 50 px");
                }
                const int cols = side.admission->columns;
                if (cols < 6 || cols > 10) {
                    fail("front: admission columns outside 6 to 10");
                }
                // White left of and above the block for the white level.
                clearOf(cv::Rect(f.x - 54, f.y, 54, f.height), f, "white left of admission block");
                clearOf(cv::Rect(f.x, f.y - 54, f.width, 54), f, "white above admission block");
                if (f.x < 54 || f.y < 54) {
                    fail("front: admission block too close to the page edge");
                }
                // Within 100 px the frame must be the largest contour: no large element.
                for (const auto& e : all) {
                    // Texts are many small contours; frames and solid print are one.
                    const bool single = e.what == "notes" || e.what == "answer area" ||
                                        e.what == "page code" || e.what.rfind("group", 0) == 0;
                    if (e.box == f || !single) {
                        continue;
                    }
                    if (overlaps(growBy(f, 100), e.box) && e.box.area() * 4 > f.area()) {
                        fail("front: " + e.what + " rivals the admission frame");
                    }
                }
            }
            if (side.absent.empty()) {
                fail("front: no absent box");
            } else if (side.absent.width + 20 > 100 || side.absent.height + 24 > 80) {
                fail("front: absent box too large for frame location");
            }
        }

        for (const auto& g : side.groups) {
            const cv::Rect b = g.bounds();
            const std::string gname = name + " group " + std::to_string(g.index);
            if (!page.contains(b.tl()) || !page.contains(b.br())) {
                fail(gname + " leaves the page");
            }
            // White left of and above the group for the white level.
            clearOf(cv::Rect(b.x - 51, b.y, 51, b.height), b, gname + " left margin");
            clearOf(cv::Rect(b.x, b.y - 69, b.width, 69), b, gname + " top margin");
            if (!side.admission && (b.x + 960 > kPageWidth || b.y < 109)) {
                fail(gname + ": white-level strip would leave the page");
            }
            // The engine's wide search window, 20 px more for scan shift, holds
            // nothing but the group.
            const cv::Rect opts = g.optionExtent();
            const cv::Rect window(opts.x - 100, opts.y - 75, opts.width + 200, opts.height + 150);
            clearOf(growBy(window, 20), b, gname + " search window");
            if ((window & b) != b) {
                fail(gname + " sticks out of its own search window");
            }
            if (g.items.size() < 1) {
                fail(gname + " is empty");
            }
            for (const auto& item : g.items) {
                const std::string iname = gname + " item " + std::to_string(item.number);
                numbers.push_back(item.number);
                const cv::Rect n = item.numberBox;
                if (n.width > 32 || n.width < 8 || n.height <= 15 || n.height >= 30) {
                    fail(iname + ": number box fails the candidate filters");
                }
                if (item.options.size() < 4 || item.options.size() > 5) {
                    fail(iname + ": 4 or 5 options expected");
                }
                for (std::size_t o = 0; o < item.options.size(); ++o) {
                    const cv::Rect& r = item.options[o];
                    // A bubble frame must not pass as a number: wider than 32 once dilated.
                    if (r.width + 4 <= 32 || r.width + 20 > 100 || r.height + 24 > 80) {
                        fail(iname + ": bubble size");
                    }
                    if (o > 0) {
                        const cv::Rect& p = item.options[o - 1];
                        const int gapX = r.x - p.br().x;
                        const int gapY = r.y - p.br().y;
                        if (std::max(gapX, gapY) < 12) {
                            fail(iname + ": bubbles closer than the frame search margin");
                        }
                    }
                }
                if (item.number < 1 || item.number > 60) {
                    fail(iname + ": number outside 1 to 60");
                }
            }
        }
        if (side.groups.size() < 2 || side.groups.size() > 6) {
            fail(name + ": 2 to 6 groups expected");
        }
    }
    std::sort(numbers.begin(), numbers.end());
    if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end()) {
        fail("question numbers repeat");
    }
    return problems;
}

}  // namespace sheetgen
