// The template modelling library's page calls on an image file of any bytes,
// over the whole page: the code search and the sheet's frame, which is never
// an inverted box.
#include "fuzz_support.h"
#include "imaging/image_io.h"
#include "lattor.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InScratch inScratch;
    const std::string image = fuzz::writeScratch("input.img", data, size);
    const auto declared = imaging::declaredImageSize(image);
    const int32_t width = declared ? static_cast<int32_t>(declared->width & 0x7FFFFFFF) : 100;
    const int32_t height = declared ? static_cast<int32_t>(declared->height & 0x7FFFFFFF) : 100;
    // A code holds at most a few thousand bytes.
    char text[8192] = {};
    LattorCodeRecord record{};
    get_2Dcode(image.c_str(), 0, 0, width, height, text, &record);
    int32_t x1 = 0, y1 = 0, x2 = width, y2 = height;
    double angle = 0;
    if (get_big_rect(image.c_str(), &x1, &y1, &x2, &y2, &angle) == 1 && (x2 < x1 || y2 < y1)) {
        std::abort();
    }
    return 0;
}
