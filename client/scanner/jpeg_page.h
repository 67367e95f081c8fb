// A scanned page as the bytes of a JPEG file.
#pragma once

#include <QByteArray>

#include <opencv2/core.hpp>

namespace tallisk {

// Encodes a grey or BGR page. `dotsPerInch` > 0 is recorded in the file's
// JFIF header, so later readers know the page's scale. Empty when the image
// cannot be encoded.
QByteArray EncodeJpegPage(const cv::Mat& page, int dotsPerInch);

}  // namespace tallisk
