// What a detection thread runs for every task: one sheet in, one filled paper
// record out. The detection task implements it; tests put simpler ones in.
#pragma once

#include "pipeline/task_records.h"

namespace tallisk {

class TPaperDetector {
  public:
    virtual ~TPaperDetector() = default;
    // Clears and fills `paper` from `task`; never raises.
    virtual void BeginDetectPaper(const TDetectTaskData& task, TScanPaper& paper) = 0;
};

}  // namespace tallisk
