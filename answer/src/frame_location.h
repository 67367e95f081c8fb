// Refinement of one bubble box to the printed frame around it.
#pragma once

#include <opencv2/core.hpp>

namespace bubblis {

// `box` is in the coordinates of the two regions (binary and grey, same size).
// When a printed frame is found the box is replaced by the frame, trimmed
// inward past its printed line, and true is returned; otherwise the box is left
// as it is. Boxes wider than 80 or taller than 56 pixels are not searched, nor boxes under two
// pixels a side.
bool locateFrame(const cv::Mat& binary, const cv::Mat& grey, cv::Rect& box);

}  // namespace bubblis
