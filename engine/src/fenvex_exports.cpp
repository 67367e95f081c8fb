// The older build's own entry points.
#include "fenvex.h"

#include <imaging/image_io.h>

#include "barcode_reading.h"
#include "fenvex_paper.h"

extern "C" {

FENVEX_API int RecognizePaper(const char* image_path, FenvexPaper paper, FenvexPaper* result) {
    try {
        return corvex::recognizeFenvexPaperInto(image_path, paper, result);
    } catch (...) {
        return 0;
    }
}

FENVEX_API unsigned char DetectBarcode(const char* image_path, char* out_text) {
    if (!image_path || !out_text) {
        return 0;
    }
    try {
        // Reading only: the older build never turns or rewrites the file.
        const auto symbol = corvex::findLongSymbol(imaging::loadGrey(image_path));
        if (!symbol) {
            return 0;
        }
        corvex::copyBarcodeText(symbol->data, out_text);
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
