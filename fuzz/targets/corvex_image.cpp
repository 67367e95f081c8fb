// The engine's entries on an image file of any bytes: the barcode readers and a
// recognition with the generated sheet's template, the image as the front page.
#include "corvex.h"
#include "fuzz_support.h"

#include <cjson/cJSON.h>

#include <cstdint>
#include <string>

// The sheet is generated before the first input, so that no input's time or
// memory includes it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::writeSheetFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InScratch inScratch;
    const fuzz::SheetFiles files = fuzz::writeSheetFiles();
    const std::string image = fuzz::writeScratch("input.img", data, size);
    char code[51] = {};
    DetectBarcode(image.c_str(), code);
    fuzz::writeScratch("input.img", data, size);  // the call may turn the file
    DetectBarcode_R(image.c_str(), files.back.c_str(), code);
    fuzz::writeScratch("input.img", data, size);
    char* reading = RecognizePaper_Json(image.c_str(), files.back.c_str(),
                                        fuzz::generatedSheet().templateText.c_str());
    cJSON_free(reading);
    return 0;
}
