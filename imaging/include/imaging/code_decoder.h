// Decoding of printed codes (barcodes and two-dimensional codes) over ZBar.
#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <optional>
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

// A two-dimensional code's outline measured to a fraction of a pixel. The
// decoder's corners are whole pixels, which on a code 100 pixels wide leaves
// its angle uncertain by half a degree.
struct CodeOutline {
    // Corners in the decoder's order (0 and 3 along the top edge), where the
    // fitted edges meet; image coordinates of the grey image.
    std::array<cv::Point2d, 4> corners;
    // Unit direction of the top edge from corner 0 to corner 3, taken from
    // all four edges (the side edges turned a quarter).
    cv::Point2d topDirection;
};

// Fits each edge of a decoded two-dimensional code as a line through the
// grey-level crossings of its outermost modules on `grey` (the image the
// symbol's corners refer to, before thresholding). Nothing for linear codes
// or when the top and left edges cannot both be fitted.
std::optional<CodeOutline> refineCodeOutline(const cv::Mat& grey, const DecodedSymbol& symbol);

// Angle of the outline's top edge in degrees, with the designed factor.
double topEdgeAngle(const CodeOutline& outline);

}  // namespace imaging
