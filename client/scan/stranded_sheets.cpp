/*
 * Rebuilds queued work at start-up. RestorePendingWork loads Task.json if it exists, keeps a copy
 * when it loads only in part, removes it, and then calls RequeueStrandedSheets. That function
 * reads the store's rows waiting for detection or upload, skips those whose id a queued task
 * already carries, and adds the rest to the two registries in one call each. The selection of each
 * batch is read once and cached, and rows of a batch whose selection cannot be read are skipped.
 * The return value is the growth of both registries across the call.
 */
#include "scan/stranded_sheets.h"

#include "foundation/log.h"
#include "pipeline/paper_states.h"
#include "pipeline/pipeline_host.h"
#include "pipeline/task_file.h"
#include "pipeline/task_list.h"
#include "scan/batch_operations.h"
#include "scan/paper_records.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tallisk {

TRequeued RequeueStrandedSheets(const QSqlDatabase& db, bool autoUpload) {
    TRequeued requeued;
    QSqlQuery query(db);
    // Rows waiting for upload are taken only when DetResult is 1, that is once they have been
    // read; order by id keeps the queue in id order.
    query.prepare(QStringLiteral(
        "select * from tScanPaperData where PaperState = ? or (PaperState = ? and DetResult = 1) "
        "order by id"));
    query.addBindValue(QString::fromUtf8(PaperStates::kWaitingDetection));
    query.addBindValue(QString::fromUtf8(PaperStates::kWaitingUpload));
    if (!query.exec()) {
        WriteLog(QStringLiteral("RequeueStrandedSheets"), query.lastError().text(), LogError);
        return requeued;
    }
    // The ids of queued tasks are read once, before the loop, and rows are matched against that
    // snapshot.
    const QSet<QString> queued = QueuedPaperIds();
    // A failed read is cached as nullopt too, so a missing batch is looked up only once however
    // many rows it has.
    QHash<QString, std::optional<TBatchSelection>> batches;
    QList<TDetectTaskData> detectTasks;
    QList<TScanPaper> uploads;
    while (query.next()) {
        const QSqlRecord row = query.record();
        const QString id = row.value(QStringLiteral("id")).toString();
        if (queued.contains(id)) {
            continue;
        }
        const QString batchId = row.value(QStringLiteral("BatchId")).toString();
        if (!batches.contains(batchId)) {
            batches.insert(batchId, ReadBatchSelection(db, batchId));
        }
        const std::optional<TBatchSelection>& batch = batches[batchId];
        if (!batch) {
            continue;  // the worker would only mark it as without a batch
        }
        if (row.value(QStringLiteral("PaperState")).toString() ==
            QString::fromUtf8(PaperStates::kWaitingDetection)) {
            detectTasks.append(DetectTaskFromRow(row, *batch, autoUpload));
            ++requeued.detect;
            continue;
        }
        TScanPaper paper = UploadRecordFromRow(row, *batch);
        // Only a withdrawal puts an uploaded paper back to waiting.
        if (paper.UplResult == 1) {
            paper.IsDelete = 1;
            ++requeued.withdraw;
        } else {
            ++requeued.upload;
        }
        uploads.append(paper);
    }
    if (!detectTasks.isEmpty()) {
        AddDetectTask(detectTasks, false);
    }
    if (!uploads.isEmpty()) {
        AddUploadTask(uploads, false);
    }
    // Logs only when at least one task was queued.
    if (requeued.detect + requeued.upload + requeued.withdraw > 0) {
        WriteLog(QStringLiteral("RequeueStrandedSheets"),
                 QStringLiteral("queued again: %1 detection, %2 upload, %3 withdrawal")
                     .arg(requeued.detect)
                     .arg(requeued.upload)
                     .arg(requeued.withdraw),
                 LogInfo);
    }
    return requeued;
}

int RestorePendingWork(TPipelineHost* host, const QSqlDatabase& db, bool autoUpload,
                       TRestoreReport* report) {
    // Tasks already registered before the call are not counted in the result.
    const int before = DetectTaskList.Count() + UploadTaskList.Count();
    const QString taskFile = TaskFileName();
    if (QFile::exists(taskFile)) {
        const bool whole = LoadTaskFromFile(host);
        if (!whole) {
            const QString kept = taskFile + QStringLiteral(".damaged");
            // Any earlier copy is removed first because QFile::copy does not overwrite an existing
            // file.
            QFile::remove(kept);
            QFile::copy(taskFile, kept);
            if (report != nullptr) {
                report->damagedTaskFile = kept;
            }
            // The sheets themselves are safe: the store's waiting rows are
            // queued below whatever the file held.
            if (host != nullptr) {
                host->AddTips(QStringLiteral("任务文件损坏"),
                              QStringLiteral("Task.json 无法完整读取，已恢复能读出的任务，"
                                             "其余等待中的试卷按本地数据重新排队；原文件保存为 ") +
                                  kept,
                              QStringLiteral("0"), QStringLiteral("重要"));
            }
        }
        // The file is removed whether it loaded whole or not; a failed removal is only logged.
        if (!QFile::remove(taskFile)) {
            WriteLog(QStringLiteral("TfrmMain.LoadTaskFromFile"),
                     QStringLiteral("cannot remove ") + taskFile, LogError);
        }
    }
    // Runs after Task.json is loaded, so sheets restored from the file are already queued and are
    // skipped here, not queued twice.
    const TRequeued requeued = RequeueStrandedSheets(db, autoUpload);
    if (report != nullptr) {
        report->requeued = requeued;
    }
    if (host != nullptr) {
        host->SetDetectTaskQty(DetectTaskList.Count());
        host->SetUploadTaskQty(UploadTaskList.Count());
    }
    // Example: 2 tasks before, 5 from the file and 3 requeued gives 10 afterwards, so 8 is
    // returned.
    return DetectTaskList.Count() + UploadTaskList.Count() - before;
}

}  // namespace tallisk
