/*
 * Runs one call of the template modelling library for a named kind and returns its answer as JSON
 * text. Five kinds map directly to library functions that already return a JSON fragment, which is
 * copied out and released with the JSON allocator. The code and frame kinds call functions that
 * fill plain out-parameters, and their values are packed into a new cJSON object and printed
 * without formatting. Every path answers nothing when the kind is unknown or the library answers
 * null or 0.
 */
#include "nets_command.h"

#include "lattor.h"

#include <cjson/cJSON.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace omr {

namespace {

using FragmentCall = char* (*)(const char*, int32_t, int32_t, int32_t, int32_t, const char*);

// Matches the five fragment kinds exactly and case-sensitively to library entry points that share
// one signature; any other string, including code and frame, gives null, so the caller falls
// through to its own branches.
FragmentCall fragmentCallOf(std::string_view kind) {
    if (kind == "location") {
        return &get_Location_nets;
    }
    if (kind == "zkz") {
        return &get_ZKZ_nets;
    }
    if (kind == "sub") {
        return &get_Sub_nets;
    }
    if (kind == "reget") {
        return &Reget_Sub_nets;
    }
    if (kind == "subj") {
        return &get_Subj_Optionals_nets;
    }
    return nullptr;
}

// The object's unformatted text; the object is released.
std::string printed(cJSON* object) {
    // Declared before the text so the printed string is released first and the object after it;
    // the object is released even when printing yields null, which gives an empty string.
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> owner(object, &cJSON_Delete);
    std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(object), &cJSON_free);
    return text ? std::string(text.get()) : std::string();
}

std::optional<std::string> codeOf(const NetsRegion& region) {
    // A two-dimensional code holds at most a few thousand bytes.
    std::vector<char> text(8192, '\0');
    LattorCodeRecord record{};
    // A zero answer means no code was read, and the text buffer is then ignored.
    if (get_2Dcode(region.imagePath.c_str(), region.x1, region.y1, region.x2, region.y2,
                   text.data(), &record) == 0) {
        return std::nullopt;
    }
    cJSON* object = cJSON_CreateObject();
    cJSON_AddStringToObject(object, "text", text.data());
    cJSON_AddNumberToObject(object, "x", record.x);
    cJSON_AddNumberToObject(object, "y", record.y);
    cJSON_AddNumberToObject(object, "width", record.width);
    cJSON_AddNumberToObject(object, "height", record.height);
    cJSON_AddNumberToObject(object, "angle", record.angle);
    return printed(object);
}

std::optional<std::string> frameOf(const NetsRegion& region) {
    int32_t left = region.x1;
    int32_t top = region.y1;
    int32_t right = region.x2;
    int32_t bottom = region.y2;
    double angle = 0;
    // The four corners go in as the region to search and come back, through the same variables, as
    // the rectangle the library found, together with its angle.
    if (get_big_rect(region.imagePath.c_str(), &left, &top, &right, &bottom, &angle) == 0) {
        return std::nullopt;
    }
    cJSON* object = cJSON_CreateObject();
    cJSON_AddNumberToObject(object, "left", left);
    cJSON_AddNumberToObject(object, "top", top);
    cJSON_AddNumberToObject(object, "right", right);
    cJSON_AddNumberToObject(object, "bottom", bottom);
    cJSON_AddNumberToObject(object, "angle", angle);
    return printed(object);
}

}  // namespace

bool isNetsKind(std::string_view kind) {
    return fragmentCallOf(kind) != nullptr || kind == "code" || kind == "frame";
}

std::optional<std::string> netsCommand(std::string_view kind, const NetsRegion& region,
                                       const char* description) {
    if (const FragmentCall call = fragmentCallOf(kind)) {
        // The library allocates the fragment with its JSON allocator.
        std::unique_ptr<char, decltype(&cJSON_free)> fragment(
            call(region.imagePath.c_str(), region.x1, region.y1, region.x2, region.y2, description),
            &cJSON_free);
        if (!fragment) {
            return std::nullopt;
        }
        return std::string(fragment.get());
    }
    if (kind == "code") {
        return codeOf(region);
    }
    if (kind == "frame") {
        return frameOf(region);
    }
    return std::nullopt;
}

}  // namespace omr
