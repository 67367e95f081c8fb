#include "imaging/code_decoder.h"

#include <zbar.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace imaging {

namespace {

struct ScannerDeleter {
    void operator()(zbar::zbar_image_scanner_t* scanner) const {
        zbar::zbar_image_scanner_destroy(scanner);
    }
};

struct ImageDeleter {
    void operator()(zbar::zbar_image_t* image) const { zbar::zbar_image_destroy(image); }
};

CodeOrientation orientationOf(zbar::zbar_orientation_t orientation) {
    switch (orientation) {
        case zbar::ZBAR_ORIENT_UP:
            return CodeOrientation::Up;
        case zbar::ZBAR_ORIENT_RIGHT:
            return CodeOrientation::Right;
        case zbar::ZBAR_ORIENT_DOWN:
            return CodeOrientation::Down;
        case zbar::ZBAR_ORIENT_LEFT:
            return CodeOrientation::Left;
        default:
            return CodeOrientation::Unknown;
    }
}

// Reading direction of a linear code in image coordinates (y pointing down).
cv::Point2d readingDirection(CodeOrientation orientation) {
    switch (orientation) {
        case CodeOrientation::Right:
            return {0.0, 1.0};
        case CodeOrientation::Down:
            return {-1.0, 0.0};
        case CodeOrientation::Left:
            return {0.0, -1.0};
        default:
            return {1.0, 0.0};
    }
}

// For a linear code the decoder reports the two ends of every scan line that
// crossed it, not four corners. The ends lie on the code's start and end
// edges, which run along the bars; the code's top edge is perpendicular to
// them. The spread of the ends around the centre of their own edge gives the
// bar direction, so a code tilted by a degree or two yields a tilted box
// although every scan line is horizontal.
std::array<cv::Point, 4> linearCodeCorners(const std::vector<cv::Point2d>& points,
                                           CodeOrientation orientation) {
    const cv::Point2d reading = readingDirection(orientation);
    cv::Point2d centre(0.0, 0.0);
    for (const auto& p : points) {
        centre += p;
    }
    centre *= 1.0 / static_cast<double>(points.size());

    // Split into start and end edge by the position along the reading direction.
    cv::Point2d startSum(0, 0), endSum(0, 0);
    int starts = 0, ends = 0;
    for (const auto& p : points) {
        if ((p - centre).dot(reading) < 0) {
            startSum += p;
            ++starts;
        } else {
            endSum += p;
            ++ends;
        }
    }
    const cv::Point2d startCentre = starts ? startSum * (1.0 / starts) : centre;
    const cv::Point2d endCentre = ends ? endSum * (1.0 / ends) : centre;

    // Principal direction of the ends about their own edge centres.
    double sxx = 0, syy = 0, sxy = 0;
    for (const auto& p : points) {
        const cv::Point2d d = p - ((p - centre).dot(reading) < 0 ? startCentre : endCentre);
        sxx += d.x * d.x;
        syy += d.y * d.y;
        sxy += d.x * d.y;
    }
    cv::Point2d along;  // the code's reading axis (its top edge direction)
    if (sxx + syy > 1.0) {
        const double barAngle = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
        const cv::Point2d bar(std::cos(barAngle), std::sin(barAngle));
        along = cv::Point2d(-bar.y, bar.x);
    } else {
        along = reading;  // a single scan line: no spread to measure
    }
    if (along.dot(reading) < 0) {
        along = -along;
    }
    // The code's own downward direction: the reading axis turned a quarter
    // clockwise as displayed.
    const cv::Point2d down(-along.y, along.x);

    double uMin = std::numeric_limits<double>::max(), uMax = std::numeric_limits<double>::lowest();
    double vMin = uMin, vMax = uMax;
    for (const auto& p : points) {
        const cv::Point2d d = p - centre;
        uMin = std::min(uMin, d.dot(along));
        uMax = std::max(uMax, d.dot(along));
        vMin = std::min(vMin, d.dot(down));
        vMax = std::max(vMax, d.dot(down));
    }
    auto at = [&](double u, double v) {
        const cv::Point2d p = centre + along * u + down * v;
        return cv::Point(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    };
    return {at(uMin, vMin), at(uMin, vMax), at(uMax, vMax), at(uMax, vMin)};
}

bool reportsCodeCorners(zbar::zbar_symbol_type_t type) {
    return type == zbar::ZBAR_QRCODE || type == zbar::ZBAR_SQCODE;
}

constexpr double kDegreesPerRadian = 57.29564553093965;

// Grey value at a fractional position, bilinear; false off the image.
bool sampleAt(const cv::Mat& grey, cv::Point2d p, double& value) {
    const double fx = std::floor(p.x);
    const double fy = std::floor(p.y);
    if (fx < 0 || fy < 0 || fx + 1 >= grey.cols || fy + 1 >= grey.rows) {
        return false;
    }
    const int x = static_cast<int>(fx);
    const int y = static_cast<int>(fy);
    const double ax = p.x - fx;
    const double ay = p.y - fy;
    const uchar* row0 = grey.ptr<uchar>(y);
    const uchar* row1 = grey.ptr<uchar>(y + 1);
    value = (row0[x] * (1 - ax) + row0[x + 1] * ax) * (1 - ay) +
            (row1[x] * (1 - ax) + row1[x + 1] * ax) * ay;
    return true;
}

// A fitted edge: a point on it and its unit direction (from the first corner
// named for the edge to the second); `weight` is the spread of its inliers
// along the edge, to which the precision of its direction is proportional.
struct EdgeLine {
    cv::Point2d point;
    cv::Point2d direction;
    double weight = 0;
};

// Grey levels of the code's print and of the paper around it.
struct PrintLevels {
    double ink = 0;
    double paper = 255;
    double middle() const { return (ink + paper) / 2; }
};

// Where the edge lies on every scan position whose outside is paper: found
// where the grey level walked inwards first falls below the middle level,
// then placed by the darkness summed over a window across it. The sum puts a
// blurred step where the sharp one was, whatever the blur; a level crossing
// alone sticks to pixel positions and bends a slightly turned edge.
struct EdgeSamples {
    std::vector<double> along;
    std::vector<double> across;  // outward from the decoder's edge, pixels
};

// Least-squares line across = a + b * along over the kept samples.
bool fitLine(const EdgeSamples& samples, const std::vector<char>& kept, double& a, double& b,
             double& spread, double& count) {
    double n = 0, st = 0, ss = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i]) {
            n += 1;
            st += samples.along[i];
            ss += samples.across[i];
        }
    }
    if (n < 8) {
        return false;
    }
    const double mt = st / n;
    const double ms = ss / n;
    double stt = 0, sts = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i]) {
            const double dt = samples.along[i] - mt;
            stt += dt * dt;
            sts += dt * (samples.across[i] - ms);
        }
    }
    if (stt <= 0) {
        return false;
    }
    b = sts / stt;
    a = ms - b * mt;
    spread = stt;
    count = n;
    return true;
}

