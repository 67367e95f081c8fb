// The doubt export: the designed recognition with the doubt measured on the
// run it left, so the reading stays what RecognizePaper_Json returns.
#include "corvex_doubt.h"

#include <cjson/cJSON.h>

#include "doubt_measure.h"
#include "recognize_pipeline.h"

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
        char* measured = corvex::printDoubt(corvex::measureDoubt(run));
        if (measured == nullptr) {
            return nullptr;
        }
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
