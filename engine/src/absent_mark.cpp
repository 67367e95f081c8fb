/*
 * Positions and reads a side's absent marks in two steps. positionAbsentMarks shifts each mark and
 * sets state 1. readAbsentMarks reads only state-1 marks and sets state 2. absentFlag reports the
 * first mark's reading.
 */
#include "absent_mark.h"

#include "mark_reading.h"

namespace corvex {

namespace {

constexpr std::size_t kMaxAbsentMarks = 49;
constexpr double kAbsentRatio = 0.8;

// The same 1 to 49 limit gates positioning, reading and the rescaling in alignment.cpp.
bool countAllowsReading(const SideRecord& side) {
    return !side.absentMarks.empty() && side.absentMarks.size() <= kMaxAbsentMarks;
}

}  // namespace

void positionAbsentMarks(SideRecord& side, cv::Point offset) {
    if (!countAllowsReading(side)) {
        return;
    }
    for (MarkBlock& mark : side.absentMarks) {
        for (cv::Point& corner : mark.corners) {
            corner += offset;
        }
        mark.state = 1;
    }
}

void readAbsentMarks(SideRecord& side, const cv::Mat& grey, double pageMean) {
    if (!countAllowsReading(side)) {
        return;
    }
    // The box is a large solid area: the threshold sits above the page's own
    // brightness, and only a box that is dark on average can count.
    int threshold = 0;
    double darkLimit = 0.0;
    // Example: mean 180 gives threshold 180 and limit 80; mean 210 gives 240 and 160; mean 230
    // also gives 240.
    if (pageMean < 200.0) {
        threshold = static_cast<int>(pageMean);
        darkLimit = 80.0;
    } else {
        threshold = static_cast<int>(pageMean < 220.0 ? pageMean + 30.0 : pageMean + 10.0);
        darkLimit = 160.0;
    }
    for (MarkBlock& mark : side.absentMarks) {
        // Marks never positioned are skipped, so reading before positionAbsentMarks changes
        // nothing.
        if (mark.state != 1 || mark.corners.empty()) {
            continue;
        }
        const cv::Point corner = mark.corners.front();
        const FillResult r = fillTest(grey, cv::Rect(corner.x, corner.y, mark.width, mark.height),
                                      threshold, kAbsentRatio);
        // A mark reads "1" only when fillTest finds it filled and its mean is at or below the
        // limit.
        mark.text.assign(1, (r.mean <= darkLimit && r.filled) ? '1' : '0');
        mark.state = 2;
    }
}

int absentFlag(const SideRecord& side) {
    if (side.absentMarks.empty()) {
        return 0;
    }
    const MarkBlock& first = side.absentMarks.front();
    return (first.state == 2 && first.text == "1") ? 1 : 0;
}

}  // namespace corvex
