// Marks read against the sheet's own blank print instead of the page
// brightness: for a print that is dropped (a coloured print read in the
// channel it vanishes in) or light (a coloured print scanned in grey). There a
// fixed share of a box at a page-mean threshold is wrong both ways: a light
// printed letter passes it on a darker page, and a band of pencil across the
// letter, which the designed ratio counted on the letter's ink to reach, fails
// it once the print is gone.
#pragma once

#include <imaging/option_levels.h>

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "side_record.h"

namespace corvex {

// The printed frame line is no part of an option's inside.
inline constexpr int kOptionInset = 2;

// A pencil mark: enough of the box clearly darker than its blank print, and
// those pixels dark enough on average that they are graphite laid down, not
// an erasure's residue or a smear.
struct MarkLimits {
    double coverage = 0.08;  // a tick or a thin band over the letter
    double depth = 0.25;     // share of the blank's light the covered pixels lose
};

inline constexpr MarkLimits kOptionMark{};
// An absent box is read only when it is filled over a good part: a stray
// stroke must not void a student's sheet.
inline constexpr MarkLimits kAbsentMark{0.3, 0.27};

bool isMark(const imaging::OptionLevel& level, const MarkLimits& limits);

// Flags of one item (or grid column) from its options' levels: the marks,
// without those far fainter than the item's darkest mark (a residue next to
// the answer that replaced it).
std::vector<bool> settleMarks(const std::vector<imaging::OptionLevel>& levels,
                              const MarkLimits& limits);

// Reads every placed item (state 1, kind 1) of `items` on `page`, all options
// measured together so that each slot's blank comes from the whole side;
// writes one '1' or '0' per option and sets state 2.
void readItemsRelative(const cv::Mat& page, std::vector<ItemRecord>& items);

// The grid columns' digits read on `page` ('*' unless exactly one mark).
std::string readGridRelative(const cv::Mat& page, const AdmissionGrid& grid);

// Reads every positioned absent mark of the side (state 1) against the paper
// around it: text "1" or "0", state 2; nothing beyond 49 marks.
void readAbsentMarksRelative(SideRecord& side, const cv::Mat& page);

}  // namespace corvex
