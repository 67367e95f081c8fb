/*
 * Measures how a scanned side departs from its template and corrects the side record to match.
 * Skew comes from anchor darkness centres fitted with a turn, scale and shift, or from the decoded
 * page code's top edge, and decideSkew turns it into keep, rotate or reject. Scaling uses the
 * decoded code's width or the admission block's closed frame, mapping marks, items and grid about
 * the page centre. findAdmissionBlockOffset and shiftAdmissionGrid measure and apply the block's
 * displacement. locateAnchors and anchorMapping pair exactly three anchors into an affine map.
 */
#include "alignment.h"

#include <imaging/code_decoder.h>
#include <imaging/image_io.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace corvex {

namespace {

constexpr int kMinMeasuredHeight = 50;  // lower code or block boxes are not measured
constexpr double kMinRotatedDegrees = 0.3;
constexpr double kMaxRotatedDegrees = 3.0;
// The same 1 to 49 limit that absent_mark.cpp applies before positioning or reading marks.
constexpr int kMaxAbsentMarks = 49;

// Pixels at or below `threshold` become 255, brighter ones 0.
cv::Mat inverseThreshold(const cv::Mat& grey, int threshold) {
    cv::Mat binary;
    cv::threshold(grey, binary, threshold, 255, cv::THRESH_BINARY_INV);
    return binary;
}

cv::Mat squareKernel(int size) {
    return cv::getStructuringElement(cv::MORPH_RECT, cv::Size(size, size));
}

// Bounding box of the outer contour with the most points (the first one on
// ties); nothing when the image has no contour.
std::optional<cv::Rect> largestOuterContourBox(const cv::Mat& binary) {
    std::vector<std::vector<cv::Point>> contours;
    // Every contour point is kept, so the point count follows the outline's length and a frame
    // outline beats small specks.
    cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    const std::vector<cv::Point>* best = nullptr;
    for (const auto& contour : contours) {
        if (best == nullptr || contour.size() > best->size()) {
            best = &contour;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return cv::boundingRect(*best);
}

// Inverse threshold, then one 5 by 5 dilation and one 5 by 5 erosion: closes
// small gaps in printed frame lines.
cv::Mat closedFrameMask(const cv::Mat& grey, int threshold) {
    cv::Mat binary = inverseThreshold(grey, threshold);
    const cv::Mat kernel = squareKernel(5);
    // Dilation then erosion with one kernel is a closing: small gaps in frame lines are bridged,
    // so the frame traces as one outer contour.
    cv::dilate(binary, binary, kernel);
    cv::erode(binary, binary, kernel);
    return binary;
}

// The first symbol decoded in the page code's region, corners in page
// coordinates.
std::optional<imaging::DecodedSymbol> decodePageCode(const cv::Rect& box, const cv::Mat& grey) {
    // Boxes under 50 pixels high count as having no page code, so measureSkew and scaleByPageCode
    // both fail for them.
    if (box.height < kMinMeasuredHeight) {
        return std::nullopt;
    }
    const cv::Rect region = pageCodeRegion(box, grey.size());
    if (region.empty()) {
        return std::nullopt;
    }
    const cv::Mat roi = grey(region);
    // The threshold sits 100 grey levels below the region's mean; a mean of 230 gives 130.
    const int threshold = static_cast<int>(imaging::meanOf(roi) - 100.0);
    std::vector<imaging::DecodedSymbol> symbols =
        imaging::decodeSymbols(imaging::binaryThreshold(roi, threshold));
    if (symbols.empty()) {
        return std::nullopt;
    }
    // Only the first decoded symbol is used; its corners are moved from region to page
    // coordinates.
    imaging::DecodedSymbol symbol = std::move(symbols.front());
    for (cv::Point& corner : symbol.corners) {
        corner += region.tl();
    }
    return symbol;
}

constexpr double kDegreesPerRadian = 57.29564553093965;
// Anchor search reach around the template position: a shift of a few dozen
// pixels plus a 3 degree turn at the page corners.
constexpr int kAnchorReach = 110;
// Anchors found farther from the common turn, scale and shift are not
// believed; the slack allows for a scan stretched a little more one way.
constexpr double kAnchorFitSlack = 6.0;

// Centre of darkness of the anchor square nearest its template place, to a
// fraction of a pixel; nothing when no blob of about the anchor's size and
// filled like a square lies within reach.
std::optional<cv::Point2d> anchorCentre(const cv::Mat& grey, const cv::Rect& anchor) {
    // The anchor grown by 110 on each side and clipped to the page; a clipped window smaller than
    // the anchor yields nothing.
    const cv::Rect window =
        cv::Rect(anchor.x - kAnchorReach, anchor.y - kAnchorReach, anchor.width + 2 * kAnchorReach,
                 anchor.height + 2 * kAnchorReach) &
        cv::Rect(0, 0, grey.cols, grey.rows);
    if (window.width < anchor.width || window.height < anchor.height) {
        return std::nullopt;
    }
    const cv::Mat roi = grey(window);
    const double mean = imaging::meanOf(roi);
    // Only pixels 70 below the window's mean count as dark; a mean of 220 gives threshold 150.
    const cv::Mat binary = inverseThreshold(roi, static_cast<int>(mean - 70.0));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    const cv::Point2d expected = cv::Point2d(anchor.x + anchor.width / 2.0 - window.x,
                                             anchor.y + anchor.height / 2.0 - window.y);
    std::optional<cv::Rect> best;
    double bestDistance = 0;
    for (const auto& contour : contours) {
        const cv::Rect r = cv::boundingRect(contour);
        // Example for a 30 by 30 anchor: bounding box 22.5 to 40.5 wide and high and contour area
        // at least 630, which rejects hollow outlines of the right size.
        const bool sized = r.width >= anchor.width * 0.75 && r.width <= anchor.width * 1.35 &&
                           r.height >= anchor.height * 0.75 && r.height <= anchor.height * 1.35;
        if (!sized || cv::contourArea(contour) < 0.7 * anchor.area()) {
            continue;
        }
        const cv::Point2d centre(r.x + r.width / 2.0, r.y + r.height / 2.0);
        const double distance = std::hypot(centre.x - expected.x, centre.y - expected.y);
        // Expected and contour centres are both in window coordinates; the qualifying blob nearest
        // the template centre wins.
        if (!best || distance < bestDistance) {
            best = r;
            bestDistance = distance;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    // Darkness below the paper level, weighted over the blob and a ring of
    // paper around it: blur and scan noise leave the centre where it is.
    const cv::Rect around = cv::Rect(best->x - 3, best->y - 3, best->width + 6, best->height + 6) &
                            cv::Rect(0, 0, roi.cols, roi.rows);
    const cv::Mat cut = roi(around);
    double paper = 0;
    double ink = 255;
    for (int y = 0; y < cut.rows; ++y) {
        const uchar* row = cut.ptr<uchar>(y);
        for (int x = 0; x < cut.cols; ++x) {
            paper = std::max<double>(paper, row[x]);
            ink = std::min<double>(ink, row[x]);
        }
    }
    // Under 40 grey levels of contrast there is nothing to centre on.
    if (paper - ink < 40) {
        return std::nullopt;
    }
    // The brightest pixel is noise-lifted; a little below it is paper.
    paper -= 0.1 * (paper - ink);
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < cut.rows; ++y) {
        const uchar* row = cut.ptr<uchar>(y);
        for (int x = 0; x < cut.cols; ++x) {
            // Example: paper 240 and ink 40 give paper 220 after the lift; a pixel of 130 weighs
            // (220 - 130) / 180 = 0.5, and weights of 0.1 or less are dropped so faint ring noise
            // does not pull the centre.
            const double w = std::clamp((paper - row[x]) / (paper - ink), 0.0, 1.0);
            if (w > 0.1) {
                sum += w;
                sx += w * x;
                sy += w * y;
            }
        }
    }
    if (sum <= 0) {
        return std::nullopt;
    }
    // The weighted centre in cut coordinates, shifted by the cut and window origins back to page
    // coordinates.
    return cv::Point2d(window.x + around.x + sx / sum, window.y + around.y + sy / sum);
}

// The turn (with a common scale and a shift) that best takes `from` onto
// `to`, and the farthest a point lands from its partner.
struct TurnFit {
    // From atan2, so between minus pi and pi.
    double radians = 0;
    // Largest distance in pixels between a mapped point and its partner.
    double worst = 0;
    // Index of that point, used by the caller to drop it.
    std::size_t worstIndex = 0;
};

// Centres both sets on their means and sums cross and dot products: atan2(cross, dot) is the turn
// and hypot(cross, dot) / spread the scale. Example: from (0,0),(100,0) to (0,0),(0,100) gives
// cross 5000, dot 0, spread 5000: a quarter turn, scale 1, worst 0. `to` needs at least as many
// points as `from`.
TurnFit fitTurn(const std::vector<cv::Point2d>& from, const std::vector<cv::Point2d>& to) {
    cv::Point2d meanFrom(0, 0), meanTo(0, 0);
    for (std::size_t i = 0; i < from.size(); ++i) {
        meanFrom += from[i];
        meanTo += to[i];
    }
    meanFrom *= 1.0 / static_cast<double>(from.size());
    meanTo *= 1.0 / static_cast<double>(to.size());
    double cross = 0, dot = 0, spread = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        const cv::Point2d a = from[i] - meanFrom;
        const cv::Point2d b = to[i] - meanTo;
        cross += a.x * b.y - a.y * b.x;
        dot += a.x * b.x + a.y * b.y;
        spread += a.x * a.x + a.y * a.y;
    }
    TurnFit fit;
    // All `from` points coincide: no turn is measurable, and the maximal worst keeps any caller's
    // slack test from accepting it.
    if (spread <= 0) {
        fit.worst = std::numeric_limits<double>::max();
        return fit;
    }
    fit.radians = std::atan2(cross, dot);
    const double scale = std::hypot(cross, dot) / spread;
    const double c = scale * std::cos(fit.radians), s = scale * std::sin(fit.radians);
    for (std::size_t i = 0; i < from.size(); ++i) {
        const cv::Point2d a = from[i] - meanFrom;
        const cv::Point2d mapped(c * a.x - s * a.y + meanTo.x, s * a.x + c * a.y + meanTo.y);
        const double miss = std::hypot(mapped.x - to[i].x, mapped.y - to[i].y);
        if (miss > fit.worst) {
            fit.worst = miss;
            fit.worstIndex = i;
        }
    }
    return fit;
}

bool hasScalableAbsentMarks(const SideRecord& side) {
    const auto count = side.absentMarks.size();
    return count >= 1 && count <= kMaxAbsentMarks;
}

// x of a point mapped about the centre with truncation, as items are mapped.
int truncatedMap(double factor, int value, int centre, int shift) {
    return static_cast<int>(factor * (value - centre) + centre + shift);
}

// As above with the product floored first, as absent marks and the admission
// block are mapped.
int flooredMap(double factor, int value, int centre, int shift) {
    return static_cast<int>(std::floor(factor * (value - centre)) + centre + shift);
}

// For non-negative products floor and truncation give the same integer.
int flooredSize(double factor, int size) {
    return static_cast<int>(std::floor(size * factor));
}

int truncatedSize(double factor, int size) {
    return static_cast<int>(size * factor);
}

}  // namespace

// Raising left or top keeps the width or height, so the region slides inward. Example: box (2900,
// 40, 200, 100), margin 100, cut 50, page 3000 by 4000: left 2800, top 0, width 400 cut to 350,
// then clipped to 200.
cv::Rect regionAround(const cv::Rect& box, int margin, int overflowCut, cv::Size image) {
    int left = box.x - margin;
    int top = box.y - margin;
    int width = box.width + 2 * margin;
    int height = box.height + 2 * margin;
    if (left < 0) {
        left = 0;
    }
    if (top < 0) {
        top = 0;
    }
    if (left + width > image.width) {
        width -= overflowCut;
    }
    if (top + height > image.height) {
        height -= overflowCut;
    }
    if (width <= 0 || height <= 0) {
        return {};
    }
    return cv::Rect(left, top, width, height) & cv::Rect(0, 0, image.width, image.height);
}

cv::Rect pageCodeRegion(const cv::Rect& box, cv::Size image) {
    return regionAround(box, 150, 50, image);
}

std::optional<double> measureSkew(const SideRecord& front, const cv::Mat& grey) {
    const auto symbol = decodePageCode(front.pageCodeBox, grey);
    if (!symbol) {
        return std::nullopt;
    }
    // An outline refined on the grey page is preferred; the decoder's corners are the fallback.
    if (const auto outline = imaging::refineCodeOutline(grey, *symbol)) {
        return imaging::topEdgeAngle(*outline);
    }
    return imaging::topEdgeAngle(*symbol);
}

std::optional<double> measureAnchorSkew(const SideRecord& side, const cv::Mat& grey) {
    const cv::Size size(side.anchorWidth, side.anchorHeight);
    // Anchors are small squares; anything larger is no anchor (and keeps the
    // window and area arithmetic far from overflow).
    constexpr int kLargestAnchor = 400;
    if (size.width < 8 || size.height < 8 || size.width > kLargestAnchor ||
        size.height > kLargestAnchor || side.anchorCorners.size() < 2) {
        return std::nullopt;
    }
    std::vector<cv::Point2d> printed;
    std::vector<cv::Point2d> found;
    // Template and found centres are appended together, only for found anchors, so both lists stay
    // paired by index.
    for (const cv::Point& corner : side.anchorCorners) {
        if (const auto centre = anchorCentre(grey, cv::Rect(corner, size))) {
            printed.emplace_back(corner.x + size.width / 2.0, corner.y + size.height / 2.0);
            found.push_back(*centre);
        }
    }
    // One anchor that does not fit the others' turn and shift is dropped.
    while (printed.size() >= 2) {
        const TurnFit fit = fitTurn(printed, found);
        if (fit.worst <= kAnchorFitSlack) {
            return fit.radians * kDegreesPerRadian;
        }
        // Two distinct centres are always fitted exactly by a turn, scale and shift, so two
        // remaining anchors fail only when their template centres coincide.
        if (printed.size() == 2) {
            break;
        }
        printed.erase(printed.begin() + static_cast<std::ptrdiff_t>(fit.worstIndex));
        found.erase(found.begin() + static_cast<std::ptrdiff_t>(fit.worstIndex));
    }
    return std::nullopt;
}

BackSkew measureBackSkew(const SideRecord& back, const cv::Mat& grey,
                         std::optional<double> frontDegrees) {
    // Sources in order of preference; the first that measures wins.
    if (const auto byAnchors = measureAnchorSkew(back, grey)) {
        return {byAnchors, BackSkewSource::Anchors};
    }
    if (const auto byCode = measureSkew(back, grey)) {
        return {byCode, BackSkewSource::PageCode};
    }
    if (frontDegrees) {
        return {-*frontDegrees, BackSkewSource::FrontSide};
    }
    // Neither side measured: degrees empty, source None.
    return {};
}

// Example: 0.25 keeps, -1.2 rotates, 3.0 rejects because only sizes under 3 rotate.
SkewDecision decideSkew(std::optional<double> degrees) {
    if (!degrees) {
        return SkewDecision::NotMeasured;
    }
    const double size = std::fabs(*degrees);
    if (size < kMinRotatedDegrees) {
        return SkewDecision::Keep;
    }
    if (size < kMaxRotatedDegrees) {
        return SkewDecision::Rotate;
    }
    return SkewDecision::Reject;
}

int rotationStatusOf(SkewDecision decision) {
    switch (decision) {
        case SkewDecision::NotMeasured:
            return 1;
        case SkewDecision::Keep:
            return 2;
        case SkewDecision::Rotate:
            return 3;
        case SkewDecision::Reject:
            return 4;
    }
    // Reached only for a value outside the four enumerators, reported as not measured.
    return 1;
}

// Integer halves: a width of 3001 gives centre x 1500.
cv::Point pageCentre(cv::Size image) {
    return {image.width / 2, image.height / 2};
}

bool scaleByPageCode(SideRecord& front, const cv::Mat& grey, cv::Point& offset) {
    const auto symbol = decodePageCode(front.pageCodeBox, grey);
    if (!symbol) {
        return false;
    }
    // The offset is cleared because the rescaling itself moves the items onto the found code.
    offset = cv::Point(0, 0);
    // The decoded span from corner 0 to corner 3 against the template box width; corner order is
    // the decoder's.
    const double sx = static_cast<double>(symbol->corners[3].x - symbol->corners[0].x) /
                      static_cast<double>(front.pageCodeBox.width);
    applyPageCodeScale(front, sx, symbol->corners[0].x, pageCentre(grey.size()));
    return true;
}

void applyPageCodeScale(SideRecord& front, double sx, int foundX0, cv::Point centre) {
    // Only a factor between 0.5 and 0.99 is believed; a code that measures
    // larger or much smaller leaves the template as it is.
    if (sx > 0.99 || sx < 0.5) {
        sx = 1.0;
    }
    // A factor of 1, measured or forced above, leaves the record untouched.
    if (sx == 1.0) {
        return;
    }
    const int cx = centre.x;
    int dx = 0;
    // dx lines the scaled box's left edge up with the found corner 0. Example: sx 0.9, box x 1000,
    // centre 1500, found x 1070: floor(0.9 * -500) = -450, so dx = 1070 - 1050 = 20. At exactly
    // 0.5 or 0.99 the factor applies with dx 0.
    if (sx > 0.5 && sx < 0.99) {
        dx = static_cast<int>(foundX0 - (std::floor(sx * (front.pageCodeBox.x - cx)) + cx));
    }

    // This step changes only x positions and widths; heights, y and the admission grid stay as
    // they are.
    if (hasScalableAbsentMarks(front)) {
        for (MarkBlock& mark : front.absentMarks) {
            mark.width = flooredSize(sx, mark.width);
            for (cv::Point& corner : mark.corners) {
                corner.x = flooredMap(sx, corner.x, cx, dx);
            }
        }
    }
    for (ItemRecord& item : front.items) {
        item.box.width = truncatedSize(sx, item.box.width);
        item.box.x = truncatedMap(sx, item.box.x, cx, dx);
        item.marks.width = truncatedSize(sx, item.marks.width);
        for (cv::Point& corner : item.marks.corners) {
            corner.x = truncatedMap(sx, corner.x, cx, dx);
        }
    }
}

bool scaleByAdmissionFrame(SideRecord& front, const cv::Mat& grey) {
    const cv::Rect box = front.grid.box;
    // A zero width would divide by zero below.
    if (box.height < kMinMeasuredHeight || box.width <= 0) {
        return false;
    }
    const cv::Rect region = regionAround(box, 100, 50, grey.size());
    if (region.empty()) {
        return false;
    }
    const cv::Mat roi = grey(region);
    const int threshold = static_cast<int>(imaging::meanOf(roi) - 60.0);
    const auto frame = largestOuterContourBox(closedFrameMask(roi, threshold));
    // No contour gives size 0, which fails the factor check.
    const cv::Size found = frame ? frame->size() : cv::Size(0, 0);
    const double sx = static_cast<double>(found.width) / box.width;
    const double sy = static_cast<double>(found.height) / box.height;
    // Example: a block 800 wide whose closed frame spans 760 gives 0.95 and passes; 900 gives
    // 1.125 and fails.
    const auto believable = [](double f) { return f != 0.0 && f >= 0.7 && f <= 1.1; };
    if (!believable(sx) || !believable(sy)) {
        return false;
    }
    applyFrameScale(front, sx, sy, pageCentre(grey.size()));
    return true;
}

// No shift here: points only scale about the centre, absent marks and grid floored, items
// truncated. Example: sy 0.95, centre y 2000, corner y 1000: floor(0.95 * -1000) = -950, so y
// 1050.
void applyFrameScale(SideRecord& front, double sx, double sy, cv::Point centre) {
    const int cx = centre.x;
    const int cy = centre.y;
    if (hasScalableAbsentMarks(front)) {
        for (MarkBlock& mark : front.absentMarks) {
            mark.width = flooredSize(sx, mark.width);
            mark.height = flooredSize(sy, mark.height);
            for (cv::Point& corner : mark.corners) {
                corner.x = flooredMap(sx, corner.x, cx, 0);
                corner.y = flooredMap(sy, corner.y, cy, 0);
            }
        }
    }

    AdmissionGrid& grid = front.grid;
    grid.box.height = flooredSize(sy, grid.box.height);
    grid.box.width = flooredSize(sx, grid.box.width);
    grid.box.x = flooredMap(sx, grid.box.x, cx, 0);
    grid.box.y = flooredMap(sy, grid.box.y, cy, 0);
    grid.marks.height = flooredSize(sy, grid.marks.height);
    grid.marks.width = flooredSize(sx, grid.marks.width);
    for (cv::Point& corner : grid.marks.corners) {
        corner.x = flooredMap(sx, corner.x, cx, 0);
        corner.y = flooredMap(sy, corner.y, cy, 0);
    }

    for (ItemRecord& item : front.items) {
        item.box.width = truncatedSize(sx, item.box.width);
        item.box.height = truncatedSize(sy, item.box.height);
        item.box.x = truncatedMap(sx, item.box.x, cx, 0);
        item.box.y = truncatedMap(sy, item.box.y, cy, 0);
        item.marks.width = truncatedSize(sx, item.marks.width);
        item.marks.height = truncatedSize(sy, item.marks.height);
        for (cv::Point& corner : item.marks.corners) {
            corner.x = truncatedMap(sx, corner.x, cx, 0);
            corner.y = truncatedMap(sy, corner.y, cy, 0);
        }
    }
}

cv::Point findAdmissionBlockOffset(const cv::Mat& grey, const AdmissionGrid& grid) {
    const cv::Rect box = grid.box;
    const cv::Rect region = regionAround(box, 100, 50, grey.size());
    if (region.empty()) {
        return {0, 0};
    }
    const cv::Mat roi = grey(region);
    const double mean = imaging::meanOf(roi);
    // Brighter regions get a deeper threshold: mean 190 gives 130 and mean 230 also gives 130.
    const int threshold = static_cast<int>(mean < 200.0 ? mean - 60.0 : mean - 100.0);
    const auto frame = largestOuterContourBox(closedFrameMask(roi, threshold));
    // Without any contour the frame counts as found at the region's corner.
    const cv::Point topLeft = frame ? frame->tl() : cv::Point(0, 0);
    // Example: an unclipped region starts 100 up and left of the box; a frame at (112, 95) in it
    // gives offset (12, -5), no frame gives (-100, -100).
    return topLeft + region.tl() - box.tl();
}

// Only positions move; box and bubble sizes are kept.
void shiftAdmissionGrid(AdmissionGrid& grid, cv::Point offset) {
    for (cv::Point& corner : grid.marks.corners) {
        corner += offset;
    }
    grid.box.x += offset.x;
    grid.box.y += offset.y;
}

std::vector<AnchorMatch> locateAnchors(const SideRecord& side, const cv::Mat& grey) {
    std::vector<AnchorMatch> matches;
    const int w = side.anchorWidth;
    const int h = side.anchorHeight;
    const int imageWidth = grey.cols;
    const int imageHeight = grey.rows;
    // Scans near the designed width of 3078 pixels, but not at it, are darker.
    const int widthDifference = std::abs(imageWidth - 3078);
    // Example: a 3000-pixel scan differs by 78 and gets margin 70; 3078 or 3300 get 30.
    const int margin = (widthDifference > 15 && widthDifference < 120) ? 70 : 30;

    for (const cv::Point& anchor : side.anchorCorners) {
        const int x = anchor.x;
        const int y = anchor.y;
        cv::Rect window;
        // Top-left anchors reach 60 back and 150 across; top anchors right of 500 reach 120
        // further left; any other anchor reaches 120 further up. Example: a 30 by 30 anchor at
        // (100, 100) searches (40, 40, 180, 180).
        if (x < 300 && y < 300) {
            window = cv::Rect(x - 60, y - 60, w + 150, h + 150);
        } else if (x > 500 && y < 300) {
            window = cv::Rect(x - 120, y - 60, w + 180, h + 150);
        } else {
            window = cv::Rect(x - 60, y - 120, w + 150, h + 180);
        }
        window.x = std::max(window.x, 0);
        window.y = std::max(window.y, 0);
        // Overflow leaves a 10-pixel gap to the right or bottom edge; the intersection below then
        // trims any remaining excess.
        if (window.x + window.width > imageWidth) {
            window.width = imageWidth - window.x - 10;
        }
        if (window.y + window.height > imageHeight) {
            window.height = imageHeight - window.y - 10;
        }
        window &= cv::Rect(0, 0, imageWidth, imageHeight);
        if (window.empty()) {
            continue;
        }

        const cv::Mat roi = grey(window);
        int threshold = static_cast<int>(imaging::meanOf(roi) - margin);
        if (threshold < 0) {
            threshold = 10;
        }
        cv::Mat binary = inverseThreshold(roi, threshold);
        // Dilating by 3 then eroding by 5 removes strokes one or two pixels wide and shrinks blobs
        // by about a pixel each side.
        cv::dilate(binary, binary, squareKernel(3));
        cv::erode(binary, binary, squareKernel(5));
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);

        std::vector<cv::Rect> candidates;
        for (const auto& contour : contours) {
            // Outlines of 50 points or fewer are too short; the box must then be 16 to 49 wide, 16
            // to 34 high and roughly square.
            if (contour.size() <= 50) {
                continue;
            }
            const cv::Rect r = cv::boundingRect(contour);
            if (r.width > 15 && r.width < 50 && r.height > 15 && r.height < 35 &&
                std::abs(r.height - r.width) < 20) {
                candidates.push_back(r);
            }
        }
        // Zero or several candidates leave the anchor unmatched; matches keep the order of
        // anchorCorners.
        if (candidates.size() == 1) {
            const cv::Rect& c = candidates.front();
            matches.push_back({cv::Rect(x, y, w, h),
                               cv::Rect(c.x + window.x, c.y + window.y, c.width, c.height)});
        }
    }
    return matches;
}

std::optional<cv::Mat> anchorMapping(const std::vector<AnchorMatch>& matches) {
    // Exactly three pairs define the map; template and found top-left corners are paired in match
    // order.
    if (matches.size() != 3) {
        return std::nullopt;
    }
    cv::Point2f from[3];
    cv::Point2f to[3];
    for (int i = 0; i < 3; ++i) {
        from[i] = cv::Point2f(matches[i].templateBox.tl());
        to[i] = cv::Point2f(matches[i].found.tl());
    }
    return cv::getAffineTransform(from, to);
}

}  // namespace corvex
