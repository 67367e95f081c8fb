/*
 * Finds the bubble grid of a selected region from profiles of a dark mask. detectBands thresholds
 * the region and paints out the printed rules that findRules locates. It then thickens the mask
 * and bridges it horizontally so each bubble column becomes one solid stretch, and bandsOf cuts
 * the row and column profiles into bands. detectAdmissionGrid crosses every column band with every
 * row band to get corners in image coordinates, and takes the frame from outerFrame. findAnchor
 * keeps the first box that darkBlobBoxes returns.
 */
#include "grid_detection.h"

#include "region.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>

namespace lattor {

namespace {

// Pixels of each row above 100.
std::vector<int> rowProfile(const cv::Mat& mask) {
    std::vector<int> profile(static_cast<std::size_t>(mask.rows), 0);
    for (int r = 0; r < mask.rows; ++r) {
        const uchar* row = mask.ptr<uchar>(r);
        int count = 0;
        for (int c = 0; c < mask.cols; ++c) {
            count += row[c] > 100 ? 1 : 0;
        }
        profile[static_cast<std::size_t>(r)] = count;
    }
    return profile;
}

// Pixels of each column equal to 255.
std::vector<int> columnProfile(const cv::Mat& mask) {
    std::vector<int> profile(static_cast<std::size_t>(mask.cols), 0);
    for (int r = 0; r < mask.rows; ++r) {
        const uchar* row = mask.ptr<uchar>(r);
        for (int c = 0; c < mask.cols; ++c) {
            profile[static_cast<std::size_t>(c)] += row[c] == 255 ? 1 : 0;
        }
    }
    return profile;
}

cv::Mat square(int size) {
    return cv::Mat::ones(size, size, CV_8U);
}

// Printed rules of the grid's frame and separators would join the bubbles
// into one band; they are painted out before the bands are measured.
void removeRules(cv::Mat& mask) {
    // The profiles are taken on a mask thickened by 3x3, so a rule with small breaks still counts
    // nearly full length. The erosion then thins the mask again before the rules are painted out.
    cv::dilate(mask, mask, square(3));
    const std::vector<int> rows = rowProfile(mask);
    const std::vector<int> columns = columnProfile(mask);
    const std::vector<int> horizontal = findRules(rows, columns, kHorizontalRuleLimits);
    const std::vector<int> vertical = findRules(columns, rows, kVerticalRuleLimits);
    cv::erode(mask, mask, square(3));
    for (int r : horizontal) {
        // A thickness of 11 paints over the rule and a margin on each side of it.
        cv::line(mask, cv::Point(0, r), cv::Point(mask.cols - 1, r), cv::Scalar(0), 11);
    }
    for (int c : vertical) {
        cv::line(mask, cv::Point(c, 0), cv::Point(c, mask.rows - 1), cv::Scalar(0), 11);
    }
}

struct StretchWidths {
    // Starting at 50 caps the narrowest width at 50. narrowestGap stays INT_MAX unless at least
    // two stretches are found.
    int narrowest = 50;
    int widest = 0;
    int narrowestGap = INT_MAX;  // white between two neighbouring stretches
};

// Walks the column profile: a stretch of high columns is at least 20 columns
// long (the 19 after its start are skipped, which joins the two halves of a
// bracketed bubble).
StretchWidths measureStretches(const std::vector<int>& profile, int height) {
    // For a height of 200 the level is 27, so a column is high when it has more than 27 ink
    // pixels.
    const int level = static_cast<int>(0.1 * height + 7);
    StretchWidths widths;
    bool inside = false;
    int start = 0;
    int lastEnd = -1;
    const int n = static_cast<int>(profile.size());
    for (int c = 0; c < n; ++c) {
        const bool high = profile[static_cast<std::size_t>(c)] > level;
        if (!inside && high) {
            inside = true;
            start = c;
            if (lastEnd >= 0) {
                widths.narrowestGap = std::min(widths.narrowestGap, c - lastEnd);
            }
            // Together with the loop's ++ this jumps 20 columns. A dip within the 19 columns after
            // a start is never seen, and a stretch still open at the end is not measured.
            c += 19;
        } else if (inside && !high) {
            inside = false;
            const int width = c - start;
            widths.narrowest = std::min(widths.narrowest, width);
            widths.widest = std::max(widths.widest, width);
            lastEnd = c;
        }
    }
    return widths;
}

}  // namespace

std::vector<int> findRules(const std::vector<int>& counts, const std::vector<int>& across,
                           const RuleLimits& limits) {
    const int lines = static_cast<int>(counts.size());
    const int span = static_cast<int>(across.size());
    std::vector<int> rules;
    if (lines == 0 || span == 0) {
        return rules;
    }
    // The content span along the rules, so a rule that runs across the
    // content only is still found in a region with white margins.
    const double acrossLevel = 0.2 * lines;
    int spanStart = 0;
    int spanEnd = span;
    if (across.front() < acrossLevel) {
        while (spanStart < span && across[static_cast<std::size_t>(spanStart)] <= acrossLevel) {
            ++spanStart;
        }
    }
    if (across.back() < acrossLevel) {
        spanEnd = span - 1;
        while (spanEnd > 0 && across[static_cast<std::size_t>(spanEnd)] <= acrossLevel) {
            --spanEnd;
        }
    }
    // The span length is kept at 0 or above, in case the trimming from both ends crosses.
    const double spanLength = std::max(0, spanEnd - spanStart);
    // Rules are thin: across a span of 1000 a run must be shorter than 10 lines, and a longer run
    // counts as a solid block, not a rule.
    const double runLimit = 0.005 * span + 5;

    std::vector<int> ruleCounts;
    int runStart = -1;
    // The extra pass at i == lines closes a run that reaches the last line.
    for (int i = 0; i <= lines; ++i) {
        const bool rule = i < lines && counts[static_cast<std::size_t>(i)] > 0.85 * spanLength &&
                          counts[static_cast<std::size_t>(i)] <= span;
        if (rule && runStart < 0) {
            runStart = i;
        } else if (!rule && runStart >= 0) {
            const int length = i - runStart;
            if (length < runLimit) {
                const int at = (runStart + i - 1) / 2;
                rules.push_back(at);
                ruleCounts.push_back(counts[static_cast<std::size_t>(at)]);
            }
            runStart = -1;
        }
    }

    // Weak rules (text lines that happen to be long) go when the rules differ
    // clearly in strength.
    std::size_t from = 0;
    std::size_t to = rules.size();
    // With innerSpread, the first and last rules (often the frame) are left out of the spread. The
    // filter below still applies to all rules, and fewer than three rules are returned as found.
    if (limits.innerSpread) {
        if (rules.size() < 3) {
            return rules;
        }
        from = 1;
        to = rules.size() - 1;
    }
    if (from >= to) {
        return rules;
    }
    const auto [low, high] = std::minmax_element(ruleCounts.begin() + static_cast<long>(from),
                                                 ruleCounts.begin() + static_cast<long>(to));
    const int smallest = *low;
    // Horizontal example: counts 300, 300 and 280 spread by 20, which is over 15. Only counts of
    // at least 290 are kept, so the 280 rule goes.
    if (*high - smallest > limits.spreadLimit) {
        std::vector<int> kept;
        for (std::size_t i = 0; i < rules.size(); ++i) {
            if (ruleCounts[i] >= smallest + limits.weakMargin) {
                kept.push_back(rules[i]);
            }
        }
        rules = std::move(kept);
    }
    return rules;
}

std::vector<Band> bandsOf(const std::vector<int>& profile, double level) {
    std::vector<Band> bands;
    int start = -1;
    // Starting at 1 means a band that is already above the level at entry 0 has start -1 and is
    // never closed.
    for (std::size_t i = 1; i < profile.size(); ++i) {
        const bool above = profile[i] > level;
        const bool wasAbove = profile[i - 1] > level;
        if (above && !wasAbove) {
            start = static_cast<int>(i);
        } else if (!above && wasAbove && start >= 0) {
            const Band band{start, static_cast<int>(i) - 1};
            if (band.last - band.first + 1 >= kMinBandWidth) {
                bands.push_back(band);
            }
            start = -1;
        }
    }
    return bands;
}

// Example: narrowest 40 and widest 44 give g = 31, returning min(15, gap). With no stretch at all,
// 50 and 0 give g = 41, then (41 + 0) / 2 = 20, returning 10.
int bridgeLength(const std::vector<int>& columnProfile, int height) {
    const StretchWidths widths = measureStretches(columnProfile, height);
    int g = widths.narrowest - 9;
    if (widths.widest - 10 < g) {
        g = (g + widths.widest) / 2;
    }
    // A line as long as the gap would close it and merge two columns.
    return std::max(1, std::min(g / 2, widths.narrowestGap));
}

BandSet detectBands(const cv::Mat& greyRegion) {
    // The bands are measured upright, in the caller's coordinates: no turn.
    cv::Mat mask = darkMask(greyRegion, 20);
    // Regions of fewer than 101 rows keep their rules.
    if (mask.rows >= 101) {
        removeRules(mask);
    }
    // A 9x9 dilation joins the separate marks of one bubble.
    cv::dilate(mask, mask, square(9));
    const int length = bridgeLength(columnProfile(mask), mask.rows);

    const cv::Mat line = cv::Mat::ones(1, length, CV_8U);
    cv::dilate(mask, mask, line);
    // The edge columns are cleared between the dilation and the erosion, so the erosion also takes
    // ink back near the left and right edges.
    mask.col(0).setTo(0);
    mask.col(mask.cols - 1).setTo(0);
    cv::erode(mask, mask, line);

    BandSet set;
    // A row is part of a band when more than 20% of its columns are ink; columns are tested the
    // same way against the rows.
    set.rows = bandsOf(rowProfile(mask), 0.2 * mask.cols);
    set.columns = bandsOf(columnProfile(mask), 0.2 * mask.rows);
    // A grid has at most 25 columns and 25 rows; further bands are left out.
    if (set.rows.size() > kMaxBands) {
        // The first 25 bands (top or left) are kept, and the rest are counted as dropped.
        set.droppedRows = static_cast<int>(set.rows.size()) - kMaxBands;
        set.rows.resize(kMaxBands);
    }
    if (set.columns.size() > kMaxBands) {
        set.droppedColumns = static_cast<int>(set.columns.size()) - kMaxBands;
        set.columns.resize(kMaxBands);
    }
    return set;
}

std::optional<cv::Rect> findAnchor(const cv::Mat& greyRegion) {
    const std::vector<cv::Rect> boxes = darkBlobBoxes(greyRegion, 30, 10, 500);
    if (boxes.empty()) {
        return std::nullopt;
    }
    // The first box in the order darkBlobBoxes returns, not a chosen best one.
    return boxes.front();
}

cv::Rect outerFrame(const cv::Mat& greyRegion) {
    const cv::Mat mask = darkMask(greyRegion, 50);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    const std::vector<cv::Point>* largest = nullptr;
    for (const auto& contour : contours) {
        // The largest contour is the one with the most points, not the largest area.
        // CHAIN_APPROX_NONE keeps every boundary point, so the point count follows the contour's
        // length.
        if (largest == nullptr || contour.size() > largest->size()) {
            largest = &contour;
        }
    }
    return largest ? cv::boundingRect(*largest) : cv::Rect();
}

std::optional<AdmissionGrid> detectAdmissionGrid(const cv::Mat& greyRegion, cv::Point origin) {
    const BandSet bands = detectBands(greyRegion);
    if (bands.columns.empty() || bands.rows.empty()) {
        return std::nullopt;
    }
    AdmissionGrid grid;
    grid.droppedColumns = bands.droppedColumns;
    grid.droppedRows = bands.droppedRows;
    const Band& lastColumn = bands.columns.back();
    const Band& lastRow = bands.rows.back();
    // The width is the last column band's last minus its first, while the height is the last row
    // band's width plus 1. For example, rows 100 to 119 give a height of 21.
    grid.bubble = cv::Size(lastColumn.last - lastColumn.first, lastRow.last - lastRow.first + 2);
    for (const Band& column : bands.columns) {
        std::vector<cv::Point> corners;
        for (const Band& row : bands.rows) {
            // Each corner sits one pixel inside its column and row band.
            corners.emplace_back(origin.x + column.first + 1, origin.y + row.first + 1);
        }
        grid.corners.push_back(std::move(corners));
    }
    const cv::Rect frame = outerFrame(greyRegion);
    if (!frame.empty()) {
        // Without a contour the frame stays an empty Rect at 0,0.
        grid.frame = frame + origin;
    }
    return grid;
}

}  // namespace lattor
