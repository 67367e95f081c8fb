/*
 * Reads the sheet's long barcode from a page and, when the code lies upside down, turns the image
 * files in place. findLongSymbol thresholds the grey page and returns the first decoded symbol
 * with more than kShortSymbolBytes of data. Both readers start from that symbol and fill a
 * BarcodeReading. The one-page reader turns by the measured top-edge angle. The front/back reader
 * turns both files by 180 degrees about the front's centre when the decoder reports Down.
 */
#include "barcode_reading.h"

#include "imaging/image_io.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corvex {

namespace {

// Integer division comes first, so a 101x75 page gives (50, 37), not (50.5, 37.5).
cv::Point2f centreOf(const cv::Mat& image) {
    // Integer halves, as the designed centre (width div 2, height div 2).
    return cv::Point2f(static_cast<float>(image.cols / 2), static_cast<float>(image.rows / 2));
}

}  // namespace

std::optional<imaging::DecodedSymbol> findLongSymbol(const cv::Mat& page) {
    if (page.empty()) {
        return std::nullopt;
    }
    const cv::Mat grey = imaging::toGrey(page);
    // A mean of 180 gives a cut at 80; a mean below 100 gives a negative threshold, which is
    // passed on as is.
    const int threshold = static_cast<int>(imaging::meanOf(grey) - 100.0);
    const cv::Mat binary = imaging::binaryThreshold(grey, threshold);
    for (auto& symbol : imaging::decodeSymbols(binary)) {
        // The test is strictly longer, so a symbol of exactly 11 bytes is still passed over; the
        // first match in decoder order wins.
        if (symbol.data.size() > kShortSymbolBytes) {
            return std::move(symbol);
        }
    }
    return std::nullopt;
}

bool isUpsideDownAngle(double degrees) {
    const double magnitude = std::abs(degrees);
    // The interval is open, so 170 and 190 do not count; -180 counts through the absolute value.
    return magnitude > 170.0 && magnitude < 190.0;
}

void copyBarcodeText(const std::string& data, char* out) {
    // out must hold kBarcodeTextBytes + 1 bytes: a 60-byte code is cut to 50, with the zero at
    // index 50.
    const std::size_t length = std::min(data.size(), kBarcodeTextBytes);
    std::memcpy(out, data.data(), length);
    out[length] = '\0';
}

BarcodeReading readSheetBarcode(const std::string& imagePath) {
    BarcodeReading reading;
    // The reading needs grey only; colour is decoded just for a page that is
    // turned and written back as it was scanned.
    const auto symbol = findLongSymbol(imaging::loadGrey(imagePath));
    if (!symbol) {
        return reading;
    }
    reading.found = true;
    reading.text = symbol->data;
    const double angle = imaging::topEdgeAngle(*symbol);
    // Otherwise written keeps its default true and rotated stays false, since no file had to be
    // rewritten.
    if (isUpsideDownAngle(angle)) {
        const cv::Mat page = imaging::loadColour(imagePath);
        reading.written = !page.empty() &&
                          imaging::writeImageAtomically(
                              imagePath, imaging::rotateKeepingSize(page, centreOf(page), angle));
        // A page that fails to load or write leaves written and rotated false, while found stays
        // true.
        reading.rotated = reading.written;
    }
    return reading;
}

BarcodeReading readSheetBarcodeTurningBoth(const std::string& frontPath,
                                           const std::string& backPath) {
    BarcodeReading reading;
    const auto symbol = findLongSymbol(imaging::loadGrey(frontPath));
    if (!symbol) {
        return reading;
    }
    if (symbol->orientation != imaging::CodeOrientation::Down) {
        // Nothing to rewrite; the back only has to be an image.
        if (!imaging::isReadableImage(backPath)) {
            return reading;
        }
        reading.found = true;
        reading.text = symbol->data;
        return reading;
    }
    const cv::Mat front = imaging::loadColour(frontPath);
    const cv::Mat back = imaging::loadColour(backPath);
    if (front.empty() || back.empty()) {
        return reading;
    }
    reading.found = true;
    reading.text = symbol->data;
    const cv::Point2f centre = centreOf(front);
    const bool frontWritten =
        imaging::writeImageAtomically(frontPath, imaging::rotateKeepingSize(front, centre, 180.0));
    const bool backWritten =
        imaging::writeImageAtomically(backPath, imaging::rotateKeepingSize(back, centre, 180.0));
    reading.written = frontWritten && backWritten;
    reading.rotated = reading.written;
    return reading;
}

}  // namespace corvex
