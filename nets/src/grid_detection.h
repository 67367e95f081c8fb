// Anchor and admission-grid detection: the printed bubble grid of a selected
// region is turned into column and row bands, and those into bubble corners.
#pragma once

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace lattor {

// A stretch of columns or rows, both ends included.
struct Band {
    int first = 0;
    int last = 0;
    bool operator==(const Band&) const = default;
};

struct BandSet {
    std::vector<Band> columns;
    std::vector<Band> rows;
    // Bands found beyond the 25 of each kind a grid may have; they are left out.
    int droppedColumns = 0;
    int droppedRows = 0;
};

inline constexpr int kMaxBands = 25;
inline constexpr int kMinBandWidth = 10;

// Column and row bands of the bubble grid in `greyRegion`, in region
// coordinates.
BandSet detectBands(const cv::Mat& greyRegion);

// Printed rules along one profile. `counts` holds, per line, the ink pixels
// of that line (rows for horizontal rules); `across` the profile the other
// way, which gives the span of the content the rules cross. Returns the
// rules' line indices.
struct RuleLimits {
    int spreadLimit;   // counts of the rules may differ by this much before weak ones go
    int weakMargin;    // rules below the smallest count plus this are weak
    bool innerSpread;  // the spread is measured without the first and last rule
};
inline constexpr RuleLimits kHorizontalRuleLimits{15, 10, false};
inline constexpr RuleLimits kVerticalRuleLimits{20, 15, true};
std::vector<int> findRules(const std::vector<int>& counts, const std::vector<int>& across,
                           const RuleLimits& limits);

// Bands of a profile: from the second entry on, a band starts where the
// profile rises above `level` and ends before it falls back; bands narrower
// than kMinBandWidth are dropped, and an open band at the end is not a band.
std::vector<Band> bandsOf(const std::vector<int>& profile, double level);

// Length of the line that bridges the pieces of one bubble: half the
// narrowest measured band width (less a margin), never as long as the white
// gap between two neighbouring bands, so columns stay apart.
int bridgeLength(const std::vector<int>& columnProfile, int height);

// First dark mark of the region, in region coordinates.
std::optional<cv::Rect> findAnchor(const cv::Mat& greyRegion);

struct AdmissionGrid {
    cv::Rect frame;  // outer frame of the grid; empty when no contour was found
    cv::Size bubble;
    // [column][row], top-left corners, left to right and top to bottom.
    std::vector<std::vector<cv::Point>> corners;
    int droppedColumns = 0;
    int droppedRows = 0;
};

// The admission grid of `greyRegion`, in image coordinates (`origin` is the
// region's top-left corner in the image); nothing when no column or no row
// band is found.
std::optional<AdmissionGrid> detectAdmissionGrid(const cv::Mat& greyRegion, cv::Point origin);

// The outer contour with the most boundary points after a dark threshold at
// m - 50, as a box in region coordinates; empty when there is none.
cv::Rect outerFrame(const cv::Mat& greyRegion);

}  // namespace lattor
