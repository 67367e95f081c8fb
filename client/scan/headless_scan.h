// A whole scan without scanner or windows: the pages of a folder are stored
// as a batch of the current selection, and the detection thread and the
// upload threads work on it until nothing waits. The command line's
// "process" and "retry" and the pipeline benchmarks run it.
#pragma once

#include "scan/batch_operations.h"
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
    // A folder fed before continues the newest batch fed from it (only its
    // sheets not stored yet are added); set to always start a new batch.
    bool newBatch = false;
    // When set, each sheet's reading document is written there as
    // <front page name without extension>.json.
    QString readingsDir;
    // What a retry queues again (TRetryKind flags): failed uploads, failed
    // readings or both.
    int retryKinds = RetryAll;
    // Told the pending counts about once a second while work goes on.
    std::function<void(int sheets, int detectPending, int uploadPending)> progress;
};

// Where a stored sheet stands at the end of a run.
enum class TSheetOutcome {
    Finished,       // uploaded, or recognised when nothing is uploaded
    HeldForReview,  // its reading needs the operator (a 1xx state of the sheet itself)
    WaitsForRetry,  // not done, or the platform, the object store or the store failed it
};
TSheetOutcome SheetOutcome(const QString& state, int detResult, int uplResult, bool upload);

struct THeadlessScanSummary {
    QString batchId;
    bool continued = false;      // an earlier batch fed from the same folder went on
    int storedBefore = 0;        // its sheets stored before this run
    int sheets = 0;              // rows of the batch
    int recognised = 0;          // DetResult 1
    int uploaded = 0;            // UplResult 1
    QMap<QString, int> states;   // rows per PaperState
    QMap<QString, int> waiting;  // rows waiting for a retry, per PaperState
    int held = 0;                // rows held for the operator's review
    int restoredTasks = 0;       // tasks of an earlier run taken from Task.json or the store
    int savedTasks = 0;          // waiting tasks written to Task.json on interruption
    int queuedAgain = 0;         // tasks a retry queued
    QString damagedTaskFile;     // where a Task.json that could not be read whole was kept
    double seconds = 0;          // from the first stored sheet to the last finished task
    bool interrupted = false;
    QString stopReason;  // why the feed stopped before the folder's end (a full disk)
    QString error;       // set when the batch could not be started
};

// Restores Task.json and the work a killed run left in the store, starts the
// worker threads (one detection thread, the configured upload threads),
// feeds the folder, waits until both registries are empty, stops the threads
// and sums the batch up. When `interrupt` turns true the feed stops, the
// threads finish their current papers and the tasks still waiting are saved
// to Task.json.
THeadlessScanSummary RunHeadlessScan(TDM& dm, const THeadlessScanOptions& options,
                                     const std::atomic<bool>& interrupt);

// "一键重试" without windows: the batch's unfinished papers of the kinds in
// `options.retryKinds` are queued again (detected again, or uploaded again
// when `options.scan.autoUpload` is set) and worked off as above; sheets
// held for review stay held. `options.folder` and `newBatch` are not used.
THeadlessScanSummary RunHeadlessRetry(TDM& dm, const QString& batchId,
                                      const THeadlessScanOptions& options,
                                      const std::atomic<bool>& interrupt);

}  // namespace tallisk
