// The library's calls in C++: load the sample sheet, cut the region, run the
// detection and build the fragment. The exports forward here, and so can a
// command-line tool.
#pragma once

#include "code_location.h"
#include "trace_files.h"

#include <optional>
#include <string>
#include <string_view>

namespace lattor {

enum class NetsKind { Location, Admission, Questions, RegetQuestions, Optionals };

struct Selection {
    std::string imagePath;
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
};

// The fragment of one grid export; nothing where the export answers null
// (image not loaded, region not inside it, and the kind's own failures).
// `description` may be null.
std::optional<std::string> netsFragment(NetsKind kind, const Selection& selection,
                                        const char* description, const TraceFiles& trace);

// get_2Dcode's work; nothing when the image cannot be loaded or the region
// is not inside it.
std::optional<CodeLocation> codeInRegion(const Selection& selection);

// get_big_rect's work; nothing when the image cannot be loaded, the region
// is not inside it or no frame is found (no code and too few lines).
std::optional<MainRectangle> mainRectangle(const Selection& selection);

// For `omr nets KIND IMAGE x1 y1 x2 y2 [DESCRIPTION]`: KIND is one of
// location, zkz, sub, reget, subj (a fragment), code (get_2Dcode as
// {"text":...,"x":...,"y":...,"width":...,"height":...,"angle":...}) or frame
// (get_big_rect as {"left":...,"top":...,"right":...,"bottom":...,"angle":...}).
// Nothing for an unknown kind or where the export fails.
std::optional<std::string> netsCommand(std::string_view kind, const Selection& selection,
                                       const char* description);

// True for the kinds netsCommand knows.
bool isNetsCommandKind(std::string_view kind);

}  // namespace lattor
