// Decoding of printed codes (barcodes and two-dimensional codes) over ZBar.
#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <string>
#include <vector>

namespace imaging {

// Orientation of a symbol as the decoder reports it.
enum class CodeOrientation { Unknown = -1, Up = 0, Right = 1, Down = 2, Left = 3 };

struct DecodedSymbol {
    std::string data;      // raw data bytes
    std::string typeName;  // decoder's symbology name, e.g. "QR-Code", "CODE-128"
    // Corners in the code's own frame: 0 and 3 span the code's top edge from its
    // left to its right, 1 and 2 the bottom edge; image coordinates of the
    // decoded image. A code drawn upside down thus has corner 3 left of corner 0.
    std::array<cv::Point, 4> corners;
    CodeOrientation orientation = CodeOrientation::Unknown;
};

// Scans an 8-bit single-channel image (handed to the decoder as "Y800") with
// every symbology enabled; symbols in the decoder's order. A fresh scanner per
// call, so calls on several threads never share decoder state.
std::vector<DecodedSymbol> decodeSymbols(const cv::Mat& grey);

// Angle of the code's top edge, atan2(y3 - y0, x3 - x0) in degrees with the
// designed factor 57.29564553093965.
double topEdgeAngle(const DecodedSymbol& symbol);

}  // namespace imaging
