// Assembly and printing of the reading document.
#pragma once

#include <string>
#include <vector>

#include "side_record.h"
#include "trace_log.h"

namespace corvex {

// What one recognition call reports; the other members of the document are
// fixed (d_Code 1, d_Info "无", d_breach 0, d_Type 1).
struct Reading {
    std::string zkz;     // d_Zkz: the admission number, empty when not read
    std::string answer;  // d_Answer, see formatAnswer
    int miss = 0;        // d_miss: 1 when the front absent mark reads filled
};

// The text of d_Info: "无" in UTF-8.
inline constexpr const char* kReadingInfo = "\xE6\x97\xA0";

// "number.options" for each item in list order, joined by commas.
std::string formatAnswer(const std::vector<ItemRecord>& items);

// The front items and then the back items, as one d_Answer.
std::string formatAnswer(const std::vector<ItemRecord>& front, const std::vector<ItemRecord>& back);

// The document without white space, allocated with cJSON's allocator (the
// caller releases it with cJSON_free); null when memory runs out.
char* printReading(const Reading& reading);

// The document printed with indentation, as for the reading log; empty when
// memory runs out.
std::string printReadingIndented(const Reading& reading);

// Appends the indented document and a line break to the reading log (`log`
// may be null).
void logReading(const Reading& reading, const TraceLog* log);

}  // namespace corvex
