// The absent mark an invigilator fills for a missing student: positioned with
// the front offset and read against the page's brightness.
#pragma once

#include <opencv2/core.hpp>

#include "side_record.h"

namespace corvex {

// Moves every absent mark of the side by `offset` and marks it positioned
// (state 1); nothing when the side has no marks or more than 49.
void positionAbsentMarks(SideRecord& side, cv::Point offset);

// Reads every positioned absent mark on the grey page of brightness
// `pageMean`: text "1" or "0", state 2. Same limit on the count as above.
void readAbsentMarks(SideRecord& side, const cv::Mat& grey, double pageMean);

// The value reported for the side: the first mark's reading, 0 when unread.
int absentFlag(const SideRecord& side);

}  // namespace corvex
