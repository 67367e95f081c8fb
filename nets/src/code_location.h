// Location of a two-dimensional code in a region and of the sheet's main
// rectangle, from a code anywhere on the page or from long printed lines.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace lattor {

struct CodeLocation {
    std::string text;  // empty when nothing decodes
    cv::Rect box;      // from corner 0 to corner 2, image coordinates
    double angleRadians = 0;
};

// Decodes the region of `grey` binarised at trunc(m - 80), m the whole page's
// mean. A missing corner counts as (-1, -1), so an empty result has width and
// height 0 at (x1 - 1, y1 - 1).
CodeLocation locateCode(const cv::Mat& grey, const cv::Rect& region);

struct MainRectangle {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    double angleDegrees = 0;
};

// The sheet's main rectangle: the upright box of a code found anywhere on the
// page, or else the extremes of the long lines in `region` after levelling
// the region by the skew of its near-horizontal lines.
MainRectangle findMainRectangle(const cv::Mat& grey, const cv::Rect& region);

// The line path after the skew is known: the page turned by `skewDegrees`
// about its centre, then the extremes of the vertical and horizontal lines
// found in `region`. A region without vertical lines keeps left at its right
// edge and right at its left edge (likewise top and bottom).
MainRectangle lineRectangle(const cv::Mat& grey, const cv::Rect& region, double skewDegrees);

// Skew of near-horizontal segments given by their directions in degrees in
// [0, 180): the mean of their signed tilts, the angle that levels them when
// the page is turned by it (positive counter-clockwise as displayed). 0 with
// fewer than three.
double skewOfDirections(const std::vector<double>& directions);

// Direction of every segment in [0, 180) degrees whose end points lie inside
// `size`.
std::vector<double> segmentDirections(const std::vector<cv::Vec4i>& segments, cv::Size size);

}  // namespace lattor
