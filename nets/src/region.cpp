#include "region.h"

#include "imaging/image_io.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>

namespace lattor {

namespace {

// Ink is at least this much darker than the paper; scan noise stays far
// below it, the lightest dropout print in a grey scan (about 80 below the
// paper) above it.
constexpr int kInkDepth = 40;
// Fewer ink pixels than this are specks, not print.
constexpr int kFewestInkPixels = 20;
// The strokes of black print lie 150 and more below the paper; a dropout
// colour, in a grey scan or in the grey of a colour scan, about 80 to 100.
constexpr int kFaintContrast = 130;

using Histogram = std::array<int, 256>;

Histogram histogramOf(const cv::Mat& grey) {
    Histogram histogram{};
    for (int y = 0; y < grey.rows; ++y) {
        const uchar* row = grey.ptr<uchar>(y);
        for (int x = 0; x < grey.cols; ++x) {
            ++histogram[row[x]];
        }
    }
    return histogram;
}

// The paper: the level above which the brightest tenth of the pixels lie, so
// a region may be up to nine tenths ink.
int paperLevel(const Histogram& histogram, long long total) {
    long long seen = 0;
    int level = 255;
    for (; level > 0; --level) {
        seen += histogram[static_cast<std::size_t>(level)];
        if (seen * 10 >= total) {
            break;
        }
    }
    return level;
}

}  // namespace

cv::Mat loadSheetGrey(const std::string& path) {
    const cv::Mat colour = imaging::loadColour(path);
    if (colour.empty()) {
        return {};
    }
    return imaging::toGrey(colour);
}

std::optional<cv::Rect> regionInside(cv::Size size, int x1, int y1, int x2, int y2) {
    if (x1 < 0 || y1 < 0 || x1 >= x2 || y1 >= y2 || x2 > size.width || y2 > size.height) {
        return std::nullopt;
    }
    return cv::Rect(x1, y1, x2 - x1, y2 - y1);
}

int darkLevel(const cv::Mat& grey, double k) {
    return static_cast<int>(imaging::meanOf(grey) - k);
}

bool PrintLevels::faint() const {
    return found && paper - ink < kFaintContrast;
}

PrintLevels measurePrint(const cv::Mat& grey) {
    PrintLevels print;
    if (grey.empty()) {
        return print;
    }
    const Histogram histogram = histogramOf(grey);
    print.paper = paperLevel(histogram, static_cast<long long>(grey.total()));
    const int inkTop = print.paper - kInkDepth;
    long long inkPixels = 0;
    for (int level = 0; level <= inkTop; ++level) {
        inkPixels += histogram[static_cast<std::size_t>(level)];
    }
    if (inkPixels < kFewestInkPixels) {
        return print;
    }
    // The darkest tenth of the ink: the cores of the strokes, not their
    // blurred edges.
    long long seen = 0;
    int level = 0;
    for (; level < inkTop; ++level) {
        seen += histogram[static_cast<std::size_t>(level)];
        if (seen * 10 >= inkPixels) {
            break;
        }
    }
    print.found = true;
    print.ink = level;
    return print;
}

int printLevel(const cv::Mat& grey, double k) {
    const int level = darkLevel(grey, k);
    const PrintLevels print = measurePrint(grey);
    // A fixed offset made for black ink may lie below a faint print's strokes.
    return print.faint() ? std::max(level, print.middle()) : level;
}

cv::Mat darkMask(const cv::Mat& grey, double k) {
    cv::Mat mask;
    cv::threshold(grey, mask, printLevel(grey, k), 255, cv::THRESH_BINARY_INV);
    return mask;
}

std::vector<cv::Rect> darkBlobBoxes(const cv::Mat& grey, double k, int minPoints, int maxPoints) {
    cv::Mat mask = darkMask(grey, k);
    cv::dilate(mask, mask, cv::Mat::ones(5, 5, CV_8U));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    std::vector<cv::Rect> boxes;
    for (const auto& contour : contours) {
        const int points = static_cast<int>(contour.size());
        if (points > minPoints && (maxPoints <= 0 || points < maxPoints)) {
            boxes.push_back(cv::boundingRect(contour));
        }
    }
    return boxes;
}

std::string boxText(const cv::Rect& box) {
    return std::to_string(box.x) + "," + std::to_string(box.y) + "&" + std::to_string(box.width) +
           "," + std::to_string(box.height);
}

}  // namespace lattor
