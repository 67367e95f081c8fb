// Anchor alignment: the anchor search around each anchor's reference corner,
// the acceptance rule over all anchors of a side, and the three-point warp.
#pragma once

#include "page.h"
#include "work_record.h"

#include <opencv2/core.hpp>

#include <vector>

namespace bubblis {

// Search mode by the anchor's quadrant; names the corner the search starts from.
enum class AnchorMode { BottomLeft = 1, TopLeft = 0, BottomRight = 2, TopRight = 3 };

struct AnchorSearchResult {
    double score = 255.0;
    double darkness = 65535.0;
    cv::Point offset{0, 0};
};

struct AnchorPlacement {
    cv::Point2d reference;  // corner on the template
    AnchorMode mode = AnchorMode::TopLeft;
};

AnchorPlacement placeAnchor(const Anchor& anchor, const cv::Size& image);

// Searches the anchor's corner within 128 pixels of `reference` in the image
// binarised at `threshold` (grey above it is white).
AnchorSearchResult searchAnchor(const cv::Mat& grey, int threshold, cv::Point reference, int width,
                                int height, AnchorMode mode);

struct AlignmentOutcome {
    bool allFound = false;
    std::vector<cv::Point2d> found;      // found corners, template order
    std::vector<cv::Point2d> reference;  // their reference corners
};

// Searches every anchor of the side and applies the acceptance rule.
AlignmentOutcome findAnchors(const SideRecord& side, const cv::Mat& grey, int threshold);

// Straightens `page` so that the first three found corners land on their
// reference corners (area interpolation, black fill); with fewer than three the
// page is left as it is.
void straighten(Page& page, const AlignmentOutcome& outcome);

}  // namespace bubblis
