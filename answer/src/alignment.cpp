#include "alignment.h"

#include "regions.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>

namespace bubblis {

namespace {

constexpr int kSearchRadius = 128;

// Counts of white pixels (grey above the threshold) over a window of the page,
// so each probe box costs four look-ups instead of a pass over its pixels.
class WhiteCounts {
  public:
    WhiteCounts(const cv::Mat& grey, int threshold, const cv::Rect& window) : window_(window) {
        cv::Mat white;
        cv::compare(grey(window), threshold, white, cv::CMP_GT);
        white /= 255;
        cv::integral(white, sums_, CV_32S);
    }

    // Mean of the binary image (0 or 255) over `box`, given in page coordinates
    // and lying inside the window.
    double binaryMean(const cv::Rect& box) const {
        const int x0 = box.x - window_.x;
        const int y0 = box.y - window_.y;
        const int x1 = x0 + box.width;
        const int y1 = y0 + box.height;
        const int count = sums_.at<int>(y1, x1) - sums_.at<int>(y0, x1) - sums_.at<int>(y1, x0) +
                          sums_.at<int>(y0, x0);
        return meanFromSum(255.0 * count, static_cast<double>(box.area()));
    }

  private:
    cv::Rect window_;
    cv::Mat sums_;
};

struct ProbeBoxes {
    cv::Rect probe;
    cv::Rect side;
    cv::Rect end;
};

ProbeBoxes boxesFor(AnchorMode mode, int cx, int cy, int a, int b) {
    switch (mode) {
        case AnchorMode::TopLeft:
            return {{cx, cy, a, b}, {cx - 6, cy, 7, b + 1}, {cx, cy - 4, a + 1, 5}};
        case AnchorMode::BottomLeft:
            return {{cx, cy - b, a, b}, {cx - 6, cy - b, 7, b + 1}, {cx, cy, a + 1, 5}};
        case AnchorMode::BottomRight:
            return {{cx - a, cy - b, a, b}, {cx, cy - b, 7, b + 1}, {cx - a, cy, a + 1, 5}};
        case AnchorMode::TopRight:
            return {{cx - a, cy, a, b}, {cx, cy, 7, b + 1}, {cx - a, cy - 4, a + 1, 5}};
    }
    return {};
}

bool inside(const cv::Rect& box, const cv::Size& image) {
    return box.x >= 0 && box.y >= 0 && box.width > 0 && box.height > 0 &&
           box.x + box.width <= image.width && box.y + box.height <= image.height;
}

// The box 2 pixels into the found mark with sides 3/4 of the anchor's.
cv::Rect verificationBox(AnchorMode mode, int fx, int fy, int width, int height) {
    const int spanX = 3 * width / 4;
    const int spanY = 3 * height / 4;
    int x1 = 0;
    int x2 = 0;
    int y1 = 0;
    int y2 = 0;
    const bool left = mode == AnchorMode::TopLeft || mode == AnchorMode::BottomLeft;
    const bool top = mode == AnchorMode::TopLeft || mode == AnchorMode::TopRight;
    if (left) {
        x1 = fx + 2;
        x2 = x1 + spanX;
    } else {
        x2 = fx - 2;
        x1 = x2 - spanX;
    }
    if (top) {
        y1 = fy + 2;
        y2 = y1 + spanY;
    } else {
        y2 = fy - 2;
        y1 = y2 - spanY;
    }
    if (x2 <= x1 || y2 <= y1) {
        return {};
    }
    return {x1, y1, x2 - x1 + 1, y2 - y1 + 1};
}

}  // namespace

AnchorPlacement placeAnchor(const Anchor& anchor, const cv::Size& image) {
    const int halfC = image.width / 2;
    const int halfR = image.height / 2;
    const bool leftHalf = anchor.x + anchor.w < halfC;
    const bool topHalf = anchor.y + anchor.h < halfR;
    if (leftHalf && topHalf) {
        return {{anchor.x, anchor.y + anchor.h}, AnchorMode::BottomLeft};
    }
    if (leftHalf) {
        return {{anchor.x, anchor.y}, AnchorMode::TopLeft};
    }
    if (topHalf) {
        return {{anchor.x + anchor.w, anchor.y + anchor.h}, AnchorMode::BottomRight};
    }
    return {{anchor.x + anchor.w, anchor.y}, AnchorMode::TopRight};
}

AnchorSearchResult searchAnchor(const cv::Mat& grey, int threshold, cv::Point reference, int width,
                                int height, AnchorMode mode) {
    AnchorSearchResult result;
    const cv::Size size = grey.size();
    const int cx = reference.x;
    const int cy = reference.y;
    const int a = static_cast<int>(2.0 * width / 3.0 + 1.0);
    const int b = static_cast<int>(2.0 * height / 3.0 + 1.0);
    if (a <= 0 || b <= 0) {
        return result;
    }
    // Every box the scan can place lies within this window.
    const cv::Rect window =
        clipToImage(cv::Rect(cx - kSearchRadius - a - 8, cy - kSearchRadius - b - 8,
                             2 * (kSearchRadius + a + 8) + 1, 2 * (kSearchRadius + b + 8) + 1),
                    size);
    if (window.empty()) {
        return result;
    }
    const WhiteCounts counts(grey, threshold, window);
    const bool fullHeightBelow = mode == AnchorMode::TopLeft || mode == AnchorMode::TopRight;

    double bestContrast = -65535.0;
    int step = 3;
    for (int dx = -kSearchRadius; dx <= kSearchRadius; dx += step) {
        for (int dy = -kSearchRadius; dy <= kSearchRadius; dy += step) {
            const ProbeBoxes boxes = boxesFor(mode, cx + dx, cy + dy, a, b);
            if (!inside(boxes.probe, size) || !inside(boxes.side, size) ||
                !inside(boxes.end, size) || (fullHeightBelow && cy + dy + height >= size.height)) {
                continue;
            }
            const double m1 = counts.binaryMean(boxes.probe);
            if (m1 > 192.0) {
                step = 3;
                continue;
            }
            const double m2 = counts.binaryMean(boxes.side);
            if (m2 - m1 < 58.0 || m2 <= 172.0) {
                step = 2;
                continue;
            }
            step = 1;
            const double m3 = counts.binaryMean(boxes.end);
            if (m3 - m1 >= 58.0 && m3 > 172.0) {
                const double contrast = (m2 + m3) / 2.0 - 2.0 * m1;
                if (contrast > bestContrast) {
                    bestContrast = contrast;
                    result.darkness = m1;
                    result.offset = {dx, dy};
                }
            }
        }
    }
    if (result.darkness > 192.0) {
        return result;
    }

    const cv::Rect box =
        verificationBox(mode, cx + result.offset.x, cy + result.offset.y, width, height);
    if (box.empty() || !inside(box, size)) {
        return result;
    }
    cv::Mat white;
    cv::compare(grey(box), threshold, white, cv::CMP_GT);
    if (meanFromSum(static_cast<double>(cv::countNonZero(white)) * 255.0, box.area()) > 192.0) {
        return result;
    }
    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(grey(box), mean, deviation);
    result.score = deviation[0];
    return result;
}

AlignmentOutcome findAnchors(const SideRecord& side, const cv::Mat& grey, int threshold) {
    AlignmentOutcome outcome;
    const int count = std::min(side.anchorCount, kMaxAnchors);
    std::array<AnchorSearchResult, kMaxAnchors> results{};
    std::array<AnchorPlacement, kMaxAnchors> placements{};
    for (int i = 0; i < count; ++i) {
        const Anchor& anchor = side.anchors[i];
        placements[i] = placeAnchor(anchor, grey.size());
        if (anchor.w <= 0 || anchor.h <= 0) {
            continue;  // never found: keeps score 255 and darkness 65535
        }
        const cv::Point corner(static_cast<int>(placements[i].reference.x),
                               static_cast<int>(placements[i].reference.y));
        results[i] = searchAnchor(grey, threshold, corner, anchor.w, anchor.h, placements[i].mode);
    }

    double scoreSum = 0.0;
    int scored = 0;
    for (int i = 0; i < count; ++i) {
        if (results[i].score >= 0.0 && results[i].score < 255.0) {
            scoreSum += results[i].score;
            ++scored;
        }
    }
    const double typical = scored > 0 ? scoreSum / scored : 0.0;
    double bSum = 0.0;
    double dSum = 0.0;
    int agreeing = 0;
    for (int i = 0; i < count; ++i) {
        if (results[i].darkness < 255.0 && results[i].score < 1.3 * typical) {
            bSum += results[i].score;
            dSum += results[i].darkness;
            ++agreeing;
        }
    }
    const double meanScore = agreeing > 0 ? bSum / agreeing : 0.0;
    const double meanDarkness = agreeing > 0 ? dSum / agreeing : 0.0;

    outcome.allFound = true;
    for (int i = 0; i < count; ++i) {
        const bool found =
            results[i].darkness < meanDarkness + 68.0 && results[i].score < meanScore + 48.0;
        if (!found) {
            outcome.allFound = false;
            continue;
        }
        const cv::Point2d reference(static_cast<int>(placements[i].reference.x),
                                    static_cast<int>(placements[i].reference.y));
        outcome.reference.push_back(reference);
        outcome.found.push_back(reference + cv::Point2d(results[i].offset));
    }
    return outcome;
}

void straighten(Page& page, const AlignmentOutcome& outcome) {
    if (outcome.found.size() < 3) {
        return;
    }
    const cv::Point2f from[3] = {outcome.found[0], outcome.found[1], outcome.found[2]};
    const cv::Point2f to[3] = {outcome.reference[0], outcome.reference[1], outcome.reference[2]};
    // cv::warpAffine treats area interpolation as bilinear, which the page's
    // tile-wise warp reproduces pixel for pixel.
    page.straighten(cv::Matx23d(cv::getAffineTransform(from, to)));
}

}  // namespace bubblis
