// Parsing of the template document into the front and back side records.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "side_record.h"
#include "trace_log.h"

namespace corvex {

enum class TemplateStatus {
    Ok,             // both sides filled from the template
    NotJson,        // not valid JSON: both sides stay without settings (not an error)
    TemplateError,  // a required key missing, a value of the wrong kind or out of range
};

struct TemplateResult {
    TemplateStatus status = TemplateStatus::Ok;
    std::string error;  // what is wrong, for TemplateError; both sides are empty then
    SideRecord front;   // s_Infos[0]
    SideRecord back;    // s_Infos[1], s_Infos[2], ... read one after the other
};

// Parses `text` (zero-terminated; null reads as not JSON) and writes each key
// to the template log of `log` (may be null) as it is read. Never throws.
TemplateResult parseTemplate(const char* text, const TraceLog* log);

// The text grammars of the template. Integers follow the leading-digits rule;
// a missing or empty piece reads 0.

// "x,y&w,h": split at the first comma, then at the first '&' after it, then at
// the first comma after that.
cv::Rect parseRectangle(std::string_view text);

// "x,y": split at the first comma.
cv::Point parsePoint(std::string_view text);

// A list split at every semicolon; a text without any semicolon has no entries.
std::vector<std::string_view> splitList(std::string_view text);

std::vector<cv::Rect> parseRectangleList(std::string_view text);
std::vector<cv::Point> parsePointList(std::string_view text);

// "label:x,y;label:x,y;...": the point after the first colon of each entry
// (the whole entry when it has no colon).
std::vector<cv::Point> parseOptionList(std::string_view text);

}  // namespace corvex
