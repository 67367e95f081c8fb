// The answer library's reading of a generated sheet against any template text.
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
    const std::string text = fuzz::textOf(data, size);
    std::vector<char> document(text.c_str(), text.c_str() + text.size() + 1);
    const fuzz::SheetFiles files = fuzz::writeSheetFiles();
    BubblisDoubleJson(files.front.c_str(), files.back.c_str(), document.data());
    return 0;
}
