// A whole scan without scanner or windows: the pages of a folder are stored
// as a new batch of the current selection, and the detection thread and the
// upload threads work on it until nothing waits. The command line's
// "process" and the pipeline benchmark run it.
#pragma once

#include "scan/scan_session.h"

#include <QMap>
#include <QString>

#include <atomic>
#include <functional>

namespace tallisk {

class TDM;

struct THeadlessScanOptions {
    QString folder;     // scanner-named page files
    TScanOptions scan;  // auto-upload and the rest of the task's flags
    // When set, each sheet's reading document is written there as
    // <front page name without extension>.json.
    QString readingsDir;
    // Told the pending counts about once a second while work goes on.
    std::function<void(int sheets, int detectPending, int uploadPending)> progress;
};

struct THeadlessScanSummary {
    QString batchId;
    int sheets = 0;             // rows of the batch
    int recognised = 0;         // DetResult 1
    int uploaded = 0;           // UplResult 1
    QMap<QString, int> states;  // rows per PaperState
    int restoredTasks = 0;      // tasks of an earlier run taken from Task.json
    int savedTasks = 0;         // waiting tasks written to Task.json on interruption
    double seconds = 0;         // from the first stored sheet to the last finished task
    bool interrupted = false;
    QString error;  // set when the batch could not be started
};

// Restores Task.json, starts the worker threads (one detection thread, the
// configured upload threads), feeds the folder, waits until both registries
// are empty, stops the threads and sums the batch up. When `interrupt` turns
// true the feed stops, the threads finish their current papers and the tasks
// still waiting are saved to Task.json.
THeadlessScanSummary RunHeadlessScan(TDM& dm, const THeadlessScanOptions& options,
                                     const std::atomic<bool>& interrupt);

}  // namespace tallisk
