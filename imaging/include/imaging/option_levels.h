// How much darker each printed option is than the same option left blank on
// the same sheet. Shared by the recognition libraries for sheets whose print
// cannot be dropped (a coloured print scanned in grey), where the printed
// letter itself is grey enough to pass a fixed fraction of the paper white.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace imaging {

// One printed option on an aligned grey page: its box (the printed frame, as
// the reader placed it) and its slot, the option's place in its item (its
// letter). Options of the same slot and size print the same way.
struct OptionBox {
    cv::Rect box;
    int slot = 0;
};

struct OptionLevel {
    bool measured = false;  // false when the box lies outside the page
    double grey = 255;      // mean grey of the inner box
    double blank = 255;     // mean grey the same slot has blank on this sheet
    double coverage = 0;    // share of the inner box clearly darker than the blank print
    double excess = 0;      // mean darkness beyond the blank print, grey levels
    double depth = 0;  // share of the blank's light the covered pixels lose (0..1): 70th percentile
};

// One result per option, in the order given. `inset` shrinks each box on
// every side before measuring (the printed frame line is not the inside).
// Each pixel is compared with the darkest blank print within 2 pixels of it, so
// options placed a pixel or two off their neighbours still measure blank. A slot
// with fewer than 3 options is measured against the paper around each option.
std::vector<OptionLevel> measureOptionLevels(const cv::Mat& grey,
                                             const std::vector<OptionBox>& options, int inset);

// True when the darkest ink of the blank options is far lighter than black
// print ever is: the print is a coloured ink seen in grey.
bool isLightPrint(const cv::Mat& grey, const std::vector<OptionBox>& options);

}  // namespace imaging
