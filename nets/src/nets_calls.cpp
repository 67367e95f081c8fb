#include "nets_calls.h"

#include "description.h"
#include "fragments.h"
#include "grid_detection.h"
#include "imaging/image_io.h"
#include "question_blocks.h"
#include "region.h"

#include <cjson/cJSON.h>

#include <memory>

namespace lattor {

namespace {

struct Prepared {
    cv::Mat grey;  // the whole sheet
    cv::Rect region;
    cv::Mat regionGrey() const { return grey(region); }
};

// The grid exports decode the sheet in colour as printed; the code and frame
// exports decode it straight to grey.
enum class Decode { Colour, Grey };

std::optional<Prepared> prepare(const Selection& selection, Decode decode = Decode::Colour) {
    Prepared prepared;
    prepared.grey = decode == Decode::Colour ? loadSheetGrey(selection.imagePath)
                                             : imaging::loadGrey(selection.imagePath);
    if (prepared.grey.empty()) {
        return std::nullopt;
    }
    const auto region =
        regionInside(prepared.grey.size(), selection.x1, selection.y1, selection.x2, selection.y2);
    if (!region) {
        return std::nullopt;
    }
    prepared.region = *region;
    return prepared;
}

bool tooSmall(const cv::Rect& region) {
    return region.width < 10 || region.height < 10;
}

std::string text(const char* description) {
    return description ? std::string(description) : std::string();
}

std::string valueLine(const char* key, int value) {
    return std::string(key) + ": " + std::to_string(value);
}

std::optional<std::string> locationFragment(const Selection& selection, const char* description,
                                            const TraceFiles& trace) {
    trace.appendLine(trace::kLocationInput, text(description));
    const auto prepared = prepare(selection);
    if (!prepared || tooSmall(prepared->region)) {
        return std::nullopt;
    }
    std::optional<cv::Rect> anchor = findAnchor(prepared->regionGrey());
    if (anchor) {
        *anchor += prepared->region.tl();
    }
    std::string fragment = anchorFragment(anchor);
    trace.appendLine(trace::kLocationOutput, fragment);
    return fragment;
}

std::optional<std::string> admissionGridFragment(const Selection& selection,
                                                 const char* description, const TraceFiles& trace) {
    trace.appendLine(trace::kAdmissionInput, text(description));
    const AdmissionSettings settings = readAdmissionSettings(description);
    trace.appendLine(trace::kAdmissionValues, valueLine("zkz_P_Type", settings.pointType));
    trace.appendLine(trace::kAdmissionValues, valueLine("zkz_P_Style", settings.pointStyle));
    const auto prepared = prepare(selection);
    if (!prepared) {
        return std::nullopt;
    }
    const auto grid = detectAdmissionGrid(prepared->regionGrey(), prepared->region.tl());
    if (!grid) {
        return std::nullopt;
    }
    std::string fragment = admissionFragment(*grid, settings);
    trace.appendLine(trace::kAdmissionOutput, " " + fragment);
    return fragment;
}

void traceBlockSettings(const TraceFiles& trace, const char* file, const BlockSettings& settings,
                        bool optionals) {
    if (!trace.enabled()) {
        return;
    }
    trace.appendLine(
        file, valueLine(optionals ? "subj_Infos count" : "sub_Infos count", settings.elementCount));
    for (const BlockElement& e : settings.elements) {
        if (optionals) {
            trace.appendLine(file, valueLine("sub_P_Layout", e.layout));
            trace.appendLine(file, valueLine("subj_P_Inside", e.inside));
        } else {
            trace.appendLine(file, valueLine("sub_Index", e.index));
            trace.appendLine(file, valueLine("sub_P_Layout", e.layout));
        }
        trace.appendLine(file, valueLine("sub_P_Style", e.style));
    }
}

std::optional<std::string> blockFragment(NetsKind kind, const Selection& selection,
                                         const char* description, const TraceFiles& trace) {
    const bool optionals = kind == NetsKind::Optionals;
    if (kind == NetsKind::Questions) {
        trace.appendLine(trace::kQuestionInput, text(description));
    } else if (optionals) {
        trace.appendLine(trace::kOptionalInput, text(description));
    }
    const BlockSettings settings =
        optionals ? readOptionalSettings(description) : readQuestionSettings(description);
    traceBlockSettings(trace, optionals ? trace::kOptionalValues : trace::kQuestionValues, settings,
                       optionals);

    const auto prepared = prepare(selection);
    if (!prepared || (optionals && tooSmall(prepared->region))) {
        return std::nullopt;
    }
    const BlockKind blockKind = kind == NetsKind::Questions        ? BlockKind::Questions
                                : kind == NetsKind::RegetQuestions ? BlockKind::RegetQuestions
                                                                   : BlockKind::Optionals;
    BlockLayout layout;
    layout.layout = settings.chosen.layout;
    layout.style = settings.chosen.style;
    layout.inside = optionals ? settings.chosen.inside : 0;
    BlockItems found = detectBlockItems(prepared->regionGrey(), blockKind, layout);
    shiftItems(found.items, prepared->region.tl());

    std::string fragment = optionals ? optionalFragment(found.items, settings.chosen)
                                     : questionFragment(found.items, settings.chosen);
    trace.appendLine(optionals ? trace::kOptionalOutput : trace::kQuestionOutput, fragment);
    return fragment;
}

std::string printedObject(cJSON* object) {
    std::unique_ptr<cJSON, void (*)(cJSON*)> owner(object, cJSON_Delete);
    char* printed = cJSON_PrintUnformatted(object);
    std::string result = printed ? printed : "";
    cJSON_free(printed);
    return result;
}

std::optional<NetsKind> fragmentKindNamed(std::string_view kind) {
    if (kind == "location") {
        return NetsKind::Location;
    }
    if (kind == "zkz") {
        return NetsKind::Admission;
    }
    if (kind == "sub") {
        return NetsKind::Questions;
    }
    if (kind == "reget") {
        return NetsKind::RegetQuestions;
    }
    if (kind == "subj") {
        return NetsKind::Optionals;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> netsFragment(NetsKind kind, const Selection& selection,
                                        const char* description, const TraceFiles& trace) {
    switch (kind) {
        case NetsKind::Location:
            return locationFragment(selection, description, trace);
        case NetsKind::Admission:
            return admissionGridFragment(selection, description, trace);
        case NetsKind::Questions:
        case NetsKind::RegetQuestions:
        case NetsKind::Optionals:
            return blockFragment(kind, selection, description, trace);
    }
    return std::nullopt;
}

std::optional<CodeLocation> codeInRegion(const Selection& selection) {
    const auto prepared = prepare(selection, Decode::Grey);
    if (!prepared) {
        return std::nullopt;
    }
    return locateCode(prepared->grey, prepared->region);
}

std::optional<MainRectangle> mainRectangle(const Selection& selection) {
    const auto prepared = prepare(selection, Decode::Grey);
    if (!prepared) {
        return std::nullopt;
    }
    const MainRectangle rect = findMainRectangle(prepared->grey, prepared->region);
    // Without lines in both directions the extremes stay crossed: nothing was found.
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        return std::nullopt;
    }
    return rect;
}

bool isNetsCommandKind(std::string_view kind) {
    return fragmentKindNamed(kind).has_value() || kind == "code" || kind == "frame";
}

std::optional<std::string> netsCommand(std::string_view kind, const Selection& selection,
                                       const char* description) {
    if (const auto fragmentKind = fragmentKindNamed(kind)) {
        return netsFragment(*fragmentKind, selection, description, TraceFiles::fromEnvironment());
    }
    if (kind == "code") {
        const auto code = codeInRegion(selection);
        if (!code) {
            return std::nullopt;
        }
        cJSON* object = cJSON_CreateObject();
        cJSON_AddStringToObject(object, "text", code->text.c_str());
        cJSON_AddNumberToObject(object, "x", code->box.x);
        cJSON_AddNumberToObject(object, "y", code->box.y);
        cJSON_AddNumberToObject(object, "width", code->box.width);
        cJSON_AddNumberToObject(object, "height", code->box.height);
        cJSON_AddNumberToObject(object, "angle", code->angleRadians);
        return printedObject(object);
    }
    if (kind == "frame") {
        const auto rect = mainRectangle(selection);
        if (!rect) {
            return std::nullopt;
        }
        cJSON* object = cJSON_CreateObject();
        cJSON_AddNumberToObject(object, "left", rect->left);
        cJSON_AddNumberToObject(object, "top", rect->top);
        cJSON_AddNumberToObject(object, "right", rect->right);
        cJSON_AddNumberToObject(object, "bottom", rect->bottom);
        cJSON_AddNumberToObject(object, "angle", rect->angleDegrees);
        return printedObject(object);
    }
    return std::nullopt;
}

}  // namespace lattor
