// Alignment of the template with a scanned sheet: skew from the page code,
// scale from the page code or the admission block's printed frame, the
// admission block's offset, and the anchor squares of the older entry points.
// Apart from the skew rotation, every step corrects the side record rather
// than the image.
#pragma once

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

#include "side_record.h"

namespace corvex {

// Region of interest around a template box: `margin` pixels on every side,
// negative left or top raised to 0, width (height) reduced by `overflowCut`
// when the region would pass the right (bottom) edge, then clipped to the
// image. Empty when nothing of it lies on the image.
cv::Rect regionAround(const cv::Rect& box, int margin, int overflowCut, cv::Size image);

// The page code's region: the box grown by 150 pixels, width and height cut to
// w + 250 and h + 250 on overflow.
cv::Rect pageCodeRegion(const cv::Rect& box, cv::Size image);

// Skew of the front page code in degrees (positive when the code's top edge
// falls to the right); nothing when the page-code box is lower than 50 pixels
// or no code is decoded in its region. The code's edges are fitted to a
// fraction of a pixel on the grey page; the decoder's whole-pixel corners
// serve only when they cannot be.
std::optional<double> measureSkew(const SideRecord& front, const cv::Mat& grey);

// Skew of a side from its own anchor squares, in degrees with the sign of
// measureSkew: the turn that best takes the template's anchor centres onto
// the centres of darkness found near them. Nothing unless at least two
// anchors are found and agree on one turn.
std::optional<double> measureAnchorSkew(const SideRecord& side, const cv::Mat& grey);

// Where the back's skew came from.
enum class BackSkewSource {
    Anchors,    // its own anchor squares
    PageCode,   // its own page code
    FrontSide,  // the front's skew reversed: a duplex scanner sees the back from behind
    None,       // nothing measured on either side
};

struct BackSkew {
    std::optional<double> degrees;
    BackSkewSource source = BackSkewSource::None;
};

// The back's own skew: from its anchors, else from its own page code, else
// the front's skew with its sign reversed.
BackSkew measureBackSkew(const SideRecord& back, const cv::Mat& grey,
                         std::optional<double> frontDegrees);

enum class SkewDecision {
    NotMeasured,  // rotation status 1
    Keep,         // below 0.3 degrees: status 2
    Rotate,       // 0.3 up to 3 degrees: status 3
    Reject,       // 3 degrees or more: status 4, no reading
};

SkewDecision decideSkew(std::optional<double> degrees);

// Rotation status recorded for a decision (1 to 4).
int rotationStatusOf(SkewDecision decision);

// Page centre as used by every rescaling: integer halves of the size.
cv::Point pageCentre(cv::Size image);

// Scale by the page code (front side, admission type other than 1): on
// success `offset` is set to (0, 0) and the record's absent marks and items
// are rescaled horizontally about the page centre and moved onto the found
// code. Fails without touching anything when the page-code box is lower than
// 50 pixels or no code is decoded.
bool scaleByPageCode(SideRecord& front, const cv::Mat& grey, cv::Point& offset);

// The horizontal rescaling of the page-code step for a measured factor and
// the x of the found corner 0; exposed for its rounding rules.
void applyPageCodeScale(SideRecord& front, double sx, int foundX0, cv::Point centre);

// Scale by the admission block's printed frame (front side, admission type
// 1): both factors from the frame's bounding box against the block box.
// Fails without touching anything when the block is lower than 50 pixels or
// a factor lies outside 0.7 to 1.1.
bool scaleByAdmissionFrame(SideRecord& front, const cv::Mat& grey);

// The rescaling of the frame step about `centre`; exposed for its rounding.
void applyFrameScale(SideRecord& front, double sx, double sy, cv::Point centre);

// Displacement of the admission block's printed frame against the working box.
cv::Point findAdmissionBlockOffset(const cv::Mat& grey, const AdmissionGrid& grid);

// Moves the grid's bubble corners and the working box by `offset`.
void shiftAdmissionGrid(AdmissionGrid& grid, cv::Point offset);

// A template anchor and where it was found, both in image coordinates.
struct AnchorMatch {
    cv::Rect templateBox;
    cv::Rect found;
};

// Looks for each template anchor of `side` in its own window; an anchor is
// found when exactly one blob of anchor size lies there.
std::vector<AnchorMatch> locateAnchors(const SideRecord& side, const cv::Mat& grey);

// The affine map (2 by 3, double) taking the three template corners to the
// found ones; nothing unless exactly three anchors were found.
std::optional<cv::Mat> anchorMapping(const std::vector<AnchorMatch>& matches);

}  // namespace corvex
