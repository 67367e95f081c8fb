#include "imaging/json_util.h"

#include <climits>
#include <cstring>

namespace imaging {

namespace {

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (asciiLower(*a) != asciiLower(*b)) {
            return false;
        }
    }
    return *a == *b;
}

}  // namespace

const cJSON* findMember(const cJSON* object, const char* key) {
    if (object == nullptr || key == nullptr || !cJSON_IsObject(object)) {
        return nullptr;
    }
    for (const cJSON* member = object->child; member != nullptr; member = member->next) {
        if (member->string != nullptr && equalsIgnoringCase(member->string, key)) {
            return member;
        }
    }
    return nullptr;
}

int leadingInteger(const char* text, std::size_t length) {
    if (text == nullptr) {
        return 0;
    }
    std::size_t i = 0;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate as a negative number so INT_MIN is reachable, then saturate.
    long long value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value > -(static_cast<long long>(INT_MAX) + 2)) {
            value = value * 10 - (text[i] - '0');
        }
    }
    if (negative) {
        return value < INT_MIN ? INT_MIN : static_cast<int>(value);
    }
    return -value > INT_MAX ? INT_MAX : static_cast<int>(-value);
}

int leadingInteger(const char* text) {
    return text == nullptr ? 0 : leadingInteger(text, std::strlen(text));
}

std::string printJson(const cJSON* value) {
    if (value == nullptr) {
        return {};
    }
    char* printed = cJSON_Print(value);
    if (printed == nullptr) {
        return {};
    }
    std::string text(printed);
    cJSON_free(printed);
    return text;
}

int leadingDigitsOf(const cJSON* value) {
    return leadingInteger(printJson(value).c_str());
}

}  // namespace imaging
