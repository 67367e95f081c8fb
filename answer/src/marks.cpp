#include "marks.h"

#include "frame_location.h"
#include "regions.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <limits>

namespace bubblis {

namespace {

cv::Rect pixelBox(const Box& box) {
    return {static_cast<int>(box.x), static_cast<int>(box.y), box.w, box.h};
}

}  // namespace

cv::Mat binarise(const cv::Mat& grey, int threshold) {
    cv::Mat binary;
    cv::threshold(grey, binary, threshold, 255, cv::THRESH_BINARY);
    return binary;
}

std::optional<double> sampleStrip(const Page& page, const cv::Rect& strip) {
    if (strip.x < 0 || strip.y < 0) {
        return std::nullopt;
    }
    const cv::Rect inside = clipToImage(strip, page.size());
    if (inside.empty()) {
        return std::nullopt;
    }
    return cv::mean(page.view(inside))[0];
}

std::optional<double> admissionWhiteLevel(const SideRecord& side, const Page& page) {
    const AdmissionBlock& block = side.admission;
    const cv::Rect z = pixelBox(block.box);
    const int y0 = block.type == 1 ? block.column[0].corners[0].y - 1 : z.y;
    const auto left = sampleStrip(page, {z.x - 54, y0, 50, z.height});
    const auto top = sampleStrip(page, {z.x, z.y - 54, z.width, 50});
    if (!left || !top) {
        return std::nullopt;
    }
    return std::max(*left, *top);
}

UnitReading readUnit(const cv::Mat& binary, const cv::Mat& grey, cv::Point origin,
                     const Corner* corners, int count, cv::Size bubble) {
    UnitReading unit;
    count = std::clamp(count, 0, kMaxOptions);
    unit.count = count;
    const cv::Rect region(0, 0, binary.cols, binary.rows);

    std::array<cv::Rect, kMaxOptions> inner{};
    std::array<bool, kMaxOptions> framed{};
    std::array<double, kMaxOptions> fill{};
    double largestFill = -1.0;
    for (int k = 0; k < count; ++k) {
        cv::Rect box(corners[k].x - origin.x, corners[k].y - origin.y, bubble.width, bubble.height);
        framed[k] = locateFrame(binary, grey, box);
        inner[k] = cv::Rect(box.x + 2, box.y + 2, box.width - 4, box.height - 4) & region;
        if (inner[k].empty()) {
            return unit;
        }
        fill[k] = (255.0 - cv::mean(binary(inner[k]))[0]) / 255.0;
        unit.grey[k] = cv::mean(grey(inner[k]))[0];
        largestFill = std::max(largestFill, fill[k]);
    }

    // Weak bubbles are set aside as paper; the others are candidates.
    std::array<double, kMaxOptions> level{};
    double weakSum = 0.0;
    int weakCount = 0;
    double darkestLevel = 65535.0;  // grey level of the darkest candidate (G)
    unit.bestScore = std::numeric_limits<double>::max();
    for (int k = 0; k < count; ++k) {
        const double r = fill[k];
        const bool weak = framed[k]
                              ? (r < 0.508 && (largestFill <= 0.418 || r < 0.95 * largestFill))
                              : !(r > 0.558);
        if (weak) {
            weakSum += r;
            ++weakCount;
            fill[k] = 0.0;
            level[k] = 255.0;
            unit.score[k] = std::numeric_limits<double>::max();
            continue;
        }
        level[k] = cv::mean(grey(inner[k]))[0];
        darkestLevel = std::min(darkestLevel, level[k]);
        unit.score[k] = level[k] / r;
        if (unit.score[k] < unit.bestScore) {
            unit.bestScore = unit.score[k];
            unit.bestIndex = k;
        }
    }
    const double weakMean = weakCount > 0 ? weakSum / weakCount : 0.0;

    // Mark candidates; their darkest ones set the mark level M.
    long levelSum = 0;
    int levelCount = 0;
    for (int k = 0; k < count; ++k) {
        const double r = fill[k];
        const bool candidate =
            r > 0.0 &&
            (r > 0.558 || r - weakMean > 0.128 || (weakMean > 0.0 && r > 1.56 * weakMean) ||
             (weakMean == 0.0 && (r > 0.66 || r > 0.718 * largestFill)));
        if (!candidate) {
            level[k] = 65535.0;
            continue;
        }
        if (level[k] < darkestLevel + 26.0) {
            levelSum += static_cast<long>(level[k]);
            ++levelCount;
        }
    }
    const long markLevel = levelCount > 0 ? levelSum / levelCount : 0;

    for (int k = 0; k < count; ++k) {
        unit.dark[k] =
            level[k] < markLevel + 38.0 || (level[k] < 158.0 && level[k] < markLevel + 46.8);
    }
    unit.measured = true;
    return unit;
}

cv::Rect groupBounds(const Group& group) {
    int left = std::numeric_limits<int>::max();
    int top = std::numeric_limits<int>::max();
    int right = std::numeric_limits<int>::min();
    int bottom = std::numeric_limits<int>::min();
    auto include = [&](int x, int y, int w, int h) {
        left = std::min({left, x, x + w});
        top = std::min({top, y, y + h});
        right = std::max({right, x, x + w});
        bottom = std::max({bottom, y, y + h});
    };
    for (int i = 0; i < group.itemCount; ++i) {
        const Item& item = group.items[i];
        const cv::Rect box = pixelBox(item.box);
        include(box.x, box.y, box.width, box.height);
        for (int k = 0; k < std::min(item.optionCount, kMaxOptions); ++k) {
            include(item.corners[k].x, item.corners[k].y, item.optionW, item.optionH);
        }
    }
    if (left > right) {
        return {};
    }
    return {left, top, right - left, bottom - top};
}

bool readGroup(SideRecord& side, int groupIndex, const Page& page, MarkObserver* observer,
               int sideIndex) {
    Group& group = side.groups[groupIndex];
    const cv::Rect bounds = groupBounds(group);
    const cv::Rect z = pixelBox(side.admission.box);

    const auto left =
        sampleStrip(page, {bounds.x - 51, bounds.y - 1, 50, std::max(bounds.height, z.height)});
    cv::Rect topStrip(bounds.x + 100, bounds.y - 69, z.x + z.width - bounds.x - 100, 50);
    if (topStrip.width <= 0) {
        topStrip = cv::Rect(bounds.x + 200, bounds.y - 109, 760, 100);
    }
    const auto top = sampleStrip(page, topStrip);
    if (!left || !top) {
        return false;
    }
    const double white = std::max(*left, *top);

    const cv::Rect region = clipToImage(
        {bounds.x - 10, bounds.y - 12, bounds.width + 20, bounds.height + 24}, page.size());
    if (region.empty()) {
        return false;
    }
    const Item& sizing = side.groups[0].items[0];
    const cv::Size bubble(sizing.optionW, sizing.optionH);
    if (bubble.width <= 0 || bubble.height <= 0) {
        return false;
    }
    const cv::Mat greyRegion = page.view(region);
    const cv::Mat binary = binarise(greyRegion, static_cast<int>(0.86 * white));
    for (int i = 0; i < group.itemCount; ++i) {
        Item& item = group.items[i];
        const UnitReading unit = readUnit(binary, greyRegion, region.tl(), item.corners.data(),
                                          item.optionCount, bubble);
        if (!unit.measured) {
            continue;
        }
        if (observer != nullptr) {
            observer->item(sideIndex, groupIndex, i, unit, white);
        }
        item.text.clear();
        for (int k = 0; k < unit.count; ++k) {
            item.text.push(unit.dark[k] ? '1' : '0');
        }
    }
    return true;
}

bool readSingleMark(const SideRecord& side, SingleMark& mark, const Page& page) {
    const auto white = admissionWhiteLevel(side, page);
    if (!white) {
        return false;
    }
    const cv::Rect box = pixelBox(mark.box);
    const cv::Rect region =
        clipToImage({box.x - 20, box.y - 16, box.width + 40, box.height + 32}, page.size());
    if (region.empty() || box.width <= 0 || box.height <= 0) {
        return false;
    }
    const cv::Mat greyRegion = page.view(region);
    const cv::Mat binary = binarise(greyRegion, static_cast<int>(0.84 * *white));
    const Corner corner{box.x, box.y};
    const UnitReading unit = readUnit(binary, greyRegion, region.tl(), &corner, 1, box.size());
    if (!unit.measured) {
        return false;
    }
    mark.text.assign(unit.dark[0] ? "1" : "0");
    return true;
}

}  // namespace bubblis

