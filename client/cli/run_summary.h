// The end of a headless run (process, retry): what it prints and the exit
// status that tells a script whether sheets wait.
#pragma once

#include "scan/headless_scan.h"

#include <atomic>

namespace tallisk::cli {

// SIGINT and SIGTERM turn `Flag` true while this lives (the run then stops
// at the next sheet and saves its waiting tasks).
class TInterruptGuard {
  public:
    TInterruptGuard();
    ~TInterruptGuard();
    TInterruptGuard(const TInterruptGuard&) = delete;
    TInterruptGuard& operator=(const TInterruptGuard&) = delete;
    const std::atomic<bool>& Flag() const;
};

// Prints the run's progress line on standard error.
void PrintProgress(int sheets, int detectPending, int uploadPending);

// Prints the batch's sheets, the count of each state, the sheets held for
// review and those waiting for a retry with their states, and what the run
// restored, saved or stopped on. Returns kOk, kWaitsForRetry or kStopped.
int PrintRunSummary(const THeadlessScanSummary& summary);

}  // namespace tallisk::cli
