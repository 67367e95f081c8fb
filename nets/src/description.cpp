/*
 * Reads the template maker's description JSON into integer settings. Each reader parses the text
 * into a tree owned by a unique_ptr with imaging's deleter, looks up fixed member names, and turns
 * every member into an int through settingValue. The two block readers share readBlock, which
 * keeps one BlockElement per array entry and copies the last one into chosen. A null or unparsable
 * description gives an empty tree, and all settings then stay at their defaults of 0.
 */
#include "description.h"

#include <algorithm>

#include "imaging/json_util.h"

#include <memory>

namespace lattor {

namespace {

// 2^24 = 16,777,216 is the bound that settingValue clamps to.
constexpr int kSettingLimit = 1 << 24;

using JsonTree = std::unique_ptr<cJSON, imaging::JsonDeleter>;

JsonTree parse(const char* text) {
    // A null description gives an empty tree instead of being handed to the parser.
    return JsonTree(text ? cJSON_Parse(text) : nullptr);
}

int settingOf(const cJSON* object, const char* key) {
    return settingValue(imaging::findMember(object, key));
}

template <typename ReadElement>
BlockSettings readBlock(const char* description, const char* arrayKey, ReadElement read) {
    BlockSettings settings;
    const JsonTree tree = parse(description);
    const cJSON* array = imaging::findMember(tree.get(), arrayKey);
    // A missing member, or one that is an object or a number, leaves elementCount at 0 and chosen
    // at all zeros.
    if (!cJSON_IsArray(array)) {
        return settings;
    }
    for (const cJSON* element = array->child; element != nullptr; element = element->next) {
        settings.elements.push_back(read(element));
    }
    settings.elementCount = static_cast<int>(settings.elements.size());
    if (!settings.elements.empty()) {
        // The last element wins: with styles 1 then 2 in the array, chosen.style is 2.
        settings.chosen = settings.elements.back();
    }
    return settings;
}

}  // namespace

int settingValue(const cJSON* member) {
    if (member == nullptr) {
        return 0;
    }
    char* printed = cJSON_PrintUnformatted(member);
    if (printed == nullptr) {
        return 0;
    }
    // A quoted number prints with its opening quote before the digits.
    const char* digits = printed[0] == '"' ? printed + 1 : printed;
    const int value = imaging::leadingInteger(digits);
    // The printed text came from cJSON's allocator, so it goes back through cJSON_free once the
    // integer has been read from it.
    cJSON_free(printed);
    // Settings are small numbers; one far beyond any is held at a bound that
    // the arithmetic on it cannot overflow.
    return std::clamp(value, -kSettingLimit, kSettingLimit);
}

AdmissionSettings readAdmissionSettings(const char* description) {
    AdmissionSettings settings;
    const JsonTree tree = parse(description);
    const cJSON* info = imaging::findMember(tree.get(), "zkz_Info");
    settings.pointType = settingOf(info, "zkz_P_Type");
    settings.pointStyle = settingOf(info, "zkz_P_Style");
    return settings;
}

BlockSettings readQuestionSettings(const char* description) {
    return readBlock(description, "sub_Infos", [](const cJSON* element) {
        BlockElement e;
        e.index = settingOf(element, "sub_Index");
        e.layout = settingOf(element, "sub_P_Layout");
        e.style = settingOf(element, "sub_P_Style");
        return e;
    });
}

BlockSettings readOptionalSettings(const char* description) {
    return readBlock(description, "subj_Optionals", [](const cJSON* element) {
        BlockElement e;
        e.layout = settingOf(element, "subj_P_Layout");
        e.inside = settingOf(element, "subj_P_Inside");
        e.style = settingOf(element, "subj_P_Style");
        return e;
    });
}

}  // namespace lattor