namespace bubblis {

namespace {

// The inner box of an option: its frame line (or bracket) stays outside.
constexpr int kOptionInset = 2;
// A single mark's box is a printed frame alone; further in, so that a frame
// line a pixel or two off its place is never read as pencil.
constexpr int kSingleInset = 4;
// An option is marked when this share of its inner box lost at least a fifth
// of the blank print's light (a tick inside the box covers about a seventh),
// and its covered pixels mostly lost this much: an erased residue keeps more
// than three quarters of the light, the palest pencil fill less.
constexpr double kMarkCoverage = 0.12;
constexpr double kMarkDepth = 0.235;

// Levels of `boxes` measured on the part of `marks` that holds them.
std::vector<imaging::OptionLevel> levelsOn(const Page& marks, std::vector<imaging::OptionBox> boxes,
                                           int inset) {
    if (boxes.empty()) {
        return {};
    }
    cv::Rect bounds = boxes.front().box;
    for (const imaging::OptionBox& option : boxes) {
        bounds |= option.box;
    }
    const cv::Rect region = clipToImage(
        {bounds.x - 8, bounds.y - 8, bounds.width + 16, bounds.height + 16}, marks.size());
    if (region.empty()) {
        return std::vector<imaging::OptionLevel>(boxes.size());
    }
    for (imaging::OptionBox& option : boxes) {
        option.box -= region.tl();
    }
    return imaging::measureOptionLevels(marks.view(region), boxes, inset);
}

// A unit as the designed rules would hand it to an observer: the grey of each
// option with its blank print taken out, on the paper's level.
UnitReading relativeUnit(const imaging::OptionLevel* levels, int count, double white) {
    UnitReading unit;
    unit.count = std::clamp(count, 0, kMaxOptions);
    unit.measured = unit.count > 0;
    unit.bestScore = std::numeric_limits<double>::max();
    double strongest = -1.0;
    for (int k = 0; k < unit.count; ++k) {
        const imaging::OptionLevel& level = levels[k];
        unit.measured = unit.measured && level.measured;
        unit.dark[k] = isRelativeMark(level);
        unit.grey[k] = std::clamp(white - (level.blank - level.grey), 0.0, 255.0);
        const double strength = level.coverage * level.depth;
        unit.score[k] =
            unit.dark[k] ? 1.0 / std::max(strength, 1e-6) : std::numeric_limits<double>::max();
        if (unit.dark[k] && strength > strongest) {
            strongest = strength;
            unit.bestIndex = k;
            unit.bestScore = unit.score[k];
        }
    }
    return unit;
}

// The paper level of the options' neighbourhood: the lightest blank the
// options measure against.
double paperOf(const std::vector<imaging::OptionLevel>& levels) {
    double white = 0.0;
    for (const imaging::OptionLevel& level : levels) {
        if (level.measured) {
            white = std::max(white, level.blank);
        }
    }
    return white > 0.0 ? white : 255.0;
}

}  // namespace

std::vector<imaging::OptionBox> sideOptionBoxes(const SideRecord& side) {
    std::vector<imaging::OptionBox> boxes;
    if (side.groupCount <= 0) {
        return boxes;
    }
    const Item& sizing = side.groups[0].items[0];
    const cv::Size bubble(sizing.optionW, sizing.optionH);
    if (bubble.width <= 0 || bubble.height <= 0) {
        return boxes;
    }
    for (int g = 0; g < side.groupCount; ++g) {
        const Group& group = side.groups[g];
        for (int i = 0; i < group.itemCount; ++i) {
            const Item& item = group.items[i];
            for (int k = 0; k < std::min(item.optionCount, kMaxOptions); ++k) {
                boxes.push_back(
                    {cv::Rect(cv::Point(item.corners[k].x, item.corners[k].y), bubble), k});
            }
        }
    }
    return boxes;
}

bool isRelativeMark(const imaging::OptionLevel& level) {
    return level.measured && level.coverage >= kMarkCoverage && level.depth >= kMarkDepth;
}

void readGroupsRelative(SideRecord& side, const Page& marks, MarkObserver* observer,
                        int sideIndex) {
    const std::vector<imaging::OptionLevel> levels =
        levelsOn(marks, sideOptionBoxes(side), kOptionInset);
    const double white = paperOf(levels);
    std::size_t next = 0;
    for (int g = 0; g < side.groupCount; ++g) {
        Group& group = side.groups[g];
        for (int i = 0; i < group.itemCount; ++i) {
            Item& item = group.items[i];
            const int count = std::min(item.optionCount, kMaxOptions);
            if (next + static_cast<std::size_t>(count) > levels.size()) {
                return;
            }
            const UnitReading unit = relativeUnit(&levels[next], count, white);
            next += static_cast<std::size_t>(count);
            if (!unit.measured) {
                continue;
            }
            if (observer != nullptr) {
                observer->item(sideIndex, g, i, unit, white);
            }
            item.text.clear();
            for (int k = 0; k < unit.count; ++k) {
                item.text.push(unit.dark[k] ? '1' : '0');
            }
        }
    }
}

void readAdmissionGridRelative(SideRecord& side, const Page& marks, MarkObserver* observer) {
    AdmissionBlock& block = side.admission;
    const AdmissionColumn& first = block.column[0];
    const cv::Size bubble(first.bubbleW, first.bubbleH);
    const int columns = block.columns == 0 ? 8 : std::min(block.columns, kMaxColumns);
    std::vector<imaging::OptionBox> boxes;
    for (int c = 0; c < columns; ++c) {
        const AdmissionColumn& column = block.column[c];
        for (int k = 0; k < std::min(column.bubbleCount, kMaxOptions); ++k) {
            boxes.push_back(
                {cv::Rect(cv::Point(column.corners[k].x, column.corners[k].y), bubble), k});
        }
    }
    const std::vector<imaging::OptionLevel> levels = levelsOn(marks, boxes, kOptionInset);
    const double white = paperOf(levels);
    block.gridText.clear();
    std::size_t next = 0;
    for (int c = 0; c < columns; ++c) {
        const int count = std::min(block.column[c].bubbleCount, kMaxOptions);
        const UnitReading unit = relativeUnit(levels.data() + next, count, white);
        next += static_cast<std::size_t>(count);
        const int marked =
            unit.measured ? static_cast<int>(std::count(unit.dark.begin(), unit.dark.end(), true))
                          : 0;
        const int chosen = marked == 1 ? unit.bestIndex : -1;
        block.gridText.push(chosen >= 0 ? static_cast<char>('0' + chosen) : '?');
        if (observer != nullptr && unit.measured) {
            observer->column(c, unit, white, chosen);
        }
    }
}

bool readSingleMarkRelative(SingleMark& mark, const Page& marks) {
    const cv::Rect box = pixelBox(mark.box);
    if (box.width <= 2 * kSingleInset || box.height <= 2 * kSingleInset) {
        return false;
    }
    const std::vector<imaging::OptionLevel> levels = levelsOn(marks, {{box, 0}}, kSingleInset);
    if (levels.empty() || !levels.front().measured) {
        return false;
    }
    mark.text.assign(isRelativeMark(levels.front()) ? "1" : "0");
    return true;
}

}  // namespace bubblis
