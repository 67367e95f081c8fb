// Reading of the sheet barcode and the upside-down correction that goes with
// it: the work behind DetectBarcode and DetectBarcode_R.
#pragma once

#include "imaging/code_decoder.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace corvex {

// Symbols with data of this many bytes or fewer (page codes) are passed over.
inline constexpr std::size_t kShortSymbolBytes = 11;
// At most this many data bytes reach the caller's buffer, then the zero.
inline constexpr std::size_t kBarcodeTextBytes = 50;

// The first symbol whose data is longer than kShortSymbolBytes, found on the
// whole page: grey, thresholded at int(mean - 100) with the binary rule, all
// symbologies enabled. Nothing when the page carries no such symbol.
std::optional<imaging::DecodedSymbol> findLongSymbol(const cv::Mat& page);

// True when the top-edge angle shows the code upside down (170 < |angle| < 190).
bool isUpsideDownAngle(double degrees);

// Copies at most kBarcodeTextBytes bytes of `data` and a terminating zero.
void copyBarcodeText(const std::string& data, char* out);

// Outcome of a barcode reading.
struct BarcodeReading {
    bool found = false;    // a long symbol was read
    std::string text;      // its data
    bool rotated = false;  // image files were turned and written back
    bool written = true;   // every file that had to be rewritten was
};

// One image: reads the sheet barcode; when the code's top edge lies upside
// down, turns the page by that angle about (width div 2, height div 2) and
// writes it back over `imagePath`. The file is untouched otherwise.
BarcodeReading readSheetBarcode(const std::string& imagePath);

// Front and back: reads the sheet barcode of the front; when the decoder
// reports the code upside down, turns both pages by 180 degrees about the front
// page's centre, each keeping its own size, and writes both back. An unreadable
// back image counts as no reading; no file is touched then.
BarcodeReading readSheetBarcodeTurningBoth(const std::string& frontPath,
                                           const std::string& backPath);

}  // namespace corvex
