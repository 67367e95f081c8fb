// Scoring of reading documents against the truth of generated sheets.
#pragma once

#include "documents.h"

#include <array>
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
    int status = 1;                        // d_Code; 1 when it is missing
    // Set from the doubt document beside the reading: whether it names any
    // item or admission column to look at.
    std::optional<bool> doubtful;
};

// Whether the doubt document (a recogniser's <sheet>.doubt.json) names any item
// or admission column. Throws std::runtime_error when the text is not one.
bool parseDoubt(const std::string& json);

// Whether a workstation would hold the sheet for an operator rather than
// upload it: the doubt names something, the recogniser reported a problem
// (d_Code other than 1), or a column of the admission number is unread ('?',
// or '*' in the engine's form).
bool heldForReview(const Reading& reading);

// Throws std::runtime_error when the text is not a reading document.
Reading parseReading(const std::string& json);

struct TagScore {
    int items = 0;
    int right = 0;
};

// What reaches the platform unseen and what an operator sees, on one side of
// the held/uploaded split.
struct ReviewShare {
    int sheets = 0;
    int cleanSheets = 0;  // every item clear, student present
    int erasedItems = 0;
    int erasedItemsMarked = 0;  // a residue read as a mark
    int lightItems = 0;
    int lightMissed = 0;  // a light item not read as intended
    int clearOptions = 0;
    int clearOptionsWrong = 0;
    int smudgedItems = 0;
    int smudgedWrong = 0;  // a smudged item not read as intended
};

struct ScoreReport {
    int sheets = 0;
    int sheetsRead = 0;
    int clearOptions = 0;
    int clearOptionsRight = 0;
    // Clear options of the sheets that were read, per side (0 front, 1 back):
    // what the reader gets right when it reads at all.
    std::array<int, 2> clearOptionsOfRead{};
    std::array<int, 2> clearOptionsOfReadRight{};
    std::map<MarkTag, TagScore> hard;  // every tag but Clear
    int erasedOptions = 0;
    int erasedFalseMarks = 0;
    int admissionExpected = 0;
    int admissionRight = 0;
    int absentChecked = 0;
    int absentRight = 0;
    std::vector<std::string> problems;  // unreadable documents and the like
    // Filled for sheets whose reading came with a doubt document.
    ReviewShare held;
    ReviewShare uploaded;
    int cleanHeldByDoubtAlone = 0;  // clean sheets the reader itself had no problem with
};

// Adds one sheet; `reading` is null when there was no reading for it.
void scoreSheet(const SheetTruth& truth, const Reading* reading, ScoreReport& report);

void printReport(const ScoreReport& report, std::ostream& out);

// Scores every sheet under `sheetsDir` (each sheet's truth: */truth.json or
// *.truth.json) with the reading `readingsDir`/<sheet>.json. Returns the report.
ScoreReport scoreDirectories(const std::string& sheetsDir, const std::string& readingsDir);

}  // namespace sheetgen
