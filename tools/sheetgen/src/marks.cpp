#include "marks.h"

#include "code_drawing.h"
#include "text.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace sheetgen {
namespace {

constexpr double kPi = 3.141592653589793;

// Darkens `page` by a pencil layer: `mask` (float, 0 to 1) is the pencil's
// cover, `level` the grey it leaves at full cover.
void applyPencil(cv::Mat& page, const cv::Rect& roi, const cv::Mat& mask, double level,
                 double grain, Rng& rng) {
    const cv::Rect clipped = roi & cv::Rect(0, 0, page.cols, page.rows);
    if (clipped.empty()) {
        return;
    }
    // Graphite grain: fine noise plus streaks along the stroke direction.
    cv::Mat noise(mask.size(), CV_32F);
    cv::RNG cvRng(rng.childSeed());
    cvRng.fill(noise, cv::RNG::NORMAL, 0.0, grain);
    const double angle = rng.uniform(0.3, 1.2);
    const double period = rng.uniform(3.0, 5.0);
    const double phase = rng.uniform(0, 2 * kPi);
    for (int y = 0; y < mask.rows; ++y) {
        float* n = noise.ptr<float>(y);
        for (int x = 0; x < mask.cols; ++x) {
            const double streak =
                std::sin((x * std::cos(angle) + y * std::sin(angle)) * 2 * kPi / period + phase);
            n[x] = static_cast<float>(level + n[x] + grain * 0.8 * streak);
        }
    }
    const int channels = page.channels();
    for (int y = clipped.y; y < clipped.br().y; ++y) {
        auto* p = page.ptr<uchar>(y);
        const auto* m = mask.ptr<float>(y - roi.y);
        const auto* g = noise.ptr<float>(y - roi.y);
        for (int x = clipped.x; x < clipped.br().x; ++x) {
            const float cover = m[x - roi.x];
            if (cover <= 0.f) {
                continue;
            }
            const float grey = std::clamp(g[x - roi.x], 0.f, 255.f);
            if (channels == 1) {
                const float v = p[x] * (1.f - cover * (1.f - grey / 255.f));
                p[x] = cv::saturate_cast<uchar>(v);
            } else {
                // Graphite is neutral: the same share of light in every
                // channel, over paper and print alike (subtractive).
                const float f = 1.f - cover * (1.f - grey / 255.f);
                for (int c = 0; c < channels; ++c) {
                    p[x * channels + c] = cv::saturate_cast<uchar>(p[x * channels + c] * f);
                }
            }
        }
    }
}

// Outline of a rounded blob: a superellipse with a wobbling radius.
std::vector<cv::Point> blobOutline(cv::Point2d centre, double a, double b, double wobble, Rng& rng,
                                   cv::Point origin) {
    double amp[3], freq[3], ph[3];
    for (int k = 0; k < 3; ++k) {
        amp[k] = rng.uniform(0, wobble);
        freq[k] = rng.between(2, 7);
        ph[k] = rng.uniform(0, 2 * kPi);
    }
    std::vector<cv::Point> pts;
    const int n = 48;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * kPi * i / n;
        const double c = std::cos(t), s = std::sin(t);
        // Superellipse of exponent 4: nearly a rectangle with rounded corners.
        const double r = 1.0 / std::pow(std::pow(std::abs(c), 4) + std::pow(std::abs(s), 4), 0.25);
        double f = 1.0;
        for (int k = 0; k < 3; ++k) {
            f += amp[k] * std::sin(freq[k] * t + ph[k]);
        }
        f += rng.uniform(-wobble, wobble) * 0.5;
        const double x = centre.x + a * r * c * f;
        const double y = centre.y + b * r * s * f;
        pts.emplace_back(cvRound((x - origin.x) * 4), cvRound((y - origin.y) * 4));
    }
    return pts;
}

cv::Mat blobMask(const cv::Rect& roi, const std::vector<cv::Point>& outline) {
    cv::Mat mask8(roi.size(), CV_8UC1, cv::Scalar(0));
    std::vector<std::vector<cv::Point>> polys{outline};
    cv::fillPoly(mask8, polys, cv::Scalar(255), cv::LINE_AA, 2);
    cv::Mat mask;
    mask8.convertTo(mask, CV_32F, 1.0 / 255);
    cv::GaussianBlur(mask, mask, cv::Size(0, 0), 0.6);
    return mask;
}

