// The mark-reading procedure shared by the admission block, the question
// groups and the absent and breach marks.
#pragma once

#include "page.h"
#include "work_record.h"

#include "imaging/option_levels.h"

#include <opencv2/core.hpp>

#include <array>
#include <optional>
#include <vector>

namespace bubblis {

// What one unit (an admission column, an item, a single mark) reads.
struct UnitReading {
    bool measured = false;  // false when a bubble's inner box falls outside the region
    int count = 0;
    std::array<bool, kMaxOptions> dark{};
    std::array<double, kMaxOptions> score{};  // grey level over fill ratio, candidates only
    double bestScore = 0.0;                   // smallest score (S)
    int bestIndex = -1;                       // its bubble (K)
    // Mean grey level of every bubble's inner box, weak or not: the rules
    // above do not read it, the doubt measure does.
    std::array<double, kMaxOptions> grey{};
};

// Sees every unit the rules read, with the white level its threshold came
// from; the doubt measure collects them. Reading never depends on it.
class MarkObserver {
  public:
    virtual ~MarkObserver() = default;
    virtual void item(int side, int group, int item, const UnitReading& unit, double white) = 0;
    // `chosen` is the digit the column reads, -1 for '?'.
    virtual void column(int column, const UnitReading& unit, double white, int chosen) = 0;
    // The side's reading is done; `page` is the straightened page it read.
    virtual void read(int /*side*/, const SideRecord& /*record*/, const Page& /*page*/) {}
};

// Reads the bubbles of one unit. `binary` and `grey` are the same region of the
// page, whose top-left corner on the page is `origin`; corners are page
// coordinates and `bubble` is the size of every bubble of the unit.
UnitReading readUnit(const cv::Mat& binary, const cv::Mat& grey, cv::Point origin,
                     const Corner* corners, int count, cv::Size bubble);

// Mean of a white-level sample strip: nothing when its left or top lies off the
// page or nothing of it is left after clipping.
std::optional<double> sampleStrip(const Page& page, const cv::Rect& strip);

// The white level of the admission block's neighbourhood, used for the
// admission block itself and for the absent and breach marks.
std::optional<double> admissionWhiteLevel(const SideRecord& side, const Page& page);

// The pixels above `threshold` become 255, the others 0.
cv::Mat binarise(const cv::Mat& grey, int threshold);

// Smallest box holding every item box and every option bubble of the group.
cv::Rect groupBounds(const Group& group);

// Reads one question group into its items' reading texts; false when the
// group cannot be read, leaving the texts as they were.
bool readGroup(SideRecord& side, int groupIndex, const Page& page, MarkObserver* observer = nullptr,
               int sideIndex = 0);

// Reads the absent or the breach mark into its reading text.
bool readSingleMark(const SideRecord& side, SingleMark& mark, const Page& page);

// Reading against the blank print, for sides whose print is light (a coloured
// print seen in grey) or has been dropped (the channel a coloured print
// vanishes in). There the printed letter of a bracketed option is darker than
// the designed fill threshold while no frame is found around a dropped print,
// so each option is judged by how much darker it is than the same option
// blank on this page (imaging::measureOptionLevels).

// The options of the side's items, in template order, as page boxes; slot is
// the option's place in its item.
std::vector<imaging::OptionBox> sideOptionBoxes(const SideRecord& side);

// True when an option with these levels is a mark: enough of it clearly darker
// than its blank print, and dark enough not to be an erased residue.
bool isRelativeMark(const imaging::OptionLevel& level);

// Every item of every group of the side read on `marks`.
void readGroupsRelative(SideRecord& side, const Page& marks, MarkObserver* observer = nullptr,
                        int sideIndex = 0);

// The admission grid read on `marks` (the block's code is read as designed,
// on the standard grey, by readAdmission before).
void readAdmissionGridRelative(SideRecord& side, const Page& marks,
                               MarkObserver* observer = nullptr);

// The absent or breach mark read on `marks`.
bool readSingleMarkRelative(SingleMark& mark, const Page& marks);

}  // namespace bubblis
