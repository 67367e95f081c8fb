// The C exports: each validates its pointers, forwards to the C++ calls
// inside a try, and turns any failure into its failure value.
#include "lattor.h"

#include "nets_calls.h"

#include <cjson/cJSON.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

using lattor::NetsKind;

// A copy in the JSON allocator, which the caller releases with cJSON_free.
char* allocatedCopy(const std::string& text) {
    // One byte more than the text holds, for the terminating NUL. If the allocation fails the
    // result is null, which the exports pass on as their failure value.
    char* copy = static_cast<char*>(cJSON_malloc(text.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text.c_str(), text.size() + 1);
    }
    return copy;
}

// The function can be noexcept because every call that may throw runs inside the try. Only the
// path is checked; description is forwarded as given, and a null one is allowed by the description
// readers.
char* fragmentCall(NetsKind kind, const char* path, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   const char* description) noexcept {
    if (path == nullptr) {
        return nullptr;
    }
    try {
        const lattor::Selection selection{path, x1, y1, x2, y2};
        const std::optional<std::string> fragment = lattor::netsFragment(
            kind, selection, description, lattor::TraceFiles::fromEnvironment());
        // Both a fragment that is absent and an allocation that fails return null, so the caller
        // cannot tell the two apart.
        return fragment ? allocatedCopy(*fragment) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

extern "C" {

// The five fragment exports differ only in the NetsKind they pass. A non-null result belongs to
// the caller, who releases it with cJSON_free.
LATTOR_API char* get_Location_nets(const char* image_path, int32_t x1, int32_t y1, int32_t x2,
                                   int32_t y2, const char* description) {
    return fragmentCall(NetsKind::Location, image_path, x1, y1, x2, y2, description);
}

LATTOR_API char* get_ZKZ_nets(const char* image_path, int32_t x1, int32_t y1, int32_t x2,
                              int32_t y2, const char* description) {
    return fragmentCall(NetsKind::Admission, image_path, x1, y1, x2, y2, description);
}

LATTOR_API char* get_Sub_nets(const char* image_path, int32_t x1, int32_t y1, int32_t x2,
                              int32_t y2, const char* description) {
    return fragmentCall(NetsKind::Questions, image_path, x1, y1, x2, y2, description);
}

LATTOR_API char* Reget_Sub_nets(const char* image_path, int32_t x1, int32_t y1, int32_t x2,
                                int32_t y2, const char* description) {
    return fragmentCall(NetsKind::RegetQuestions, image_path, x1, y1, x2, y2, description);
}

LATTOR_API char* get_Subj_Optionals_nets(const char* image_path, int32_t x1, int32_t y1, int32_t x2,
                                         int32_t y2, const char* description) {
    return fragmentCall(NetsKind::Optionals, image_path, x1, y1, x2, y2, description);
}

LATTOR_API unsigned char get_2Dcode(const char* image_path, int32_t x1, int32_t y1, int32_t x2,
                                    int32_t y2, char* text, LattorCodeRecord* record) {
    // The result is 1 on success and 0 on any failure, including a null argument.
    if (image_path == nullptr || text == nullptr || record == nullptr) {
        return 0;
    }
    try {
        const auto code = lattor::codeInRegion({image_path, x1, y1, x2, y2});
        if (!code) {
            return 0;
        }
        // This copies the text together with its NUL. The caller's buffer must hold at least
        // code->text.size() + 1 bytes.
        std::memcpy(text, code->text.c_str(), code->text.size() + 1);
        record->x = code->box.x;
        record->y = code->box.y;
        record->width = code->box.width;
        record->height = code->box.height;
        // The angle is passed on in radians, unlike get_big_rect, which reports degrees.
        record->angle = code->angleRadians;
        return 1;
    } catch (...) {
        return 0;
    }
}

// x1 to y2 are in-out: they are read as the selection and then overwritten with the rectangle.
LATTOR_API unsigned char get_big_rect(const char* image_path, int32_t* x1, int32_t* y1, int32_t* x2,
                                      int32_t* y2, double* angle_degrees) {
    if (image_path == nullptr || x1 == nullptr || y1 == nullptr || x2 == nullptr || y2 == nullptr ||
        angle_degrees == nullptr) {
        return 0;
    }
    try {
        // The corners are read before anything is written. On failure the caller's pointers keep
        // the selection they held on entry.
        const auto rect = lattor::mainRectangle({image_path, *x1, *y1, *x2, *y2});
        if (!rect) {
            return 0;
        }
        *x1 = rect->left;
        *y1 = rect->top;
        *x2 = rect->right;
        *y2 = rect->bottom;
        *angle_degrees = rect->angleDegrees;
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
