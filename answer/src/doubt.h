// The doubt of a reading: which items and admission columns an operator should
// look at. The collector sees what the rules read and the straightened pages
// they read it on; the shared doubt measure judges it. It never changes a
// reading.
#pragma once

#include "marks.h"
#include "page.h"
#include "work_record.h"

#include "imaging/doubt_measure.h"

#include <array>
#include <string>
#include <vector>

namespace bubblis {

// Collects the units of one recognition call.
class DoubtCollector final : public MarkObserver {
  public:
    void item(int side, int group, int item, const UnitReading& unit, double white) override;
    void column(int column, const UnitReading& unit, double white, int chosen) override;
    void read(int side, const SideRecord& record, const Page& page) override;

    // The doubt document of the call; `record` gives the template order of
    // items (a 1-based position over both sides).
    std::string document(const WorkRecord& record) const;

  private:
    struct Sample {
        int side = 0;
        int group = 0;
        int index = 0;  // item in its group, or column
        std::array<bool, kMaxOptions> marked{};
    };
    // What of a side's page the measure needs: its options' part, copied
    // (the page's buffer is reused by the next side), and where it lies.
    struct SidePart {
        cv::Mat grey;
        cv::Point origin;
        cv::Matx23d toSource = cv::Matx23d(1, 0, 0, 0, 1, 0);
    };
    std::vector<Sample> items_;
    std::vector<Sample> columns_;
    std::array<SidePart, 2> parts_;
};

}  // namespace bubblis
