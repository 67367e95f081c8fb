// Image loading, writing and the thresholding rules shared by the libraries.
#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace imaging {

// Decoded images; an empty Mat when the file is missing or cannot be decoded.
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
