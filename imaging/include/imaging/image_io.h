// Image loading, writing and the thresholding rules shared by the libraries.
#pragma once

#include <opencv2/core.hpp>

#include <optional>
#include <string>

namespace imaging {

// Images beyond this many pixels (far above an A3 page at 300 dpi) are not
// decoded: a small file may declare a huge page, and its decoding would take
// gigabytes.
constexpr long long kMaxImagePixels = 60'000'000;

// The width and height a PNG, JPEG, TIFF, BMP or PNM file declares in its
// header; nothing for another format or a header that cannot be read.
struct DeclaredSize {
    long long width = 0;
    long long height = 0;
};
std::optional<DeclaredSize> declaredImageSize(const std::string& path);

// Decoded images; an empty Mat when the file is missing or cannot be decoded,
// or when its header does not declare a size of at most kMaxImagePixels.
cv::Mat loadColour(const std::string& path);
cv::Mat loadGrey(const std::string& path);

// True when the file exists and its header names a format the decoder reads
// (the image itself is not decoded).
bool isReadableImage(const std::string& path);

// Encodes by the file's extension with the encoder's default settings; false
// on failure. Writes to a temporary file in the same folder and renames it over
// the target, so a crash never leaves a half-written scan behind.
bool writeImageAtomically(const std::string& path, const cv::Mat& image);

// Standard BGR weights; a single-channel image is returned as it is.
cv::Mat toGrey(const cv::Mat& image);

// The binary rule: 255 where the pixel is above `threshold`, else 0.
cv::Mat binaryThreshold(const cv::Mat& grey, int threshold);

// Mean brightness of a single-channel image.
double meanOf(const cv::Mat& grey);

// Rotates about `centre` by `degrees` (positive turns counter-clockwise, as
// OpenCV's rotation matrix), scale 1, bilinear, constant black border, same size.
cv::Mat rotateKeepingSize(const cv::Mat& image, cv::Point2f centre, double degrees);

}  // namespace imaging