void drawTick(cv::Mat& page, const cv::Rect& r, Rng& rng) {
    const cv::Rect roi(r.x - 12, r.y - 16, r.width + 24, r.height + 28);
    cv::Mat mask8(roi.size(), CV_8UC1, cv::Scalar(0));
    auto pt = [&](double fx, double fy) {
        return cv::Point(cvRound((r.x + fx * r.width - roi.x + rng.uniform(-2, 2)) * 4),
                         cvRound((r.y + fy * r.height - roi.y + rng.uniform(-2, 2)) * 4));
    };
    const cv::Point a = pt(0.2, 0.45), b = pt(0.42, 0.95), c = pt(0.95, -0.35);
    const int thick = rng.between(2, 3);
    cv::line(mask8, a, b, cv::Scalar(255), thick, cv::LINE_AA, 2);
    cv::line(mask8, b, c, cv::Scalar(255), thick, cv::LINE_AA, 2);
    cv::Mat mask;
    mask8.convertTo(mask, CV_32F, 1.0 / 255);
    applyPencil(page, roi, mask, rng.uniform(50, 90), 10, rng);
}

void drawPartial(cv::Mat& page, const cv::Rect& r, double level, Rng& rng) {
    // A fill that stops short: part of the bubble, off centre.
    const double coverage = rng.uniform(0.3, 0.55);
    const double fx = rng.uniform(0.5, 0.9);
    const double fy = std::min(1.0, coverage / fx / 0.93);
    const double a = r.width / 2.0 * fx, b = r.height / 2.0 * fy;
    const cv::Point2d centre(r.x + r.width / 2.0 + rng.uniform(-1, 1) * (r.width / 2.0 - a),
                             r.y + r.height / 2.0 + rng.uniform(-1, 1) * (r.height / 2.0 - b));
    const cv::Rect roi(r.x - 8, r.y - 8, r.width + 16, r.height + 16);
    const cv::Mat mask = blobMask(roi, blobOutline(centre, a, b, 0.08, rng, roi.tl()));
    applyPencil(page, roi, mask, level, 12, rng);
}

// A thin band through the middle of the option (through the letter): the
// quick stroke many students make instead of a fill.
void drawBand(cv::Mat& page, const cv::Rect& r, double level, Rng& rng) {
    const double height = rng.uniform(5.0, 9.0);
    const double left = r.x + rng.uniform(-2.0, 5.0);
    const double right = r.br().x + rng.uniform(-5.0, 2.0);
    const cv::Point2d centre((left + right) / 2.0, r.y + r.height / 2.0 + rng.uniform(-2.5, 2.5));
    const cv::Rect roi(r.x - 10, r.y - 10, r.width + 20, r.height + 20);
    const cv::Mat mask =
        blobMask(roi, blobOutline(centre, (right - left) / 2.0, height / 2.0, 0.05, rng, roi.tl()));
    applyPencil(page, roi, mask, level, 12, rng);
}

// A cross over the option, corner to corner.
void drawCross(cv::Mat& page, const cv::Rect& r, double level, Rng& rng) {
    const cv::Rect roi(r.x - 12, r.y - 12, r.width + 24, r.height + 24);
    cv::Mat mask8(roi.size(), CV_8UC1, cv::Scalar(0));
    auto pt = [&](double fx, double fy) {
        return cv::Point(cvRound((r.x + fx * r.width - roi.x + rng.uniform(-2.5, 2.5)) * 4),
                         cvRound((r.y + fy * r.height - roi.y + rng.uniform(-2.5, 2.5)) * 4));
    };
    const int thick = rng.between(2, 3);
    cv::line(mask8, pt(0.1, 0.0), pt(0.9, 1.0), cv::Scalar(255), thick, cv::LINE_AA, 2);
    cv::line(mask8, pt(0.1, 1.0), pt(0.9, 0.0), cv::Scalar(255), thick, cv::LINE_AA, 2);
    cv::Mat mask;
    mask8.convertTo(mask, CV_32F, 1.0 / 255);
    applyPencil(page, roi, mask, level, 10, rng);
}

