// The template modelling library's fragment calls on the generated sheet's
// front page. The input's first line names the region "x1 y1 x2 y2" (the
// page's top-left corner when it does not read as four integers: a search
// of the whole page takes seconds); the rest is the template maker's
// description, given to every fragment call.
#include "fuzz_support.h"
#include "lattor.h"

#include <cjson/cJSON.h>

#include <cstdint>
#include <cstdio>
#include <string>

// The sheet is generated before the first input, so that no input's time or
// memory includes it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::writeSheetFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InScratch inScratch;
    const std::string input = fuzz::textOf(data, size);
    const std::size_t newline = input.find('\n');
    const std::string firstLine = input.substr(0, newline);
    const std::string description =
        newline == std::string::npos ? std::string() : input.substr(newline + 1);
    int x1 = 0, y1 = 0, x2 = 400, y2 = 400;
    if (std::sscanf(firstLine.c_str(), "%d %d %d %d", &x1, &y1, &x2, &y2) != 4) {
        x1 = 0, y1 = 0, x2 = 400, y2 = 400;
    }
    const std::string page = fuzz::writeSheetFiles().front;
    using Fragment = char* (*)(const char*, int32_t, int32_t, int32_t, int32_t, const char*);
    for (Fragment call :
         {get_Location_nets, get_ZKZ_nets, get_Sub_nets, Reget_Sub_nets, get_Subj_Optionals_nets}) {
        cJSON_free(call(page.c_str(), x1, y1, x2, y2, description.c_str()));
    }
    return 0;
}
