// Scoring of reading documents against the truth of generated sheets.
#pragma once

#include "documents.h"

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace sheetgen {

// A reading document of either recogniser, reduced to what is scored.
struct Reading {
    // The engine's form ("1.0100,2.1001") keys answers by question number;
    // the answer library's ("0100;1001") lists them in template order.
    bool numbered = false;
    std::map<int, std::string> byNumber;
    std::vector<std::string> byPosition;
    std::optional<std::string> admission;  // absent when the document has no d_Zkz
    std::optional<bool> absent;            // absent when d_miss is missing or empty
};

// Throws std::runtime_error when the text is not a reading document.
Reading parseReading(const std::string& json);

struct TagScore {
    int items = 0;
    int right = 0;
};

struct ScoreReport {
    int sheets = 0;
    int sheetsRead = 0;
    int clearOptions = 0;
    int clearOptionsRight = 0;
    std::map<MarkTag, TagScore> hard;  // every tag but Clear
    int erasedOptions = 0;
    int erasedFalseMarks = 0;
    int admissionExpected = 0;
    int admissionRight = 0;
    int absentChecked = 0;
    int absentRight = 0;
    std::vector<std::string> problems;  // unreadable documents and the like
};

// Adds one sheet; `reading` is null when there was no reading for it.
void scoreSheet(const SheetTruth& truth, const Reading* reading, ScoreReport& report);

void printReport(const ScoreReport& report, std::ostream& out);

// Scores every sheet under `sheetsDir` (each sheet's truth: */truth.json or
// *.truth.json) with the reading `readingsDir`/<sheet>.json. Returns the report.
ScoreReport scoreDirectories(const std::string& sheetsDir, const std::string& readingsDir);

}  // namespace sheetgen