// A full fill that runs over the option's box, mostly to one side.
void drawOverrun(cv::Mat& page, const cv::Rect& r, double level, Rng& rng) {
    const double a = r.width / 2.0 * rng.uniform(1.08, 1.3);
    const double b = r.height / 2.0 * rng.uniform(1.2, 1.6);
    const cv::Point2d centre(r.x + r.width / 2.0 + rng.uniform(-4.0, 4.0),
                             r.y + r.height / 2.0 + rng.uniform(-3.0, 3.0));
    const cv::Rect roi(r.x - 18, r.y - 18, r.width + 36, r.height + 36);
    const cv::Mat mask = blobMask(roi, blobOutline(centre, a, b, 0.07, rng, roi.tl()));
    applyPencil(page, roi, mask, level, 12, rng);
}

// A soft graphite smear along an item's options: a long, blurred, light grey
// band that covers parts of several bubbles.
void drawSmudge(cv::Mat& page, const std::vector<cv::Rect>& options, Rng& rng) {
    cv::Rect span = options.front();
    for (const cv::Rect& r : options) {
        span |= r;
    }
    const cv::Rect roi(span.x - 20, span.y - 20, span.width + 40, span.height + 40);
    const double length = span.width * rng.uniform(0.4, 0.9) / 2.0;
    const double height = span.height * rng.uniform(0.5, 1.0) / 2.0;
    const cv::Point2d centre(span.x + span.width * rng.uniform(0.25, 0.75),
                             span.y + span.height * rng.uniform(0.3, 0.7));
    cv::Mat mask = blobMask(roi, blobOutline(centre, length, height, 0.15, rng, roi.tl()));
    cv::GaussianBlur(mask, mask, cv::Size(0, 0), rng.uniform(2.5, 4.5));
    mask *= rng.uniform(0.6, 0.95);
    applyPencil(page, roi, mask, rng.uniform(175, 215), 8, rng);
}

void drawHandwrittenLines(cv::Mat& page, const cv::Rect& area, Rng& rng) {
    static const char* phrases[] = {"x = 3",      "y = 2x + 1",   "S = 12 cm^2", "v = 4 m/s",
                                    "a + b = 7",  "f(x) = x^2",   "t = 2.5 s",   "F = ma",
                                    "I like it",  "He went home", "so k = -1",   "P = 60 W",
                                    "answer: 16", "(1) 24",       "(2) 3/4",     "n = 5"};
    const int lines = rng.between(1, std::max(1, area.height / 70));
    for (int i = 0; i < lines; ++i) {
        std::string text = phrases[rng.between(0, 15)];
        if (rng.chance(0.5)) {
            text += std::string("   ") + phrases[rng.between(0, 15)];
        }
        const cv::Mat glyphs = renderHandwriting(text, rng.between(22, 30), rng.between(25, 60),
                                                 rng.uniform(-0.15, 0.25));
        const int x = area.x + 40 + rng.between(0, std::max(0, area.width / 3));
        const int y = area.y + 60 + i * 64 + rng.between(-6, 6);
        if (y + glyphs.rows < area.br().y - 10 && x + glyphs.cols < area.br().x - 10) {
            stampAny(page, glyphs, cv::Point(x, y));
        }
    }
}

std::string optionsText(int n) {
    return std::string(static_cast<std::size_t>(n), '0');
}

}  // namespace

const char* tagName(MarkTag tag) {
    switch (tag) {
        case MarkTag::Clear:
            return "clear";
        case MarkTag::Light:
            return "light";
        case MarkTag::Partial:
            return "partial";
        case MarkTag::Erased:
            return "erased";
        case MarkTag::Double:
            return "double";
        case MarkTag::Blank:
            return "blank";
        case MarkTag::Tick:
            return "tick";
        case MarkTag::Band:
            return "band";
        case MarkTag::Cross:
            return "cross";
        case MarkTag::Overrun:
            return "overrun";
    }
    return "clear";
}

