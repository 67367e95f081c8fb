#include "alignment.h"

#include <imaging/code_decoder.h>
#include <imaging/image_io.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>

namespace corvex {

namespace {

constexpr int kMinMeasuredHeight = 50;  // lower code or block boxes are not measured
constexpr double kMinRotatedDegrees = 0.3;
constexpr double kMaxRotatedDegrees = 3.0;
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
    cv::dilate(binary, binary, kernel);
    cv::erode(binary, binary, kernel);
    return binary;
}

// The first symbol decoded in the page code's region, corners in page
// coordinates.
std::optional<imaging::DecodedSymbol> decodePageCode(const cv::Rect& box, const cv::Mat& grey) {
    if (box.height < kMinMeasuredHeight) {
        return std::nullopt;
    }
    const cv::Rect region = pageCodeRegion(box, grey.size());
    if (region.empty()) {
        return std::nullopt;
    }
    const cv::Mat roi = grey(region);
    const int threshold = static_cast<int>(imaging::meanOf(roi) - 100.0);
    std::vector<imaging::DecodedSymbol> symbols =
        imaging::decodeSymbols(imaging::binaryThreshold(roi, threshold));
    if (symbols.empty()) {
        return std::nullopt;
    }
    imaging::DecodedSymbol symbol = std::move(symbols.front());
    for (cv::Point& corner : symbol.corners) {
        corner += region.tl();
    }
    return symbol;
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

int flooredSize(double factor, int size) {
    return static_cast<int>(std::floor(size * factor));
}

int truncatedSize(double factor, int size) {
    return static_cast<int>(size * factor);
}

}  // namespace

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
    return imaging::topEdgeAngle(*symbol);
}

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
    return 1;
}

cv::Point pageCentre(cv::Size image) {
    return {image.width / 2, image.height / 2};
}

bool scaleByPageCode(SideRecord& front, const cv::Mat& grey, cv::Point& offset) {
    const auto symbol = decodePageCode(front.pageCodeBox, grey);
    if (!symbol) {
        return false;
    }
    offset = cv::Point(0, 0);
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
    if (sx == 1.0) {
        return;
    }
    const int cx = centre.x;
    int dx = 0;
    if (sx > 0.5 && sx < 0.99) {
        dx = static_cast<int>(foundX0 - (std::floor(sx * (front.pageCodeBox.x - cx)) + cx));
    }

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
    const cv::Size found = frame ? frame->size() : cv::Size(0, 0);
    const double sx = static_cast<double>(found.width) / box.width;
    const double sy = static_cast<double>(found.height) / box.height;
    const auto believable = [](double f) { return f != 0.0 && f >= 0.7 && f <= 1.1; };
    if (!believable(sx) || !believable(sy)) {
        return false;
    }
    applyFrameScale(front, sx, sy, pageCentre(grey.size()));
    return true;
}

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
    const int threshold = static_cast<int>(mean < 200.0 ? mean - 60.0 : mean - 100.0);
    const auto frame = largestOuterContourBox(closedFrameMask(roi, threshold));
    // Without any contour the frame counts as found at the region's corner.
    const cv::Point topLeft = frame ? frame->tl() : cv::Point(0, 0);
    return topLeft + region.tl() - box.tl();
}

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
    const int margin = (widthDifference > 15 && widthDifference < 120) ? 70 : 30;

    for (const cv::Point& anchor : side.anchorCorners) {
        const int x = anchor.x;
        const int y = anchor.y;
        cv::Rect window;
        if (x < 300 && y < 300) {
            window = cv::Rect(x - 60, y - 60, w + 150, h + 150);
        } else if (x > 500 && y < 300) {
            window = cv::Rect(x - 120, y - 60, w + 180, h + 150);
        } else {
            window = cv::Rect(x - 60, y - 120, w + 150, h + 180);
        }
        window.x = std::max(window.x, 0);
        window.y = std::max(window.y, 0);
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
        cv::dilate(binary, binary, squareKernel(3));
        cv::erode(binary, binary, squareKernel(5));
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);

        std::vector<cv::Rect> candidates;
        for (const auto& contour : contours) {
            if (contour.size() <= 50) {
                continue;
            }
            const cv::Rect r = cv::boundingRect(contour);
            if (r.width > 15 && r.width < 50 && r.height > 15 && r.height < 35 &&
                std::abs(r.height - r.width) < 20) {
                candidates.push_back(r);
            }
        }
        if (candidates.size() == 1) {
            const cv::Rect& c = candidates.front();
            matches.push_back({cv::Rect(x, y, w, h),
                               cv::Rect(c.x + window.x, c.y + window.y, c.width, c.height)});
        }
    }
    return matches;
}

std::optional<cv::Mat> anchorMapping(const std::vector<AnchorMatch>& matches) {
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
