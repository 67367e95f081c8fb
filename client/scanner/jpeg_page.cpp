#include "scanner/jpeg_page.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <string_view>
#include <vector>

namespace tallisk {

namespace {

constexpr int kQuality = 90;

// JFIF APP0 right after the start marker: FF D8 FF E0, length, "JFIF\0",
// version (2 bytes), density unit, X density, Y density (2 bytes each).
constexpr int kUnitOffset = 13;

void RecordDensity(std::vector<uchar>& jpeg, int dotsPerInch) {
    static const uchar kHeader[] = {0xFF, 0xD8, 0xFF, 0xE0};
    if (dotsPerInch <= 0 || dotsPerInch > 0xFFFF || jpeg.size() < kUnitOffset + 5 ||
        !std::equal(std::begin(kHeader), std::end(kHeader), jpeg.begin()) ||
        std::string_view(reinterpret_cast<const char*>(&jpeg[6]), 5) !=
            std::string_view("JFIF\0", 5)) {
        return;
    }
    jpeg[kUnitOffset] = 1;  // dots per inch
    for (int i : {kUnitOffset + 1, kUnitOffset + 3}) {
        jpeg[i] = uchar(dotsPerInch >> 8);
        jpeg[i + 1] = uchar(dotsPerInch & 0xFF);
    }
}

}  // namespace

QByteArray EncodeJpegPage(const cv::Mat& page, int dotsPerInch) {
    std::vector<uchar> jpeg;
    if (page.empty() || !cv::imencode(".jpg", page, jpeg, {cv::IMWRITE_JPEG_QUALITY, kQuality})) {
        return QByteArray();
    }
    RecordDensity(jpeg, dotsPerInch);
    return QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
}

}  // namespace tallisk