// Fits the edge from `from` to `to` of a code whose centre is `centre`. The
// outermost row of modules is dark along the finder patterns and wherever a
// data module is dark; lighter modules put their crossing a module deeper and
// are trimmed away from the inside.
std::optional<EdgeLine> fitCodeEdge(const cv::Mat& grey, cv::Point2d from, cv::Point2d to,
                                    cv::Point2d centre, const PrintLevels& levels, double module) {
    const cv::Point2d span = to - from;
    const double length = std::hypot(span.x, span.y);
    if (length < 10) {
        return std::nullopt;
    }
    const cv::Point2d u = span * (1.0 / length);
    cv::Point2d n(-u.y, u.x);
    if (n.dot(from - centre) < 0) {
        n = -n;
    }
    const double reachOut = std::max(4.0, 1.5 * module);
    const double reachIn = std::max(4.0, 1.5 * module);
    constexpr double kStepAlong = 0.5;
    constexpr double kStepAcross = 0.25;
    constexpr double kStepSum = 0.125;
    // Half the summing window: wider than the blur of a scan, and within the
    // first module inside and the quiet zone outside.
    const double halfWindow = std::min(2.0, 0.5 * module);
    const double level = levels.middle();
    const double range = levels.paper - levels.ink;
    // The corners themselves are rounded by blur and the decoder's error.
    const double margin = std::max(2.0, 0.5 * module);

    EdgeSamples samples;
    for (double t = margin; t <= length - margin; t += kStepAlong) {
        const cv::Point2d base = from + u * t;
        double previous = 0;
        if (!sampleAt(grey, base + n * reachOut, previous) || previous < level) {
            continue;  // something dark outside the code, or off the image
        }
        for (double s = reachOut - kStepAcross; s >= -reachIn; s -= kStepAcross) {
            double value = 0;
            if (!sampleAt(grey, base + n * s, value)) {
                break;
            }
            if (value < level) {
                const double fraction = (previous - level) / (previous - value);
                const double crossing = s + kStepAcross * (1.0 - fraction);
                double darkness = 0;
                bool inside = true;
                for (double q = crossing - halfWindow + kStepSum / 2; q < crossing + halfWindow;
                     q += kStepSum) {
                    double v = 0;
                    if (!sampleAt(grey, base + n * q, v)) {
                        inside = false;
                        break;
                    }
                    darkness += std::clamp((levels.paper - v) / range, 0.0, 1.0) * kStepSum;
                }
                if (inside) {
                    samples.along.push_back(t);
                    samples.across.push_back(crossing - halfWindow + darkness);
                }
                break;
            }
            previous = value;
        }
    }

    std::vector<char> kept(samples.along.size(), 1);
    double a = 0, b = 0, spread = 0, count = 0;
    if (!fitLine(samples, kept, a, b, spread, count)) {
        return std::nullopt;
    }
    // Peel off the deeper crossings until only the outer row remains.
    const double deeper = std::max(1.0, 0.3 * module);
    for (int round = 0; round < 12; ++round) {
        bool changed = false;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (kept[i] && samples.across[i] - (a + b * samples.along[i]) < -deeper) {
                kept[i] = 0;
                changed = true;
            }
        }
        if (!changed || !fitLine(samples, kept, a, b, spread, count)) {
            break;
        }
    }
    // Then trim stray crossings on both sides (noise, a nick in the print).
    for (int round = 0; round < 3; ++round) {
        double sum = 0;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (kept[i]) {
                const double r = samples.across[i] - (a + b * samples.along[i]);
                sum += r * r;
            }
        }
        const double limit = std::max(0.5, 2.5 * std::sqrt(sum / count));
        bool changed = false;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (kept[i] && std::fabs(samples.across[i] - (a + b * samples.along[i])) > limit) {
                kept[i] = 0;
                changed = true;
            }
        }
        if (!changed) {
            break;
        }
        if (!fitLine(samples, kept, a, b, spread, count)) {
            return std::nullopt;
        }
    }
    // The kept crossings must cover a good part of the edge, or the direction
    // rests on a short stretch.
    if (std::sqrt(spread / count) < 0.08 * length) {
        return std::nullopt;
    }
    cv::Point2d direction = u + n * b;
    direction *= 1.0 / std::hypot(direction.x, direction.y);
    return EdgeLine{from + n * a, direction, spread};
}

