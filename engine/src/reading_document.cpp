#include "reading_document.h"

#include <cjson/cJSON.h>
#include <imaging/json_util.h>

#include <memory>

namespace corvex {

namespace {

using JsonPtr = std::unique_ptr<cJSON, imaging::JsonDeleter>;

// Builds the seven members in their designed order; null when memory runs out.
JsonPtr buildReading(const Reading& reading) {
    JsonPtr object(cJSON_CreateObject());
    if (!object) {
        return nullptr;
    }
    cJSON* o = object.get();
    const bool complete =
        cJSON_AddNumberToObject(o, "d_Code", 1) != nullptr &&
        cJSON_AddStringToObject(o, "d_Info", kReadingInfo) != nullptr &&
        cJSON_AddStringToObject(o, "d_Zkz", reading.zkz.c_str()) != nullptr &&
        cJSON_AddStringToObject(o, "d_Answer", reading.answer.c_str()) != nullptr &&
        cJSON_AddNumberToObject(o, "d_miss", reading.miss) != nullptr &&
        cJSON_AddNumberToObject(o, "d_breach", 0) != nullptr &&
        cJSON_AddNumberToObject(o, "d_Type", 1) != nullptr;
    return complete ? std::move(object) : nullptr;
}

void appendItems(std::string& out, const std::vector<ItemRecord>& items) {
    for (const ItemRecord& item : items) {
        if (!out.empty()) {
            out.push_back(',');
        }
        out.append(std::to_string(item.number)).push_back('.');
        out.append(item.text);
    }
}

}  // namespace

std::string formatAnswer(const std::vector<ItemRecord>& items) {
    std::string out;
    appendItems(out, items);
    return out;
}

std::string formatAnswer(const std::vector<ItemRecord>& front,
                         const std::vector<ItemRecord>& back) {
    std::string out;
    appendItems(out, front);
    appendItems(out, back);
    return out;
}

char* printReading(const Reading& reading) {
    const JsonPtr object = buildReading(reading);
    return object ? cJSON_PrintUnformatted(object.get()) : nullptr;
}

std::string printReadingIndented(const Reading& reading) {
    const JsonPtr object = buildReading(reading);
    return object ? imaging::printJson(object.get()) : std::string();
}

void logReading(const Reading& reading, const TraceLog* log) {
    if (log == nullptr || !log->enabled()) {
        return;
    }
    const std::string text = printReadingIndented(reading);
    if (!text.empty()) {
        log->appendReading(text + "\n");
    }
}

}  // namespace corvex
