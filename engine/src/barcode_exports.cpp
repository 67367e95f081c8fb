// The engine's barcode entry points.
#include "corvex.h"

#include "barcode_reading.h"

extern "C" {

// Returns 1 only when a long symbol was read. Any exception from reading, turning or writing
// becomes 0, so no C++ exception crosses the C boundary.
CORVEX_API unsigned char DetectBarcode(const char* image_path, char* out_text) {
    if (!image_path || !out_text) {
        return 0;
    }
    try {
        const corvex::BarcodeReading reading = corvex::readSheetBarcode(image_path);
        if (!reading.found) {
            return 0;
        }
        corvex::copyBarcodeText(reading.text, out_text);
        return 1;
    } catch (...) {
        return 0;
    }
}

// Returns 1 whenever the front's code was read; reading.written is not consulted.
CORVEX_API unsigned char DetectBarcode_R(const char* front_path, const char* back_path,
                                         char* out_text) {
    if (!front_path || !back_path || !out_text) {
        return 0;
    }
    try {
        const corvex::BarcodeReading reading =
            corvex::readSheetBarcodeTurningBoth(front_path, back_path);
        if (!reading.found) {
            return 0;
        }
        corvex::copyBarcodeText(reading.text, out_text);
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
