#include "imaging/code_decoder.h"

#include <zbar.h>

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
           57.29564553093965;
}

}  // namespace imaging
