// The answer library's reading with an image file of any bytes as the front page.
#include "bubblis.h"
#include "fuzz_support.h"

#include <cstdint>
#include <string>
#include <vector>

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
    const std::string& text = fuzz::generatedSheet().templateText;
    std::vector<char> document(text.c_str(), text.c_str() + text.size() + 1);
    BubblisDoubleJson(image.c_str(), files.back.c_str(), document.data());
    return 0;
}
