// JSON helpers shared by the recognition libraries, over cJSON.
#pragma once

#include <cjson/cJSON.h>

#include <string>

namespace imaging {

// First member of `object` whose name equals `key` without regard to ASCII
// case; null when there is none or `object` is not an object.
const cJSON* findMember(const cJSON* object, const char* key);

// Integer by the leading-digits rule applied to the value printed as JSON text
// ("3.7" gives 3, "-2" gives -2, a JSON string prints with its quote and gives
// 0, null/absent give 0).
int leadingDigitsOf(const cJSON* value);

// Integer by the leading-digits rule on a plain text: optional sign, then
// decimal digits; anything else stops the reading. No digits give 0. Values
// beyond the int range saturate.
int leadingInteger(const char* text);

// As above, on the first `length` bytes of `text` (no terminator needed).
int leadingInteger(const char* text, std::size_t length);

// The value printed as JSON text (indented form), "" for null.
std::string printJson(const cJSON* value);

// RAII owner of a parsed cJSON tree.
struct JsonDeleter {
    void operator()(cJSON* p) const { cJSON_Delete(p); }
};

}  // namespace imaging
