// A scanned page as the engine reads it: the standard grey that alignment,
// codes and question numbers work on, and the grey its marks are read on,
// chosen by the colour of the page's print.
#pragma once

#include <imaging/option_levels.h>
#include <imaging/print_colour.h>

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "side_record.h"

namespace corvex {

// True when `path` is a JPEG file of one colour component (a grey scan), read
// from its frame header; false for anything else.
bool isGreyJpeg(const std::string& path);

struct SidePage {
    cv::Mat grey;             // standard grey; for black print exactly the file's grey decoding
    cv::Mat colour;           // a colour file's colour decoding; empty for a grey scan
    bool colourScan = false;  // the colour decoding shows colour: not a grey image in it
    imaging::PrintColour print;
    cv::Mat marks;  // the grey marks are read on: the print's channel when coloured, else `grey`
};

// Loads the page at `path` that `side` describes; empty grey when it cannot be
// read. A colour scan's print is measured on the side's option boxes where
// the template puts them: the print that matters is the options', and pencil
// or a pen elsewhere does not sway it. A page found black here is measured
// again once its options are placed (chooseMarkMode).
SidePage loadSidePage(const std::string& path, const SideRecord& side);

// Replaces the page by its turned colour image `turned`.
void takeTurnedColour(SidePage& page, const cv::Mat& turned);

// Every option box of the side's items and its admission grid, template or
// placed, as the side record holds them; an item's slot is the option's place
// in it, a grid bubble's its digit (after the items' slots).
std::vector<imaging::OptionBox> optionBoxesOf(const SideRecord& side);

enum class MarkRule {
    Designed,       // thresholds from the page brightness (black print)
    BlankRelative,  // against the same option left blank on the sheet
};

struct MarkMode {
    MarkRule rule = MarkRule::Designed;
    cv::Mat page;  // the grey the marks are read on
};

// The rule of a side whose options are placed: on a colour scan,
// blank-relative on the channel that drops a coloured print; on a grey scan,
// blank-relative on the grey when the options' print is light there;
// otherwise the designed rules on the standard grey.
MarkMode chooseMarkMode(const SidePage& page, const SideRecord& side);

}  // namespace corvex
