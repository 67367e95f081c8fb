// The doubt of a reading: which items and admission columns the rules read
// from bubbles whose darkness lies between the sheet's own clean marks and its
// blank bubbles, so that an operator should look at them. It only measures
// what the rules read; it never changes a reading.
#pragma once

#include "marks.h"
#include "work_record.h"

#include <string>
#include <vector>

namespace bubblis {

// Where a bubble's mean grey level lies between the sheet's clean-mark level
// (0) and its blank-bubble level (1). A mark read at or above kPaleMark, or a
// bubble left blank at or below kOpenBlank, makes its unit doubtful. An item
// the rules could not measure (its reading text stays empty) is doubtful too.
struct DoubtThresholds {
    double paleMark = 0.45;
    double openBlank = 0.55;
};

// The measure of one unit: the palest bubble read as marked and the darkest
// bubble read as blank, on the scale above; -1 and 2 when there is none.
struct UnitDoubt {
    int position = 0;  // items: 1-based in template order; columns: 1-based
    double paleMark = -1.0;
    double openBlank = 2.0;
    bool doubtful = false;
};

struct DoubtReport {
    double markLevel = 0.0;   // the sheet's clean-mark level (grey)
    double blankLevel = 0.0;  // the sheet's blank-bubble level (grey)
    std::vector<UnitDoubt> items;
    std::vector<UnitDoubt> columns;
};

// Collects the units of one recognition call.
class DoubtCollector final : public MarkObserver {
  public:
    void item(int side, int group, int item, const UnitReading& unit, double white) override;
    void column(int column, const UnitReading& unit, double white, int chosen) override;

    // Judges the collected units; `record` gives the template order of items.
    DoubtReport assess(const WorkRecord& record, const DoubtThresholds& thresholds = {}) const;

  private:
    struct Sample {
        int side = 0;
        int group = 0;
        int index = 0;  // item in its group, or column
        double white = 0.0;
        UnitReading unit;
        std::array<bool, kMaxOptions> marked{};
    };
    std::vector<Sample> items_;
    std::vector<Sample> columns_;
};

// The doubt document, printed without white space:
// {"doubt_Items":[3,17],"doubt_Columns":[2],"mark_Level":62.5,"blank_Level":211.0,
//  "items":[[position,pale,open],...],"columns":[[position,pale,open],...]}
std::string printDoubt(const DoubtReport& report);

}  // namespace bubblis
