// Small drawn pages for the recognition stage tests: plain paper with a page
// code, printed frames, bubbles and numbers at known places.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <string>

#include "code_drawing.h"
#include "side_record.h"

namespace drawn {

inline constexpr int kPageWidth = 1654;
inline constexpr int kPageHeight = 2339;

inline cv::Mat blankPage(int paper = 245, int width = kPageWidth, int height = kPageHeight) {
    return cv::Mat(height, width, CV_8UC1, cv::Scalar(paper));
}

// A QR page code whose symbol (without quiet zone) has its top-left corner at
// `symbolTopLeft`, turned by `ccwDegrees` about its own centre. Returns the
// symbol's box.
inline cv::Rect placePageCode(cv::Mat& page, cv::Point symbolTopLeft, double ccwDegrees = 0.0,
                              const std::string& text = "P1234", int module = 8) {
    const int quiet = 4;
    const cv::Mat code = sheetgen::drawQrCode(text, module, quiet);
    const int margin = quiet * module;
    sheetgen::placeCode(page, code, symbolTopLeft - cv::Point(margin, margin), ccwDegrees);
    return cv::Rect(symbolTopLeft.x, symbolTopLeft.y, code.cols - 2 * margin,
                    code.rows - 2 * margin);
}

// A printed frame of line thickness 3 whose outer edge is `box`.
inline void drawFrame(cv::Mat& page, const cv::Rect& box, int ink = 30) {
    const int t = 3;
    const cv::Rect lines[] = {{box.x, box.y, box.width, t},
                              {box.x, box.y + box.height - t, box.width, t},
                              {box.x, box.y, t, box.height},
                              {box.x + box.width - t, box.y, t, box.height}};
    for (const cv::Rect& line : lines) {
        page(line & cv::Rect(0, 0, page.cols, page.rows)).setTo(cv::Scalar(ink));
    }
}

// A bubble whose first `fraction` of rows carry grey `level` (the rest stays
// as it is): its mean is about fraction * level + (1 - fraction) * paper.
inline void fillBubble(cv::Mat& page, const cv::Rect& bubble, int level, double fraction = 1.0) {
    const int rows = static_cast<int>(fraction * bubble.height + 0.5);
    if (rows > 0) {
        page(cv::Rect(bubble.x, bubble.y, bubble.width, rows)).setTo(cv::Scalar(level));
    }
}

inline void drawNumber(cv::Mat& page, int number, cv::Point topLeft, int ink = 20) {
    // Digits of 20 pixels height: font scale 0.8, thickness 2.
    const std::string text = std::to_string(number);
    int baseline = 0;
    const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, 0.8, 2, &baseline);
    cv::putText(page, text, topLeft + cv::Point(0, size.height), cv::FONT_HERSHEY_SIMPLEX, 0.8,
                cv::Scalar(ink), 2, cv::LINE_AA);
}

// A colour image turned by 180 degrees about `centre`: (x, y) of the result
// comes from (2cx - x, 2cy - y); black outside the source.
inline cv::Mat turnedHalfWay(const cv::Mat& source, cv::Point centre) {
    cv::Mat result(source.size(), source.type(), cv::Scalar::all(0));
    for (int y = 0; y < source.rows; ++y) {
        for (int x = 0; x < source.cols; ++x) {
            const int sx = 2 * centre.x - x, sy = 2 * centre.y - y;
            if (sx >= 0 && sx < source.cols && sy >= 0 && sy < source.rows) {
                result.at<cv::Vec3b>(y, x) = source.at<cv::Vec3b>(sy, sx);
            }
        }
    }
    return result;
}

// Pixels of two colour images whose difference, in grey, exceeds `tolerance`;
// -1 when their sizes or types differ.
inline int differingPixels(const cv::Mat& a, const cv::Mat& b, int tolerance) {
    if (a.size() != b.size() || a.type() != b.type()) {
        return -1;
    }
    cv::Mat difference, grey;
    cv::absdiff(a, b, difference);
    cv::cvtColor(difference, grey, cv::COLOR_BGR2GRAY);
    return cv::countNonZero(grey > tolerance);
}

inline corvex::ItemRecord makeItem(int number, cv::Rect box, std::vector<cv::Point> options,
                                   cv::Size bubble, int type = 1, int layout = 1, int group = 0) {
    corvex::ItemRecord item;
    item.number = number;
    item.box = box;
    item.type = type;
    item.groupIndex = group;
    item.marks.count = static_cast<int>(options.size());
    item.marks.width = bubble.width;
    item.marks.height = bubble.height;
    item.marks.layout = layout;
    item.marks.corners = std::move(options);
    return item;
}

}  // namespace drawn
