// The colour of a sheet's print, so that marks can be read without it.
//
// Answer sheets are mostly printed in a dropout colour (red, pink or
// blue-green ink) that a scanner can see through. Pencil graphite is neutral:
// it is dark in every colour channel, while such ink is bright in at least one.
// Reading marks in that channel removes the print and keeps the pencil.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace imaging {

struct PrintColour {
    // True when the print is a coloured ink: marks are then read in
    // `channel`, the one that drops it.
    bool coloured = false;
    int channel = -1;  // 0 blue, 1 green, 2 red (OpenCV's BGR order)
    cv::Scalar ink;    // BGR of the coloured ink found
    // Whole page: the share of the page's inked cells that hold coloured ink.
    // Option boxes: 1 when coloured.
    double inkShare = 0;
};

// The print colour of a BGR page from where its ink lies: a dropout print
// puts coloured ink in nearly every part of the page that holds any ink (its
// frames, letters and rules), while a red stamp or a coloured pen on a black
// print stays in a few parts. Pencil and black anchors or text do not count
// against a light print. A grey page (one channel, or three equal channels) is
// never coloured.
PrintColour measurePrintColour(const cv::Mat& page);

// The print of the option boxes of a BGR page: their median ink (darkest 5 %)
// against their median paper (lightest 10 %) per channel, so that the few
// marked options do not count. Coloured when one channel keeps at most half
// the depth the ink has in the deepest one; `channel` is that lightest one.
// Boxes are clipped to the page; boxes under 16 pixels are left out.
PrintColour measureOptionPrintColour(const cv::Mat& page, const std::vector<cv::Rect>& options);

// The grey image marks are read on: `channel` of a coloured print, otherwise
// the standard grey conversion (black print reads exactly as before).
cv::Mat markGrey(const cv::Mat& page, const PrintColour& print);

}  // namespace imaging
