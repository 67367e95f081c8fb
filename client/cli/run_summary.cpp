/*
 * Holds what "process" and "retry" share: a process-wide interrupt flag, progress lines on stderr
 * and the final summary that picks the exit status. TInterruptGuard installs the SIGINT and
 * SIGTERM handler for its lifetime and clears the flag when built, so each run starts
 * uninterrupted. The scan receives the flag through Flag(). PrintRunSummary returns kStopped when
 * the run was interrupted or the feed stopped, kWaitsForRetry when sheets wait, and kOk otherwise.
 */
#include "cli/run_summary.h"

#include "cli/cli_common.h"

#include <csignal>

namespace tallisk::cli {

namespace {

// Atomic, so the signal handler can store into it while the scan reads it.
std::atomic<bool> interrupted{false};

// C linkage to match what std::signal expects; it only sets the flag.
extern "C" void onInterrupt(int) {
    interrupted.store(true);
}

}  // namespace

TInterruptGuard::TInterruptGuard() {
    // Cleared here because the flag lives as long as the program, so a later guard would otherwise
    // start out interrupted.
    interrupted.store(false);
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

TInterruptGuard::~TInterruptGuard() {
    // Back to the default actions, so Ctrl-C after the run ends the program again.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

const std::atomic<bool>& TInterruptGuard::Flag() const {
    return interrupted;
}

void PrintProgress(int sheets, int detectPending, int uploadPending) {
    printLine(stderr, QStringLiteral("%1 sheets stored, %2 waiting for detection, %3 for upload")
                          .arg(sheets)
                          .arg(detectPending)
                          .arg(uploadPending));
}

int PrintRunSummary(const THeadlessScanSummary& summary) {
    if (!summary.damagedTaskFile.isEmpty()) {
        printLine(stderr, QStringLiteral("tallisk-cli: Task.json could not be read whole: what it "
                                         "held up to the damage was restored, the sheets waiting "
                                         "in the store were queued again, the file was kept as ") +
                              summary.damagedTaskFile);
    }
    if (summary.continued) {
        printLine(stdout, QStringLiteral("continued batch %1: %2 sheets were stored by an "
                                         "earlier run on the same folder")
                              .arg(summary.batchId)
                              .arg(summary.storedBefore));
    }
    // Seconds are shown with two decimals: 12.3456 prints as "12.35".
    printLine(stdout, QStringLiteral("batch %1: %2 sheets, %3 recognised, %4 uploaded in %5 s")
                          .arg(summary.batchId)
                          .arg(summary.sheets)
                          .arg(summary.recognised)
                          .arg(summary.uploaded)
                          .arg(summary.seconds, 0, 'f', 2));
    // One line per state, with the count right-aligned in five columns, e.g. "   12  STATE".
    for (auto it = summary.states.cbegin(); it != summary.states.cend(); ++it) {
        printLine(stdout, QStringLiteral("  %1  %2").arg(it.value(), 5).arg(it.key()));
    }
    if (summary.restoredTasks > 0) {
        printLine(stdout, QStringLiteral("%1 tasks of an earlier run restored from Task.json "
                                         "and from the sheets it left waiting in the store")
                              .arg(summary.restoredTasks));
    }
    if (summary.queuedAgain > 0) {
        printLine(stdout,
                  QStringLiteral("%1 unfinished sheets queued again").arg(summary.queuedAgain));
    }
    if (summary.held > 0) {
        printLine(stdout,
                  QStringLiteral("%1 sheets held for review (see their states)").arg(summary.held));
    }
    // The total over all reasons: counts of 3 and 2 make 5 waiting sheets.
    int waiting = 0;
    for (const int count : summary.waiting) {
        waiting += count;
    }
    if (waiting > 0) {
        printLine(stdout,
                  QStringLiteral("%1 sheets wait for a retry (\"tallisk-cli retry %2\" once the "
                                 "platform, the object store and the disk work again):")
                      .arg(waiting)
                      .arg(summary.batchId));
        for (auto it = summary.waiting.cbegin(); it != summary.waiting.cend(); ++it) {
            printLine(stdout, QStringLiteral("  %1  %2").arg(it.value(), 5).arg(it.key()));
        }
    }
    if (summary.interrupted) {
        printLine(stdout, QStringLiteral("interrupted: %1 waiting tasks saved to Task.json")
                              .arg(summary.savedTasks));
    }
    if (!summary.stopReason.isEmpty()) {
        printLine(stdout, QStringLiteral("the feed stopped: ") + summary.stopReason);
        // Printed to both streams, so the reason shows in the summary and also on the terminal
        // when stdout is redirected.
        printLine(stderr, QStringLiteral("tallisk-cli: the feed stopped: ") + summary.stopReason);
    }
    // A stop outranks waiting sheets: an interrupted run with sheets waiting still exits with
    // kStopped.
    if (summary.interrupted || !summary.stopReason.isEmpty()) {
        return kStopped;
    }
    return waiting > 0 ? kWaitsForRetry : kOk;
}

}  // namespace tallisk::cli
