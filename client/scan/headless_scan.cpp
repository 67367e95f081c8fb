#include "scan/headless_scan.h"

#include "foundation/common.h"
#include "foundation/errors.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "pipeline/detect_task.h"
#include "pipeline/headless_host.h"
#include "pipeline/lookup_caches.h"
#include "pipeline/paper_states.h"
#include "pipeline/task_file.h"
#include "pipeline/task_list.h"
#include "pipeline/work_threads.h"
#include "scan/batch_operations.h"
#include "scan/folder_feed.h"
#include "scan/stranded_sheets.h"
#include "store/data_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QSqlQuery>

namespace tallisk {

namespace {

bool RegistriesIdle() {
    return DetectTaskList.Count() == 0 && UploadTaskList.Count() == 0;
}

void Summarise(const QSqlDatabase& db, const QString& readingsDir, bool upload,
               THeadlessScanSummary& summary) {
    if (!readingsDir.isEmpty()) {
        QDir().mkpath(readingsDir);
    }
    QSqlQuery query(db);
    query.prepare(
        QStringLiteral("select PaperState, DetResult, UplResult, ImageNameA, DetectJSON "
                       "from tScanPaperData where BatchId = ?"));
    query.addBindValue(summary.batchId);
    if (!query.exec()) {
        return;
    }
    while (query.next()) {
        ++summary.sheets;
        const QString state = query.value(0).toString();
        const int detResult = query.value(1).toInt();
        const int uplResult = query.value(2).toInt();
        summary.recognised += detResult == 1 ? 1 : 0;
        summary.uploaded += uplResult == 1 ? 1 : 0;
        ++summary.states[state];
        switch (SheetOutcome(state, detResult, uplResult, upload)) {
            case TSheetOutcome::Finished:
                break;
            case TSheetOutcome::HeldForReview:
                ++summary.held;
                break;
            case TSheetOutcome::WaitsForRetry:
                ++summary.waiting[state];
                break;
        }
        const QString reading = query.value(4).toString();
        if (!readingsDir.isEmpty() && !reading.isEmpty()) {
            QSaveFile file(readingsDir + u'/' +
                           QFileInfo(query.value(3).toString()).completeBaseName() +
                           QStringLiteral(".json"));
            if (file.open(QIODevice::WriteOnly)) {
                file.write(reading.toUtf8());
                file.commit();
            }
        }
    }
}

// The newest batch whose image folder names `folder` as its feed source.
QString BatchFedFrom(const QSqlDatabase& db, const QString& folder) {
    const QString source = QFileInfo(folder).canonicalFilePath();
    QSqlQuery query(db);
    if (source.isEmpty() ||
        !query.exec(QStringLiteral("select BatchID from tBatchInfo order by BatchID desc"))) {
        return QString();
    }
    while (query.next()) {
        const QString batchId = query.value(0).toString();
        if (!batchId.isEmpty() && FeedSource(LoginInfo.ImagePath + batchId) == source) {
            return batchId;
        }
    }
    return QString();
}

QSet<QString> StoredFrontNames(const QSqlDatabase& db, const QString& batchId) {
    QSet<QString> names;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("select ImageNameA from tScanPaperData where BatchId = ?"));
    query.addBindValue(batchId);
    if (query.exec()) {
        while (query.next()) {
            names.insert(query.value(0).toString());
        }
    }
    return names;
}

// The log is written every few seconds, as the window does: a long run must
// not keep it all in memory, nor lose it all to a crash.
void FlushLogQuietly() {
    try {
        FlushLog();
    } catch (const EInOutError&) {
        // Kept buffered (within its bound) for the next try.
    }
}

// One headless run: the restore of earlier work, the worker threads, an
// optional feed on this thread, the wait until nothing is queued, the stop.
class THeadlessRun {
  public:
    THeadlessRun(const THeadlessScanOptions& options, const std::atomic<bool>& interrupt,
                 THeadlessScanSummary& summary)
        : options_(options), interrupt_(interrupt), summary_(summary) {
        host_.SetRecording(false);
    }

    bool Start() {
        if (!host_.Connected()) {
            summary_.error = QStringLiteral("cannot open the database ") + LoginInfo.AdoConnStr;
            return false;
        }
        TRestoreReport report;
        summary_.restoredTasks =
            RestorePendingWork(&host_, host_.Connection(), options_.scan.autoUpload, &report);
        summary_.damagedTaskFile = report.damagedTaskFile;
        return true;
    }

    THeadlessHost& Host() { return host_; }

    // Starts the workers, runs `feed` (may be empty), then waits.
    void Work(const std::function<void()>& feed) {
        host_.SetSelectedBatchId(summary_.batchId);
        TWorkThreads pool(host_, [] { return std::make_unique<TDetectObjJSON>(); });
        pool.CreateWorkThreads();
        clock_.start();
        sinceProgress_.start();
        sinceFlush_.start();
        if (feed) {
            host_.SetScanning(true);
            feed();
            host_.SetScanning(false);
        }
        while (!host_.WaitUntil([&] { return interrupt_.load() || RegistriesIdle(); }, 1000)) {
            Report(-1);
        }
        // The last papers may still be storing: stopping lets them finish.
        pool.FreeWorkThreads();
        pool.WaitForStopped();
        summary_.seconds = clock_.nsecsElapsed() / 1e9;
        summary_.interrupted = interrupt_.load();
        if (summary_.interrupted) {
            const int waiting = DetectTaskList.Count() + UploadTaskList.Count();
            if (SaveTaskToFile()) {
                summary_.savedTasks = waiting - DetectTaskList.Count() - UploadTaskList.Count();
            }
        }
        Summarise(host_.Connection(), options_.readingsDir, options_.scan.autoUpload, summary_);
        FlushLogQuietly();
    }

