#include "code_location.h"

#include "imaging/code_decoder.h"
#include "imaging/image_io.h"
#include "region.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace lattor {

namespace {

constexpr double kDegreesPerRadian = 57.29564553093965;
constexpr double kPi = 3.1416;  // as the frame search rounds it

struct CodeCorners {
    std::string text;
    cv::Point p0{-1, -1};
    cv::Point p2{-1, -1};
    cv::Point p3{-1, -1};
};

// The first symbol of `binary`; missing corners stay (-1, -1).
CodeCorners decodeFirst(const cv::Mat& binary) {
    CodeCorners corners;
    const std::vector<imaging::DecodedSymbol> symbols = imaging::decodeSymbols(binary);
    if (!symbols.empty()) {
        corners.text = symbols.front().data;
        corners.p0 = symbols.front().corners[0];
        corners.p2 = symbols.front().corners[2];
        corners.p3 = symbols.front().corners[3];
    }
    return corners;
}

double topEdgeRadians(const CodeCorners& c) {
    return std::atan2(static_cast<double>(c.p3.y - c.p0.y), static_cast<double>(c.p3.x - c.p0.x));
}

// Turns `p` about `centre` by minus `degrees` (y pointing down).
cv::Point turnedBack(cv::Point p, cv::Point centre, double degrees) {
    const double dx = p.x - centre.x;
    const double dy = p.y - centre.y;
    const double r = std::sqrt(dx * dx + dy * dy);
    const double phi = std::atan2(dy, dx) - degrees * kPi / 180.0;
    return cv::Point(static_cast<int>(centre.x + r * std::cos(phi)),
                     static_cast<int>(centre.y + r * std::sin(phi)));
}

std::vector<cv::Vec4i> houghSegments(const cv::Mat& binary, int votes, double minLength,
                                     double maxGap) {
    std::vector<cv::Vec4i> segments;
    cv::HoughLinesP(binary, segments, 1, CV_PI / 180, votes, minLength, maxGap);
    return segments;
}

double lineSkew(const cv::Mat& regionGrey, double mean) {
    cv::Mat small;
    cv::resize(regionGrey, small, cv::Size(), 0.33, 0.33, cv::INTER_LINEAR);
    if (small.empty()) {
        return 0;
    }
    cv::Mat mask;
    cv::threshold(small, mask, static_cast<int>(mean - 20), 255, cv::THRESH_BINARY_INV);
    cv::Mat edges;
    cv::Canny(mask, edges, 100, 150, 3);
    const double minLength = std::min(small.cols, small.rows) / 4.0;
    return skewOfDirections(
        segmentDirections(houghSegments(edges, 40, minLength, 2), small.size()));
}

}  // namespace

std::vector<double> segmentDirections(const std::vector<cv::Vec4i>& segments, cv::Size size) {
    const cv::Rect inside(0, 0, size.width, size.height);
    std::vector<double> directions;
    for (const cv::Vec4i& s : segments) {
        if (!inside.contains(cv::Point(s[0], s[1])) || !inside.contains(cv::Point(s[2], s[3]))) {
            continue;
        }
        double degrees =
            std::atan2(static_cast<double>(s[3] - s[1]), static_cast<double>(s[2] - s[0])) * 180.0 /
            CV_PI;
        if (degrees < 0) {
            degrees += 180.0;
        }
        if (degrees >= 180.0) {
            degrees -= 180.0;
        }
        directions.push_back(degrees);
    }
    return directions;
}

double skewOfDirections(const std::vector<double>& directions) {
    // In image coordinates a direction just above 0 falls to the right, which
    // a counter-clockwise turn (as displayed) by that much levels; one just
    // below 180 rises to the right and needs the opposite turn.
    double sum = 0;
    int count = 0;
    for (double d : directions) {
        if (d == 0.0 || (d >= 2.0 && d <= 178.0)) {
            continue;
        }
        sum += d < 90.0 ? d : d - 180.0;
        ++count;
    }
    return count >= 3 ? sum / count : 0.0;
}

CodeLocation locateCode(const cv::Mat& grey, const cv::Rect& region) {
    const int level = static_cast<int>(imaging::meanOf(grey) - 80);
    const cv::Mat binary = imaging::binaryThreshold(grey(region), level);
    const CodeCorners corners = decodeFirst(binary);
    CodeLocation location;
    location.text = corners.text;
    location.box = cv::Rect(region.x + corners.p0.x, region.y + corners.p0.y,
                            corners.p2.x - corners.p0.x, corners.p2.y - corners.p0.y);
    location.angleRadians = topEdgeRadians(corners);
    return location;
}

MainRectangle findMainRectangle(const cv::Mat& grey, const cv::Rect& region) {
    MainRectangle result;
    const cv::Point centre(grey.cols / 2, grey.rows / 2);

    const cv::Mat page = imaging::binaryThreshold(grey, darkLevel(grey, 80));
    const CodeCorners code = decodeFirst(page);
    if (!code.text.empty()) {
        result.angleDegrees = topEdgeRadians(code) * kDegreesPerRadian;
        const cv::Point topLeft = turnedBack(code.p0, centre, result.angleDegrees);
        const cv::Point bottomRight = turnedBack(code.p2, centre, result.angleDegrees);
        result.left = topLeft.x;
        result.top = topLeft.y;
        result.right = bottomRight.x;
        result.bottom = bottomRight.y;
        return result;
    }

    const cv::Mat regionGrey = grey(region);
    return lineRectangle(grey, region, lineSkew(regionGrey, imaging::meanOf(regionGrey)));
}

MainRectangle lineRectangle(const cv::Mat& grey, const cv::Rect& region, double skewDegrees) {
    MainRectangle result;
    result.angleDegrees = skewDegrees;
    const double mean = imaging::meanOf(grey(region));
    const cv::Point2f centre(static_cast<float>(grey.cols / 2), static_cast<float>(grey.rows / 2));
    const cv::Mat levelled =
        skewDegrees == 0.0 ? grey : imaging::rotateKeepingSize(grey, centre, skewDegrees);
    cv::Mat mask;
    cv::threshold(levelled(region), mask, static_cast<int>(mean - 20), 255, cv::THRESH_BINARY_INV);
    cv::dilate(mask, mask, cv::Mat::ones(5, 5, CV_8U));
    cv::erode(mask, mask, cv::Mat::ones(5, 5, CV_8U));

    const int width = region.width;
    const int height = region.height;
    int minX = width, maxX = 0, minY = height, maxY = 0;
    for (const cv::Vec4i& s : houghSegments(mask, 10, height / 5.0, 5)) {
        double degrees =
            std::atan2(static_cast<double>(s[3] - s[1]), static_cast<double>(s[2] - s[0])) * 180.0 /
            kPi;
        if (degrees < 0) {
            degrees += 180.0;
        }
        if (degrees >= 85.0 && degrees <= 95.0) {
            if (s[0] >= 1 && s[0] <= width - 1 && s[2] >= 1 && s[2] <= width - 1) {
                minX = std::min({minX, s[0], s[2]});
                maxX = std::max({maxX, s[0], s[2]});
            }
        } else if (s[1] >= 1 && s[1] <= height - 1 && s[3] >= 1 && s[3] <= height - 1) {
            minY = std::min({minY, s[1], s[3]});
            maxY = std::max({maxY, s[1], s[3]});
        }
    }
    result.left = region.x + minX;
    result.top = region.y + minY;
    result.right = region.x + maxX;
    result.bottom = region.y + maxY;
    return result;
}

}  // namespace lattor
