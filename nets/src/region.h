// Loading of the sample sheet, the selected region and the dark-ink masks
// that every detection stage starts from.
#pragma once

#include <opencv2/core.hpp>

#include <optional>
#include <string>
#include <vector>

namespace lattor {

// The sample sheet as grey, decoded as colour first as the sheet was printed;
// empty when the file cannot be decoded. A print in a dropout colour stays
// light in this grey; the thresholds follow it (printLevel).
cv::Mat loadSheetGrey(const std::string& path);

// The region x1 <= x < x2, y1 <= y < y2 when it is non-empty and lies inside
// an image of `size`; nothing otherwise.
std::optional<cv::Rect> regionInside(cv::Size size, int x1, int y1, int x2, int y2);

// The level of a dark threshold at m - k: trunc(m - k) with m the mean grey
// value of `grey`.
int darkLevel(const cv::Mat& grey, double k);

// The paper's and the print's grey levels in a region.
struct PrintLevels {
    bool found = false;  // false when nothing in the region is clearly darker than the paper
    int paper = 255;
    int ink = 0;  // the print's darkest strokes

    // A print that fixed offsets below the mean, made for black ink, may
    // miss: a dropout colour scanned in grey lies at 150 to 165.
    bool faint() const;
    // Halfway between paper and ink.
    int middle() const { return (paper + ink) / 2; }
};
PrintLevels measurePrint(const cv::Mat& grey);

// The level that finds the print of `grey` with the designed offset k:
// darkLevel(grey, k), raised to halfway between paper and ink when the print
// is faint. For black print it is darkLevel itself.
int printLevel(const cv::Mat& grey, double k);

// Dark threshold at printLevel(grey, k): pixels at or below the level become
// 255 (ink), the others 0.
cv::Mat darkMask(const cv::Mat& grey, double k);

// Bounding boxes of the dark blobs of `grey` (darkMask at k, 5 x 5
// dilation, outer contours) whose boundary has more than `minPoints` points
// and, when `maxPoints` is above 0, fewer than `maxPoints`; in the order the
// contour search returns them.
std::vector<cv::Rect> darkBlobBoxes(const cv::Mat& grey, double k, int minPoints,
                                    int maxPoints = 0);

// "x,y&w,h".
std::string boxText(const cv::Rect& box);

// The box written for something that was not measured.
inline constexpr const char* kUnmeasuredBox = "0,0&0,0";

}  // namespace lattor