// Today's tags first, in today's order: the hard profile's weights index them.
const std::vector<MarkTag>& allTags() {
    static const std::vector<MarkTag> tags{
        MarkTag::Clear, MarkTag::Light, MarkTag::Partial, MarkTag::Erased, MarkTag::Double,
        MarkTag::Blank, MarkTag::Tick,  MarkTag::Band,    MarkTag::Cross,  MarkTag::Overrun};
    return tags;
}

const char* profileName(MarkProfile profile) {
    return profile == MarkProfile::Realistic ? "realistic" : "hard";
}

std::optional<MarkProfile> profileFromName(const std::string& name) {
    if (name == "hard") {
        return MarkProfile::Hard;
    }
    if (name == "realistic") {
        return MarkProfile::Realistic;
    }
    return std::nullopt;
}

const char* pencilName(PencilGrade grade) {
    switch (grade) {
        case PencilGrade::HB:
            return "HB";
        case PencilGrade::B:
            return "B";
        case PencilGrade::B2:
            return "2B";
    }
    return "2B";
}

double pencilLevel(PencilGrade grade, Rng& rng) {
    // Grey left by a firm full fill (on white paper, before the scan): 2B is
    // soft and black, HB hard and grey.
    switch (grade) {
        case PencilGrade::HB:
            return rng.uniform(85, 120);
        case PencilGrade::B:
            return rng.uniform(60, 95);
        case PencilGrade::B2:
            return rng.uniform(35, 75);
    }
    return 60;
}

std::optional<MarkTag> tagFromName(const std::string& name) {
    for (MarkTag t : allTags()) {
        if (name == tagName(t)) {
            return t;
        }
    }
    return std::nullopt;
}

