// What a student (and the invigilator) writes on a sheet, and drawing it.
#pragma once

#include "layout.h"
#include "rng.h"

#include <opencv2/core.hpp>

#include <optional>
#include <string>
#include <vector>

namespace sheetgen {

// How a question was answered. Clear is the ordinary case; the others are
// the hard cases a reader is measured on separately.
enum class MarkTag { Clear, Light, Partial, Erased, Double, Blank, Tick };

const char* tagName(MarkTag tag);
std::optional<MarkTag> tagFromName(const std::string& name);
const std::vector<MarkTag>& allTags();

struct ItemTruth {
    int side = 0;   // 0 front, 1 back
    int group = 1;  // group number on its side
    int number = 0;
    int type = 1;
    int options = 4;
    std::string intended;  // one '1' or '0' per option: what the student meant
    std::string residue;   // one '1' per option that carries an erased mark
    MarkTag tag = MarkTag::Clear;
    bool smudged = false;  // a graphite smear from the writing hand lies over its options
};

struct MarkOptions {
    double hardRate = 0.2;     // share of questions answered in one of the hard ways
    double absentRate = 0.04;  // share of sheets of absent students
    // Share of sheets with a smear over one to three neighbouring items; 0
    // draws nothing and leaves every other draw of a seed as it was.
    double smudgeRate = 0.0;
};

struct SheetPlan {
    std::string admission;         // the student's admission number, one digit per column
    bool admissionFilled = false;  // digits filled in the grid
    bool codeLabel = false;        // Code 128 label of the number printed in the block
    bool absent = false;
    std::vector<ItemTruth> items;  // template order: front groups, then back groups
};

SheetPlan planSheet(const Layout& layout, Rng& rng, const MarkOptions& options);

// Draws the plan onto copies of the blank sides.
void drawSheet(const Layout& layout, const SheetPlan& plan, Rng& rng, cv::Mat& front,
               cv::Mat& back);

// A pencil fill of about `coverage` of `bubble` at grey level `level`.
void drawPencilFill(cv::Mat& page, const cv::Rect& bubble, double coverage, double level, Rng& rng);

}  // namespace sheetgen
