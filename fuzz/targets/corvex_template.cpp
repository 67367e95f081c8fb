// The engine's template reader, then a whole recognition of a generated sheet
// against the template.
#include "corvex.h"
#include "fuzz_support.h"
#include "template_document.h"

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
    const std::string text = fuzz::textOf(data, size);
    const corvex::TemplateResult parsed = corvex::parseTemplate(text.c_str(), nullptr);
    if (parsed.status != corvex::TemplateStatus::Ok) {
        return 0;
    }
    const fuzz::SheetFiles files = fuzz::writeSheetFiles();
    char* reading = RecognizePaper_Json(files.front.c_str(), files.back.c_str(), text.c_str());
    cJSON_free(reading);
    return 0;
}