SheetPlan planSheet(const Layout& layout, Rng& rng, const MarkOptions& options, Rng* extra) {
    SheetPlan plan;
    const bool realistic = options.profile == MarkProfile::Realistic;
    const bool newKinds = (options.newKinds || realistic) && extra != nullptr;
    const int columns = layout.front.admission ? layout.front.admission->columns : 0;
    for (int c = 0; c < columns; ++c) {
        plan.admission += static_cast<char>('0' + rng.between(0, 9));
    }
    plan.absent = rng.chance(options.absentRate);
    plan.codeLabel = columns > 0 && rng.chance(layout.codeLabelRate);
    plan.admissionFilled = columns > 0 && !plan.absent;
    if (newKinds && !plan.absent) {
        // One pencil per student. Most use the 2B the notes ask for.
        const std::vector<double> grades =
            realistic ? std::vector<double>{0.1, 0.2, 0.7} : std::vector<double>{0.3, 0.3, 0.4};
        plan.pencil = static_cast<PencilGrade>(extra->weighted(grades));
    }

    const std::vector<double> hardWeights{0, 0.22, 0.2, 0.2, 0.1, 0.16, 0.12};
    // The realistic mix of hard items (see README): erasures and bands most
    // often, then light marks and blanks; ticks and crosses rare.
    // Order: clear, light, partial, erased, double, blank, tick, band, cross, overrun.
    const std::vector<double> realisticWeights{0,    0.13, 0.07, 0.33, 0.06,
                                               0.11, 0.02, 0.18, 0.02, 0.08};
    // In the hard profile, a share of the hard items becomes one of the newer kinds.
    const std::vector<double> newKindWeights{0.5, 0.2, 0.3};
    for (int s = 0; s < 2; ++s) {
        const SideGeom& side = s == 0 ? layout.front : layout.back;
        for (const auto& g : side.groups) {
            for (const auto& item : g.items) {
                ItemTruth t;
                t.side = s;
                t.group = g.index;
                t.number = item.number;
                t.type = item.type;
                t.options = static_cast<int>(item.options.size());
                t.intended = optionsText(t.options);
                t.residue = optionsText(t.options);
                if (plan.absent) {
                    t.tag = MarkTag::Blank;
                    plan.items.push_back(t);
                    continue;
                }
                t.tag = rng.chance(options.hardRate)
                            ? allTags()[rng.weighted(realistic ? realisticWeights : hardWeights)]
                            : MarkTag::Clear;
                if (newKinds && !realistic) {
                    const bool renew = extra->chance(0.4);
                    const std::size_t kind = extra->weighted(newKindWeights);
                    if (renew && t.tag != MarkTag::Clear) {
                        t.tag = allTags()[7 + kind];
                    }
                }
                if (t.type == 2 && t.tag == MarkTag::Double) {
                    t.tag = MarkTag::Clear;
                }
                const int chosen = rng.between(0, t.options - 1);
                switch (t.tag) {
                    case MarkTag::Clear:
                        if (t.type == 2) {
                            // Multiple choice: two or three options, sometimes one.
                            const int count = static_cast<int>(rng.weighted({0.2, 0.5, 0.3})) + 1;
                            while (static_cast<int>(std::count(t.intended.begin(), t.intended.end(),
                                                               '1')) < count) {
                                t.intended[rng.between(0, t.options - 1)] = '1';
                            }
                        } else {
                            t.intended[chosen] = '1';
                        }
                        break;
                    case MarkTag::Light:
                    case MarkTag::Partial:
                    case MarkTag::Tick:
                    case MarkTag::Band:
                    case MarkTag::Cross:
                    case MarkTag::Overrun:
                        t.intended[chosen] = '1';
                        break;
                    case MarkTag::Double: {
                        t.intended[chosen] = '1';
                        const int other = (chosen + rng.between(1, t.options - 1)) % t.options;
                        t.intended[other] = '1';
                        break;
                    }
                    case MarkTag::Erased: {
                        t.residue[chosen] = '1';
                        if (rng.chance(0.75)) {
                            const int other = (chosen + rng.between(1, t.options - 1)) % t.options;
                            t.intended[other] = '1';
                        }
                        break;
                    }
                    case MarkTag::Blank:
                        break;
                }
                plan.items.push_back(t);
            }
        }
    }
    if (options.smudgeRate > 0.0 && !plan.absent && !plan.items.empty() &&
        rng.chance(options.smudgeRate)) {
        const int first = rng.between(0, static_cast<int>(plan.items.size()) - 1);
        const int count = rng.between(1, 3);
        for (int i = first; i < std::min<int>(first + count, plan.items.size()); ++i) {
            // A hand rests on one side at a time.
            if (plan.items[i].side == plan.items[first].side) {
                plan.items[i].smudged = true;
            }
        }
    }
    return plan;
}

void drawPencilFill(cv::Mat& page, const cv::Rect& bubble, double coverage, double level,
                    Rng& rng) {
    // Superellipse of exponent 4 fills about 93 % of its box.
    const double k = std::sqrt(coverage / 0.93);
    const double a = bubble.width / 2.0 * k * rng.uniform(0.97, 1.03);
    const double b = bubble.height / 2.0 * k * rng.uniform(0.97, 1.03);
    const cv::Point2d centre(bubble.x + bubble.width / 2.0 + rng.uniform(-1.5, 1.5),
                             bubble.y + bubble.height / 2.0 + rng.uniform(-1.2, 1.2));
    const cv::Rect roi(bubble.x - 10, bubble.y - 10, bubble.width + 20, bubble.height + 20);
    const cv::Mat mask = blobMask(roi, blobOutline(centre, a, b, 0.05, rng, roi.tl()));
    applyPencil(page, roi, mask, level, 12, rng);
}

