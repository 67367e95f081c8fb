// The worker's side of a SANE batch: page after page from sane_start and
// sane_read, each written as a JPEG file and announced.
#pragma once

#include "scanner/batch_thread.h"

#include <QString>

#include <sane/sane.h>

#include <mutex>

namespace tallisk {

struct TSaneBatchJob {
    SANE_Handle handle = nullptr;
    QString directory;
    QString root;
    // A feeder scans until it runs empty; a flatbed gives one page.
    bool feeder = true;
    int dotsPerInch = 0;  // recorded in the page files; 0 when unknown
    // Held around sane_start so that a cancel from the owner's thread never
    // meets a start half done.
    std::mutex* startGuard = nullptr;
};

// Runs the batch to its end and leaves the device idle (sane_cancel).
TBatchOutcome RunSaneBatch(const TSaneBatchJob& job, TBatchRun& run);

}  // namespace tallisk
