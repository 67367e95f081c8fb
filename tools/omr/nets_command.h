// `omr nets`: one call of the template modelling library through its public
// C interface (lattor.h), the answer as JSON text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace omr {

// The region x1 <= x < x2, y1 <= y < y2 of a sample sheet.
struct NetsRegion {
    std::string imagePath;
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
};

// True for location, zkz, sub, reget, subj (fragments), code and frame.
bool isNetsKind(std::string_view kind);

// The fragment of a fragment kind; for code get_2Dcode's answer as
// {"text","x","y","width","height","angle"}, for frame get_big_rect's as
// {"left","top","right","bottom","angle"}. Nothing for an unknown kind or
// where the library answers null or 0. `description` may be null.
std::optional<std::string> netsCommand(std::string_view kind, const NetsRegion& region,
                                       const char* description);

}  // namespace omr
