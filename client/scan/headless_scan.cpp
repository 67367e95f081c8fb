#include "scan/headless_scan.h"

#include "foundation/common.h"
#include "foundation/globals.h"
#include "pipeline/detect_task.h"
#include "pipeline/headless_host.h"
#include "pipeline/task_file.h"
#include "pipeline/task_list.h"
#include "pipeline/work_threads.h"
#include "scan/folder_feed.h"
#include "scan/stranded_sheets.h"
#include "store/data_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlQuery>

namespace tallisk {

namespace {

bool RegistriesIdle() {
    return DetectTaskList.Count() == 0 && UploadTaskList.Count() == 0;
}

void Summarise(const QSqlDatabase& db, const QString& readingsDir, THeadlessScanSummary& summary) {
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
        summary.recognised += query.value(1).toInt() == 1 ? 1 : 0;
        summary.uploaded += query.value(2).toInt() == 1 ? 1 : 0;
        ++summary.states[query.value(0).toString()];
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

}  // namespace

THeadlessScanSummary RunHeadlessScan(TDM& dm, const THeadlessScanOptions& options,
                                     const std::atomic<bool>& interrupt) {
    THeadlessScanSummary summary;
    THeadlessHost host;
    if (!host.Connected()) {
        summary.error = QStringLiteral("cannot open the database ") + LoginInfo.AdoConnStr;
        return summary;
    }
    summary.restoredTasks = RestorePendingWork(&host, host.Connection(), options.scan.autoUpload);

    TScanSession session(dm, options.scan);
    if (!session.Begin(TScanSession::UnusedBatchId(dm), summary.error)) {
        return summary;
    }
    summary.batchId = session.BatchId();
    host.SetSelectedBatchId(summary.batchId);

    TWorkThreads pool(host, [] { return std::make_unique<TDetectObjJSON>(); });
    pool.CreateWorkThreads();

    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    const auto report = [&] {
        if (options.progress && sinceProgress.elapsed() >= 1000) {
            options.progress(session.SheetCount(), DetectTaskList.Count(), UploadTaskList.Count());
            sinceProgress.restart();
        }
    };

    host.SetScanning(true);
    ScanFromFolder(options.folder, session, [&] {
        // Stored sheets are picked up at once; let the workers' storing
        // steps run between sheets as the window would.
        QCoreApplication::processEvents();
        report();
        return !interrupt.load();
    });
    host.SetScanning(false);

    while (!host.WaitUntil([&] { return interrupt.load() || RegistriesIdle(); }, 1000)) {
        report();
    }
    // The last papers may still be storing: stopping lets them finish.
    pool.FreeWorkThreads();
    pool.WaitForStopped();
    summary.seconds = clock.nsecsElapsed() / 1e9;
    summary.interrupted = interrupt.load();
    if (summary.interrupted) {
        const int waiting = DetectTaskList.Count() + UploadTaskList.Count();
        if (SaveTaskToFile()) {
            summary.savedTasks = waiting - DetectTaskList.Count() - UploadTaskList.Count();
        }
    }
    Summarise(host.Connection(), options.readingsDir, summary);
    return summary;
}

}  // namespace tallisk