// Where two lines meet; `fallback` when they are (nearly) parallel.
cv::Point2d meet(const EdgeLine& p, const EdgeLine& q, cv::Point2d fallback) {
    const double det = p.direction.x * q.direction.y - p.direction.y * q.direction.x;
    if (std::fabs(det) < 1e-6) {
        return fallback;
    }
    const cv::Point2d d = q.point - p.point;
    const double alpha = (d.x * q.direction.y - d.y * q.direction.x) / det;
    return p.point + p.direction * alpha;
}

// Ink and paper levels of the code: low and high percentiles of the grey
// values over the code's bounding box.
std::optional<PrintLevels> printLevels(const cv::Mat& grey, const cv::Rect& box) {
    const cv::Rect clipped = box & cv::Rect(0, 0, grey.cols, grey.rows);
    if (clipped.area() < 64) {
        return std::nullopt;
    }
    int histogram[256] = {};
    for (int y = clipped.y; y < clipped.br().y; ++y) {
        const uchar* row = grey.ptr<uchar>(y);
        for (int x = clipped.x; x < clipped.br().x; ++x) {
            ++histogram[row[x]];
        }
    }
    const long total = clipped.area();
    auto percentile = [&](double share) {
        long seen = 0;
        for (int v = 0; v < 256; ++v) {
            seen += histogram[v];
            if (seen >= share * total) {
                return v;
            }
        }
        return 255;
    };
    const int dark = percentile(0.05);
    const int light = percentile(0.95);
    if (light - dark < 40) {
        return std::nullopt;
    }
    return PrintLevels{static_cast<double>(dark), static_cast<double>(light)};
}

}  // namespace

