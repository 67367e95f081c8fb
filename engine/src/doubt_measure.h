// The doubt of a reading: which items and admission columns the rules read
// from bubbles whose mean grey lies between the sheet's own clean marks and
// its blank bubbles. It measures the run's records and pages after the
// reading; it never changes the reading.
#pragma once

#include "recognize_pipeline.h"

#include <array>
#include <string>
#include <vector>

namespace corvex {

// Items of the template the run did not read (a back group not found) are
// doubtful too. Where a bubble's mean grey lies between the sheet's clean-mark level (0) and
// its blank-bubble level (1); a mark read at or above `paleMark` or a bubble
// left blank at or below `openBlank` makes its unit doubtful.
struct DoubtThresholds {
    double paleMark = 0.45;
    double openBlank = 0.8;
};

struct UnitDoubt {
    int key = 0;  // items: question number; columns: from 1
    double paleMark = -1.0;
    double openBlank = 2.0;
    bool doubtful = false;
};

struct DoubtReport {
    std::array<double, 2> markLevel{};  // front, back
    std::array<double, 2> blankLevel{};
    std::vector<UnitDoubt> items;
    std::vector<UnitDoubt> columns;
};

DoubtReport measureDoubt(const RecognitionRun& run, const DoubtThresholds& thresholds = {});

// {"doubt_Items":[3,17],"doubt_Columns":[2],"mark_Level":[front,back],
//  "blank_Level":[front,back],
//  "items":[[number,pale,open],...],"columns":[[column,pale,open],...]},
// allocated by cJSON (release with cJSON_free); null when out of memory.
char* printDoubt(const DoubtReport& report);

}  // namespace corvex
