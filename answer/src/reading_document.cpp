/*
 * Builds the reading as unformatted JSON with cJSON and copies it over the caller's template
 * buffer when it fits. Status, message, title score, admission text, absent and breach marks come
 * from side 0. The answers join every item of every side.
 */
#include "reading_document.h"

#include "imaging/json_util.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace bubblis {

namespace {

void addText(cJSON* object, const char* key, std::string_view text) {
    cJSON_AddItemToObject(object, key, cJSON_CreateString(std::string(text).c_str()));
}

// Item texts joined in side, group and item order, one ';' after each; items "A", "" and "BC" give
// "A;;BC" once the last ';' is dropped.
std::string answers(const WorkRecord& record) {
    std::string text;
    for (const SideRecord& side : record.sides) {
        for (int g = 0; g < side.groupCount; ++g) {
            const Group& group = side.groups[g];
            for (int i = 0; i < group.itemCount; ++i) {
                text.append(group.items[i].text.view());
                text.push_back(';');
            }
        }
    }
    // With no items at all, the text stays empty and nothing is popped.
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::optional<std::string> printReading(const WorkRecord& record) {
    const SideRecord& front = record.sides[0];
    std::unique_ptr<cJSON, imaging::JsonDeleter> reading(cJSON_CreateObject());
    if (!reading) {
        return std::nullopt;
    }
    cJSON* root = reading.get();
    cJSON_AddItemToObject(root, "d_Code", cJSON_CreateNumber(record.status));
    addText(root, "d_Info", record.message);

    std::string rate;
    // The rate stays "" unless the first title has an image; "%f" prints six decimals, so 0.875
    // becomes "0.875000".
    if (front.titleCount > 0 && front.titles[0].hasImage) {
        char printed[64];
        std::snprintf(printed, sizeof printed, "%f", static_cast<double>(front.titles[0].score));
        rate = printed;
    }
    addText(root, "d_SubjectMatchingRate", rate);

    const AdmissionBlock& admission = front.admission;
    // Types 1, 2 and 3 pick the grid or the code text; any other type leaves d_Zkz out of the
    // object.
    if (admission.type == 1) {
        addText(root, "d_Zkz", admission.gridText.view());
    } else if (admission.type == 2 || admission.type == 3) {
        addText(root, "d_Zkz", admission.codeText.view());
    }
    addText(root, "d_Answer", answers(record));
    addText(root, "d_miss", front.absent.text.view());
    addText(root, "d_breach", front.breach.text.view());
    cJSON_AddItemToObject(root, "d_Type", cJSON_CreateNumber(3));

    char* printed = cJSON_PrintUnformatted(root);
    if (printed == nullptr) {
        return std::nullopt;
    }
    std::string text(printed);
    // The printed text belongs to cJSON and is freed only after it has been copied into the
    // string.
    cJSON_free(printed);
    return text;
}

bool writeOverTemplate(const std::string& reading, char* buffer, std::size_t templateLength) {
    // templateLength counts the text without its zero, so a reading of exactly that length still
    // fits together with the zero copied by memcpy.
    if (reading.size() > templateLength) {
        return false;
    }
    std::memcpy(buffer, reading.c_str(), reading.size() + 1);
    return true;
}

}  // namespace bubblis
