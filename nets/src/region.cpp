#include "region.h"

#include "imaging/image_io.h"

#include <opencv2/imgproc.hpp>

namespace lattor {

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

cv::Mat darkMask(const cv::Mat& grey, double k) {
    cv::Mat mask;
    cv::threshold(grey, mask, darkLevel(grey, k), 255, cv::THRESH_BINARY_INV);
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
