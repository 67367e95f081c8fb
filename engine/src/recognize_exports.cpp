// The engine's main recognition entry.
#include "corvex.h"

#include <cjson/cJSON.h>

#include "recognize_pipeline.h"

extern "C" CORVEX_API char* RecognizePaper_Json(const char* front_path, const char* back_path,
                                                const char* template_text) {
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
        return corvex::printReading(run.reading);
    } catch (...) {
        return nullptr;
    }
}
