// Reading of the template document into the side records of a work record.
#pragma once

#include "work_record.h"

#include <string_view>

namespace bubblis {

// Four integers of one list entry: the first piece gives x and y, the second
// (in a box) width and height.
struct ListEntry {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// Splits a list text at every semicolon (a text without one is a list of one)
// and each entry at every '&' into pieces of exactly two comma-separated
// integers. Fills at most `capacity` entries; a piece that does not split into
// two parts ends the filling, leaving that entry and the rest zero. With
// `optionLabels` each entry's text up to its first colon is dropped. Returns the
// number of entries in the text, however many were filled.
int readListText(std::string_view text, bool optionLabels, ListEntry* out, int capacity);

enum class TemplateResult {
    Read,
    NotJson,       // not valid JSON
    TooManySides,  // s_Infos with more than two elements
    OverCapacity,  // a list or text longer than its table in the side record
};

// Fills both side records of `record` from the template text. Only a result of
// Read leaves the record usable.
TemplateResult readTemplate(const char* text, WorkRecord& record);

}  // namespace bubblis
