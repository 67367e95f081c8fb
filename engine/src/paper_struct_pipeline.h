// Recognition of one side from one image, as the binary-structure entries do
// it: the front-side stages of the sheet pipeline (skew, scale, admission
// number, question groups, absent marks, items), the anchor-based variant
// and the older frame-based variant.
#pragma once

#include <opencv2/core.hpp>

#include <optional>
#include <string>

#include "side_record.h"

namespace corvex {

enum class PaperOutcome {
    Read,        // the side was read; results may be copied
    Unreadable,  // the image file is missing or cannot be decoded
    TooSkewed,   // the page code is skewed by 3 degrees or more
};

// What a single-image run produced.
struct PaperRun {
    PaperOutcome outcome = PaperOutcome::Read;
    SideRecord side;  // the record as the run left it
    std::optional<double> skewDegrees;
    bool fileRewritten = false;  // the turned image was written back
    int rotationStatus = 0;      // 1 not measured, 2 kept, 3 rotated, 4 too skewed
    int scaleStatus = 0;         // 1 failed, 2 done
    int blockStatus = 0;         // 1 block or a group not found, 2 otherwise
    bool numberRead = false;     // selects the tight group windows
    cv::Point offset{0, 0};      // the side's offset used to place groups and marks
    // The code found in the admission block of a side whose number is not
    // read from its grid.
    bool codeFound = false;
    std::string codeText;
    // Displacement of the last question group read: the mean of its items'
    // found minus template box positions (truncated).
    cv::Point groupDisplacement{0, 0};
    // Anchor variant: exactly three anchors were found and the template was
    // mapped through them.
    bool anchorsMapped = false;
    // Frame variant: the printed frame, its offset and turn.
    bool frameFound = false;
    cv::Point frameOffset{0, 0};
    double frameDegrees = 0.0;  // clockwise as displayed
};

// The front-side pipeline on one image: skew from the page code (0.3 up to
// 3 degrees: the image is turned and written back over its file), scale,
// admission number or code, question groups with the absent mark, items.
PaperRun recognizeSide(const std::string& imagePath, SideRecord side);

// The anchor-based variant: skew as above, then every template position is
// mapped through the affine transform of three found anchors (rounded down);
// the absent marks, the admission number and the items are read there,
// without scale or group location.
PaperRun recognizeSideByAnchors(const std::string& imagePath, SideRecord side);

// The older frame-based variant: no skew step and no rotation; the printed
// frame whose template box is `frameBox` gives an offset and a turn that are
// applied to the template, then the admission number or code, the question
// groups with the absent mark, and the items are read. The file is never
// rewritten.
PaperRun recognizeSideByFrame(const std::string& imagePath, SideRecord side,
                              const cv::Rect& frameBox);

// The code search in an admission block: the template box widened by 80
// pixels, thresholded 50 below its mean; the first symbol's data.
std::optional<std::string> findBlockCode(const AdmissionGrid& grid, const cv::Mat& grey);

// The printed frame in a grey page: the minimum-area rectangle around the
// long blobs of the region that starts 50 pixels left of and above `box` and
// is 50 pixels wider and higher.
struct FrameMatch {
    cv::Point offset;      // found top-left corner minus the box's
    double degrees = 0.0;  // turn of the frame's top edge, clockwise as displayed
};
std::optional<FrameMatch> locateFrame(const cv::Mat& grey, const cv::Rect& box);

// Moves every position of the side (absent marks, admission grid and boxes,
// items) by `transform`, a 2 by 3 affine map (double); results are rounded
// down.
void mapSide(SideRecord& side, const cv::Mat& transform);

}  // namespace corvex