std::vector<DecodedSymbol> decodeSymbols(const cv::Mat& grey) {
    std::vector<DecodedSymbol> symbols;
    if (grey.empty() || grey.type() != CV_8UC1) {
        return symbols;
    }
    // The decoder wants the rows back to back.
    const cv::Mat contiguous = grey.isContinuous() ? grey : grey.clone();

    std::unique_ptr<zbar::zbar_image_scanner_t, ScannerDeleter> scanner(
        zbar::zbar_image_scanner_create());
    std::unique_ptr<zbar::zbar_image_t, ImageDeleter> image(zbar::zbar_image_create());
    if (!scanner || !image) {
        return symbols;
    }
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image.get(), static_cast<unsigned>(contiguous.cols),
                              static_cast<unsigned>(contiguous.rows));
    zbar::zbar_image_set_data(image.get(), contiguous.data, contiguous.total(), nullptr);
    if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0) {
        return symbols;
    }

    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image.get()); symbol;
         symbol = zbar::zbar_symbol_next(symbol)) {
        DecodedSymbol decoded;
        const char* data = zbar::zbar_symbol_get_data(symbol);
        decoded.data.assign(data ? data : "", zbar::zbar_symbol_get_data_length(symbol));
        const zbar::zbar_symbol_type_t type = zbar::zbar_symbol_get_type(symbol);
        decoded.typeName = zbar::zbar_get_symbol_name(type);
        decoded.orientation = orientationOf(zbar::zbar_symbol_get_orientation(symbol));

        const unsigned count = zbar::zbar_symbol_get_loc_size(symbol);
        std::vector<cv::Point2d> points;
        points.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            points.emplace_back(zbar::zbar_symbol_get_loc_x(symbol, i),
                                zbar::zbar_symbol_get_loc_y(symbol, i));
        }
        if (reportsCodeCorners(type) && count == 4) {
            // Two-dimensional codes come with their corners in the code's own
            // frame: top-left, bottom-left, bottom-right, top-right.
            for (unsigned i = 0; i < 4; ++i) {
                decoded.corners[i] =
                    cv::Point(static_cast<int>(points[i].x), static_cast<int>(points[i].y));
            }
        } else if (!points.empty()) {
            decoded.corners = linearCodeCorners(points, decoded.orientation);
        }
        symbols.push_back(std::move(decoded));
    }
    return symbols;
}

double topEdgeAngle(const DecodedSymbol& symbol) {
    const cv::Point& c0 = symbol.corners[0];
    const cv::Point& c3 = symbol.corners[3];
    return std::atan2(static_cast<double>(c3.y - c0.y), static_cast<double>(c3.x - c0.x)) *
           kDegreesPerRadian;
}

std::optional<CodeOutline> refineCodeOutline(const cv::Mat& grey, const DecodedSymbol& symbol) {
    if (grey.empty() || grey.type() != CV_8UC1 ||
        (symbol.typeName != "QR-Code" && symbol.typeName != "SQ-Code")) {
        return std::nullopt;
    }
    std::array<cv::Point2d, 4> c;
    cv::Point2d centre(0, 0);
    for (std::size_t i = 0; i < 4; ++i) {
        c[i] = cv::Point2d(symbol.corners[i]);
        centre += c[i] * 0.25;
    }
    const double top = std::hypot(c[3].x - c[0].x, c[3].y - c[0].y);
    const double left = std::hypot(c[1].x - c[0].x, c[1].y - c[0].y);
    // The smallest symbol has 21 modules a side.
    const double module = std::max(top, left) / 21.0;
    std::vector<cv::Point> hull(symbol.corners.begin(), symbol.corners.end());
    cv::Rect box = cv::boundingRect(hull);
    const int grow = static_cast<int>(std::ceil(module));
    box = cv::Rect(box.x - grow, box.y - grow, box.width + 2 * grow, box.height + 2 * grow);
    const std::optional<PrintLevels> levels = printLevels(grey, box);
    if (!levels) {
        return std::nullopt;
    }

    const auto topEdge = fitCodeEdge(grey, c[0], c[3], centre, *levels, module);
    const auto leftEdge = fitCodeEdge(grey, c[0], c[1], centre, *levels, module);
    if (!topEdge || !leftEdge) {
        return std::nullopt;
    }
    const auto bottomEdge = fitCodeEdge(grey, c[1], c[2], centre, *levels, module);
    const auto rightEdge = fitCodeEdge(grey, c[3], c[2], centre, *levels, module);

    // The side edges run a quarter turn from the top edge (clockwise as
    // displayed): turned back, every edge votes for the top direction, each
    // by the spread of its crossings.
    auto quarterBack = [](cv::Point2d d) { return cv::Point2d(d.y, -d.x); };
    cv::Point2d sum =
        topEdge->direction * topEdge->weight + quarterBack(leftEdge->direction) * leftEdge->weight;
    if (bottomEdge) {
        sum += bottomEdge->direction * bottomEdge->weight;
    }
    if (rightEdge) {
        sum += quarterBack(rightEdge->direction) * rightEdge->weight;
    }
    CodeOutline outline;
    outline.topDirection = sum * (1.0 / std::hypot(sum.x, sum.y));
    outline.corners[0] = meet(*topEdge, *leftEdge, c[0]);
    outline.corners[1] = bottomEdge ? meet(*leftEdge, *bottomEdge, c[1]) : c[1];
    outline.corners[2] = bottomEdge && rightEdge ? meet(*bottomEdge, *rightEdge, c[2]) : c[2];
    outline.corners[3] = rightEdge ? meet(*rightEdge, *topEdge, c[3]) : c[3];
    return outline;
}

double topEdgeAngle(const CodeOutline& outline) {
    return std::atan2(outline.topDirection.y, outline.topDirection.x) * kDegreesPerRadian;
}

}  // namespace imaging
