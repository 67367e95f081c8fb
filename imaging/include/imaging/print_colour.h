// The colour of a sheet's print, so that marks can be read without it.
//
// Answer sheets are mostly printed in a dropout colour (red, pink or
// blue-green ink) that a scanner can see through. Pencil graphite is neutral:
// it is dark in every colour channel, while such ink is bright in at least one.
// Reading marks in that channel removes the print and keeps the pencil.
#pragma once

#include <opencv2/core.hpp>

namespace imaging {

struct PrintColour {
    // True when most of the page's ink is strongly coloured: marks are then
    // read in `channel`, where that ink is brightest.
    bool coloured = false;
    int channel = -1;     // 0 blue, 1 green, 2 red (OpenCV's BGR order)
    cv::Scalar ink;       // mean BGR of the coloured ink pixels found
    double inkShare = 0;  // coloured ink pixels among all ink pixels sampled
};

// Measures the print colour of a BGR page over a sample of its pixels. A grey
// page (one channel, or three equal channels) is never coloured.
PrintColour measurePrintColour(const cv::Mat& page);

// The grey image marks are read on: `channel` of a coloured print, otherwise
// the standard grey conversion (black print reads exactly as before).
cv::Mat markGrey(const cv::Mat& page, const PrintColour& print);

}  // namespace imaging
