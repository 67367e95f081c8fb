// The doubt of a reading, shared by the recognition libraries: which items and
// admission columns an operator should look at, because the reader's decision
// on one of their options could as well have gone the other way. It measures
// each option against the same option blank on the same sheet (option_levels)
// and against the student's own marks on that sheet; it never changes a
// reading.
#pragma once

#include "imaging/option_levels.h"

#include <opencv2/core.hpp>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace imaging {

// One option as the reader placed it on its aligned page, and how it read it.
struct DoubtOption {
    cv::Rect box;
    int slot = 0;  // the option's letter (items) or digit row (columns)
    bool read = false;
};

// An item or an admission column of the sheet.
struct DoubtUnit {
    int side = 0;         // 0 front, 1 back
    int key = 0;          // the library's key for the item, or the column from 1
    bool column = false;  // an admission column
    // False when the reader could not read the unit: doubtful, with no measure.
    bool read = true;
    std::vector<DoubtOption> options;
};

struct OptionMeasure {
    bool measured = false;
    // Darkness beyond the blank print: 0 the blank option, 1 the student's
    // own full marks on this side.
    double level = 0.0;
    double coverage = 0.0;  // share of the inner box clearly darker than its blank print
    double depth = 0.0;     // how much light its covered pixels lose (0..1)
    double grey = 255.0;    // mean grey of the inner box
};

// What tells a deliberate mark from erased graphite or a stray, measured on
// sheetgen's realistic and hard stacks in black and coloured print: a residue
// keeps more than three quarters of the light of the print it lies on, and
// rarely darkens a fifth of the box; the palest deliberate fill darkens more
// than a quarter of it by more than that; a tick or a band is narrow but deep.
struct DoubtRules {
    // A mark read from an option whose covered pixels lose less light than
    // this, or that covers less of the box, may be erased graphite.
    double residueDepth = 0.235;
    double residueCoverage = 0.10;
    // Nor is a mark that is both this narrow and this shallow sure.
    double faintCoverage = 0.20;
    double faintDepth = 0.28;
    // A read mark this much paler than the darkest mark read in its item may
    // be the first answer, erased, read beside the second.
    double pairRatio = 0.45;
    // An option left blank looks like a mark the reader missed when it covers
    // this much of its box this deeply; or less of it, as a tick or a cross
    // does, in an item read blank, when it is also this dark on the level
    // scale (the bleed of a neighbour's fill or a printed frame a pixel off
    // covers as much but stays paler; beside an answer it is the erased first
    // one); or much of it, however shallow, as a light fill does.
    double missedCoverage = 0.15;
    double missedDepth = 0.25;
    double strokeCoverage = 0.10;
    double strokeLevel = 0.13;
    double broadCoverage = 0.25;
    double broadDepth = 0.20;
};

struct UnitDoubt {
    int side = 0;
    int key = 0;
    bool column = false;
    bool doubtful = false;
    // The palest option read as marked and the darkest left blank, on the old
    // scale of the documents (0 the student's marks, 1 the blank print); -1
    // and 2 when there is none.
    double paleMark = -1.0;
    double openBlank = 2.0;
    std::vector<OptionMeasure> options;
    std::vector<cv::Rect> boxes;  // as given, on the aligned page
    std::vector<bool> read;       // as the reader read each option
};

struct SheetDoubt {
    std::array<double, 2> markLevel{};   // mean grey of the student's full marks, per side
    std::array<double, 2> blankLevel{};  // mean grey of the blank options, per side
    std::vector<UnitDoubt> units;        // in the order given
};

// Measures the units of each side on that side's aligned grey page (the one
// the reader read); `inset` shrinks each box to its inside as the reader does.
// A page may be empty (a side the template does not use): its units have no
// measure and are doubtful only when not read.
SheetDoubt measureDoubt(const std::array<cv::Mat, 2>& pages, const std::vector<DoubtUnit>& units,
                        int inset, const DoubtRules& rules = {});

// Maps a box on a side's aligned page to the image file the reader leaves.
using ToFileBox = std::function<cv::Rect(int side, const cv::Rect& box)>;

// The doubt document, printed without white space:
// {"doubt_Items":[3,17],"doubt_Columns":[2],"mark_Level":[f,b],"blank_Level":[f,b],
//  "items":[[key,pale,open],...],"columns":[[column,pale,open],...],
//  "marks":[{"item":3,"side":0,"option":1,"box":[x,y,w,h],"level":0.42,"read":1},...],
//  "item_Boxes":[[key,side,x,y,w,h],...]}
// "marks" holds every option of every doubtful item ("column" for a doubtful
// admission column, "option" its digit row); "item_Boxes" every item read.
// Boxes are on the image file (`toFile`, identity when empty). Empty when out
// of memory. For calibrating the rules on generated stacks, the environment
// variable TALLISK_DOUBT_ALL makes "marks" list every option of every unit,
// with its coverage, depth and the unit's verdict.
std::string printDoubt(const SheetDoubt& doubt, const ToFileBox& toFile = {});

}  // namespace imaging
