// Mark reading: which bubbles of the admission grid and of the objective
// items are filled. Every decision is relative to the page's brightness, so
// the same rules hold on light and dark scans.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "side_record.h"

namespace corvex {

struct FillResult {
    bool filled = false;
    double mean = 255.0;  // mean grey of the bubble; 255 for a bubble off the page
};

// Fill test of the rectangle `bubble` on the grey page: filled when more than
// `ratio` of its pixels are at or below `threshold`. The rectangle is clipped
// to the page; one lying wholly outside is an empty, white bubble.
FillResult fillTest(const cv::Mat& grey, const cv::Rect& bubble, int threshold, double ratio);

// Thresholds and limits derived from the page brightness F.
struct BrightnessClass {
    int firstThreshold = 0;   // T1
    int secondThreshold = 0;  // T2
    double ratio = 0.0;       // R
    double itemDarkLimit = 0.0;
    double gridDarkLimit = 0.0;
    double gridGap = 0.0;
};

inline constexpr double kWeakRatio = 0.55;
inline constexpr double kItemGap = 30.0;

BrightnessClass brightnessClassOf(double pageMean);

// One fill test over a set of bubbles with one threshold and ratio.
struct Pass {
    std::vector<bool> flags;
    std::vector<double> means;
    int count = 0;       // flags set
    double min = 255.0;  // smallest mean
};

// Bubbles [first, first + n) of `marks`.
Pass runPass(const cv::Mat& grey, const MarkBlock& marks, std::size_t first, std::size_t n,
             int threshold, double ratio);

// The digit of one grid column (bubbles column*rows to column*rows + rows - 1),
// or '*' when no bubble or more than one remains filled.
char readGridColumn(const cv::Mat& grey, const AdmissionGrid& grid, int column,
                    const BrightnessClass& brightness);

// The admission number: the data of a code printed in the block's working box
// when one is decoded, else one character per grid column. Sets the grid's
// text and state. The code is looked for on the standard grey; with
// `relativePage` the bubbles are read on it against their blank print
// (readGridRelative), else by the brightness rules.
std::string readAdmissionNumber(const cv::Mat& grey, AdmissionGrid& grid, double pageMean,
                                const cv::Mat* relativePage = nullptr);

// Reads a placed item (state 1, kind 1): writes one '1' or '0' per option into
// its text and sets state 2. Other items are left unread.
void readItem(const cv::Mat& grey, ItemRecord& item, const BrightnessClass& brightness);

// Option flags of an item by its type's rules; exposed for the rules' tests.
std::vector<bool> decideItem(const cv::Mat& grey, const ItemRecord& item,
                             const BrightnessClass& brightness);

}  // namespace corvex
