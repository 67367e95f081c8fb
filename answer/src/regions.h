// Boxes on page images: clipping and means. Every box is clipped to its image
// before it reaches OpenCV; an empty one cannot be measured.
#pragma once

#include <opencv2/core.hpp>

namespace bubblis {

inline cv::Rect clipToImage(const cv::Rect& box, const cv::Size& size) {
    return box & cv::Rect(0, 0, size.width, size.height);
}

// The mean of `count` pixels summing to `sum`, computed as cv::mean does, so
// that means from integral images compare with thresholds exactly as direct ones.
inline double meanFromSum(double sum, double count) {
    return sum * (1.0 / count);
}

}  // namespace bubblis