void drawSheet(const Layout& layout, const SheetPlan& plan, Rng& rng, cv::Mat& front, cv::Mat& back,
               bool colour) {
    if (!colour) {
        front = layout.blankFront.clone();
        back = layout.blankBack.clone();
    } else if (layout.coloured()) {
        front = layout.colourFront.clone();
        back = layout.colourBack.clone();
    } else {
        cv::cvtColor(layout.blankFront, front, cv::COLOR_GRAY2BGR);
        cv::cvtColor(layout.blankBack, back, cv::COLOR_GRAY2BGR);
    }

    auto clearFill = [&](cv::Mat& page, const cv::Rect& r) {
        if (!plan.pencil) {
            drawPencilFill(page, r, rng.uniform(0.8, 1.0), rng.uniform(35, 85), rng);
            return;
        }
        const double coverage = rng.uniform(0.8, 1.0);
        drawPencilFill(page, r, coverage, pencilLevel(*plan.pencil, rng), rng);
    };
    // The grey of a firm stroke with the sheet's pencil.
    auto strokeLevel = [&]() {
        return plan.pencil ? pencilLevel(*plan.pencil, rng) : rng.uniform(40, 85);
    };

    std::size_t next = 0;
    for (int s = 0; s < 2; ++s) {
        const SideGeom& side = s == 0 ? layout.front : layout.back;
        cv::Mat& page = s == 0 ? front : back;
        for (const auto& g : side.groups) {
            for (const auto& item : g.items) {
                const ItemTruth& t = plan.items.at(next++);
                for (int o = 0; o < t.options; ++o) {
                    const cv::Rect& r = item.options[static_cast<std::size_t>(o)];
                    if (t.residue[o] == '1') {
                        drawPencilFill(page, r, rng.uniform(0.6, 0.95), rng.uniform(195, 222), rng);
                    }
                    if (t.intended[o] != '1') {
                        continue;
                    }
                    switch (t.tag) {
                        case MarkTag::Light:
                            drawPencilFill(page, r, rng.uniform(0.8, 1.0), rng.uniform(135, 175),
                                           rng);
                            break;
                        case MarkTag::Partial:
                            drawPartial(page, r, plan.pencil ? strokeLevel() : rng.uniform(40, 85),
                                        rng);
                            break;
                        case MarkTag::Tick:
                            drawTick(page, r, rng);
                            break;
                        case MarkTag::Band:
                            drawBand(page, r, strokeLevel(), rng);
                            break;
                        case MarkTag::Cross:
                            drawCross(page, r, strokeLevel(), rng);
                            break;
                        case MarkTag::Overrun:
                            drawOverrun(page, r, strokeLevel(), rng);
                            break;
                        default:
                            clearFill(page, r);
                            break;
                    }
                }
                if (t.smudged) {
                    drawSmudge(page, item.options, rng);
                }
            }
        }
        if (!plan.absent) {
            for (const auto& area : side.answerAreas) {
                drawHandwrittenLines(page, area, rng);
            }
        }
    }

    if (layout.front.admission) {
        const AdmissionGeom& a = *layout.front.admission;
        if (plan.admissionFilled) {
            for (int c = 0; c < a.columns; ++c) {
                const int digit = plan.admission[static_cast<std::size_t>(c)] - '0';
                clearFill(front,
                          a.bubbles[static_cast<std::size_t>(c)][static_cast<std::size_t>(digit)]);
                if (!plan.codeLabel) {
                    const cv::Mat glyph = renderHandwriting(
                        std::string(1, plan.admission[static_cast<std::size_t>(c)]), 26,
                        rng.between(30, 60), rng.uniform(-0.1, 0.2));
                    const cv::Rect& box = a.writeBoxes[static_cast<std::size_t>(c)];
                    stampAny(front, glyph,
                             cv::Point(box.x + (box.width - glyph.cols) / 2 + rng.between(-3, 3),
                                       box.y + (box.height - glyph.rows) / 2 + rng.between(-3, 3)));
                }
            }
        }
        if (plan.codeLabel) {
            // A printed sticker over the write-in row.
            const cv::Rect label = a.labelArea;
            front(label).setTo(cv::Scalar::all(252));
            cv::rectangle(front, label, cv::Scalar::all(205), 1);
            const cv::Mat code = drawCode128(plan.admission, label.height - 8, 3, 10);
            placeCode(front, code,
                      cv::Point(label.x + (label.width - code.cols) / 2,
                                label.y + (label.height - code.rows) / 2),
                      0.0);
        }
    }
    if (plan.absent && !layout.front.absent.empty()) {
        drawPencilFill(front, layout.front.absent, rng.uniform(0.95, 1.05), rng.uniform(30, 70),
                       rng);
    }
}

}  // namespace sheetgen
