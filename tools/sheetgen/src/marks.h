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
// Band, Cross and Overrun are the newer kinds (see MarkOptions::newKinds).
enum class MarkTag { Clear, Light, Partial, Erased, Double, Blank, Tick, Band, Cross, Overrun };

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

// Hard: today's stress mix (a fifth of the items hard). Realistic: rates as
// real students mark (a few percent of items hard, most marks full and dark).
enum class MarkProfile { Hard, Realistic };

const char* profileName(MarkProfile profile);
std::optional<MarkProfile> profileFromName(const std::string& name);

// Pencil hardness of a sheet (one student, one pencil).
enum class PencilGrade { HB, B, B2 };
const char* pencilName(PencilGrade grade);  // "HB", "B", "2B"

struct MarkOptions {
    MarkProfile profile = MarkProfile::Hard;
    // The newer mark kinds (band, cross, overrun) and the pencil grades (HB to
    // 2B) of full fills, all drawn from streams of their own. Off, the hard
    // profile draws exactly today's marks; the generator turns it on for
    // every sheet that is not one of today's (a coloured print, brackets, a
    // colour scan, a new layout or the realistic profile).
    bool newKinds = false;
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
    std::optional<PencilGrade> pencil;  // drawn with the newer kinds only
    std::vector<ItemTruth> items;       // template order: front groups, then back groups
};

// `extra` is the sheet's stream for everything today's sheets do not draw
// (the newer kinds, the pencil grade); it is needed with `options.newKinds`
// or the realistic profile and left untouched otherwise.
SheetPlan planSheet(const Layout& layout, Rng& rng, const MarkOptions& options,
                    Rng* extra = nullptr);

// Draws the plan onto copies of the blank sides: grey pages (today's
// drawing) or, with `colour`, BGR pages (the layout's colour print, or its
// grey print in three channels). Pencil is neutral and multiplies whatever
// lies under it.
void drawSheet(const Layout& layout, const SheetPlan& plan, Rng& rng, cv::Mat& front, cv::Mat& back,
               bool colour = false);

// A pencil fill of about `coverage` of `bubble` at grey level `level`, on a
// grey or BGR page.
void drawPencilFill(cv::Mat& page, const cv::Rect& bubble, double coverage, double level, Rng& rng);

// The grey level a pencil of `grade` leaves at full cover, drawn from `rng`.
double pencilLevel(PencilGrade grade, Rng& rng);

}  // namespace sheetgen