    // `sheets` stored so far; -1 keeps the last count told.
    void Report(int sheets) {
        if (sheets >= 0) {
            sheets_ = sheets;
        }
        if (options_.progress && sinceProgress_.elapsed() >= 1000) {
            options_.progress(sheets_, DetectTaskList.Count(), UploadTaskList.Count());
            sinceProgress_.restart();
        }
        if (sinceFlush_.elapsed() >= 5000) {
            FlushLogQuietly();
            sinceFlush_.restart();
        }
    }

  private:
    const THeadlessScanOptions& options_;
    const std::atomic<bool>& interrupt_;
    THeadlessScanSummary& summary_;
    THeadlessHost host_;
    QElapsedTimer clock_;
    QElapsedTimer sinceProgress_;
    QElapsedTimer sinceFlush_;
    int sheets_ = 0;
};

}  // namespace

TSheetOutcome SheetOutcome(const QString& state, int detResult, int uplResult, bool upload) {
    if (PaperStates::IsGoodState(state) && (upload ? uplResult == 1 : detResult == 1)) {
        return TSheetOutcome::Finished;
    }
    if (detResult == -1 && IsHeldForReview(state, detResult)) {
        return TSheetOutcome::HeldForReview;
    }
    return TSheetOutcome::WaitsForRetry;
}

THeadlessScanSummary RunHeadlessScan(TDM& dm, const THeadlessScanOptions& options,
                                     const std::atomic<bool>& interrupt) {
    THeadlessScanSummary summary;
    THeadlessRun run(options, interrupt, summary);
    if (!run.Start()) {
        return summary;
    }

    TScanSession session(dm, options.scan);
    const QString earlier =
        options.newBatch ? QString() : BatchFedFrom(dm.connection(), options.folder);
    QSet<QString> storedFronts;
    if (!earlier.isEmpty()) {
        if (!session.Resume(earlier, summary.error)) {
            return summary;
        }
        storedFronts = StoredFrontNames(dm.connection(), earlier);
        summary.continued = true;
        summary.storedBefore = session.SheetCount();
        WriteLog(QStringLiteral("RunHeadlessScan"),
                 QStringLiteral("continuing batch %1 fed from %2: %3 sheets stored before")
                     .arg(earlier, options.folder)
                     .arg(summary.storedBefore),
                 LogInfo);
    } else {
        // Marked before the batch row exists: a kill in between leaves an
        // empty folder, never a batch that the next run would not continue.
        const QString batchId = TScanSession::UnusedBatchId(dm);
        QDir().mkpath(LoginInfo.ImagePath + batchId);
        MarkFeedSource(LoginInfo.ImagePath + batchId, options.folder);
        if (!session.Begin(batchId, summary.error)) {
            return summary;
        }
    }
    summary.batchId = session.BatchId();

    run.Work([&] {
        ScanFromFolder(
            options.folder, session,
            [&] {
                // Stored sheets are picked up at once; let the workers'
                // storing steps run between sheets as the window would.
                QCoreApplication::processEvents();
                run.Report(session.SheetCount());
                return !interrupt.load();
            },
            storedFronts);
        session.Finish();
        summary.stopReason = session.StopReason();
    });
    return summary;
}

THeadlessScanSummary RunHeadlessRetry(TDM& dm, const QString& batchId,
                                      const THeadlessScanOptions& options,
                                      const std::atomic<bool>& interrupt) {
    THeadlessScanSummary summary;
    summary.batchId = batchId;
    if (dm.ReturnFirstFields(QStringLiteral("select count(*) from tBatchInfo where BatchID = ?"),
                             {batchId})
            .toInt() != 1) {
        summary.error = QStringLiteral("no batch ") + batchId;
        return summary;
    }
    THeadlessRun run(options, interrupt, summary);
    if (!run.Start()) {
        return summary;
    }
    // Sheets held for review stay held: reading them again gives the same.
    const TRetryPlan plan =
        PlanRetry(run.Host().Connection(), batchId, options.scan.autoUpload, options.retryKinds);
    if (plan.dropLabelModel) {
        DropLabelModel(plan.paperId);
    }
    if (!plan.detect.isEmpty()) {
        AddDetectTask(plan.detect, true);
    }
    if (!plan.upload.isEmpty()) {
        AddUploadTask(plan.upload, true);
    }
    summary.queuedAgain = int(plan.detect.size() + plan.upload.size());
    WriteLog(QStringLiteral("RunHeadlessRetry"),
             QStringLiteral("batch %1: %2 papers to detect, %3 to upload again")
                 .arg(batchId)
                 .arg(plan.detect.size())
                 .arg(plan.upload.size()),
             LogInfo);
    run.Work({});
    return summary;
}

}  // namespace tallisk
