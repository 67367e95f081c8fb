// Drawing of printed codes for synthetic sheets and tests: QR codes through
// libqrencode and Code 128 barcodes through libzint, as 8-bit grey images with
// black modules on a white background.
#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace sheetgen {

// A QR code of `text` (byte mode, error correction level M, smallest version
// that fits), each module `moduleSize` pixels square, with a white quiet zone
// of `quietModules` modules on every side. Throws std::runtime_error when the
// text cannot be encoded or the sizes are not positive.
cv::Mat drawQrCode(const std::string& text, int moduleSize = 4, int quietModules = 4);

// A Code 128 barcode of `text` without human-readable text: bars `height`
// pixels high, the narrowest bar `moduleWidth` pixels wide, with a white quiet
// zone of `quietModules` modules left and right and `quietModules` pixels above
// and below. Throws std::runtime_error when the text cannot be encoded or the
// sizes are not positive.
cv::Mat drawCode128(const std::string& text, int height = 80, int moduleWidth = 2,
                    int quietModules = 10);

// Copies `code` into the grey or BGR `page` with its top-left corner at
// `topLeft`, turned by `degrees` about the code's own centre (positive turns
// counter-clockwise as displayed, as OpenCV's rotation matrix). Pixels that the
// turn brings in from outside the code are white. The turned code is clipped to
// the page.
void placeCode(cv::Mat& page, const cv::Mat& code, cv::Point topLeft, double degrees = 0.0);

}  // namespace sheetgen
