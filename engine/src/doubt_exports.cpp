// The doubt export: the designed recognition with the doubt measured on the
// run it left, so the reading stays what RecognizePaper_Json returns.
#include "corvex_doubt.h"

#include <cjson/cJSON.h>

#include <cstring>
#include <string>

#include "doubt_measure.h"
#include "recognize_pipeline.h"

// Returns the reading JSON and sets *doubt to the doubt document; both are freed with cJSON_free.
// On any failure it returns null with *doubt null, so the caller never gets one without the other.
extern "C" CORVEX_DOUBT_API char* RecognizePaper_JsonDoubt(const char* front_path,
                                                           const char* back_path,
                                                           const char* template_text,
                                                           char** doubt) {
    if (doubt == nullptr) {
        return nullptr;
    }
    *doubt = nullptr;
    try {
        if (front_path == nullptr || back_path == nullptr) {
            return nullptr;
        }
        const corvex::TraceLog log = corvex::TraceLog::fromEnvironment();
        const corvex::RecognitionRun run =
            corvex::recognizeSheet(front_path, back_path, template_text, log);
        if (run.outcome != corvex::RecognitionOutcome::Read) {
            return nullptr;
        }
        const std::string document = corvex::measureDoubt(run);
        // An empty document means measureDoubt ran out of memory.
        if (document.empty()) {
            return nullptr;
        }
        // Handed out with the reading's allocator, as the header promises.
        char* measured = static_cast<char*>(cJSON_malloc(document.size() + 1));
        if (measured == nullptr) {
            return nullptr;
        }
        std::memcpy(measured, document.c_str(), document.size() + 1);
        // The doubt is copied out before the reading is printed; if printing fails, the copy is
        // freed so neither buffer leaks.
        char* reading = corvex::printReading(run.reading);
        if (reading == nullptr) {
            cJSON_free(measured);
            return nullptr;
        }
        *doubt = measured;
        return reading;
    } catch (...) {
        if (*doubt != nullptr) {
            cJSON_free(*doubt);
            *doubt = nullptr;
        }
        return nullptr;
    }
}
