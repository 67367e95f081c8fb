#include "scan/batch_operations.h"

#include "foundation/log.h"
#include "pipeline/paper_states.h"
#include "pipeline/task_list.h"
#include "scan/paper_records.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <fcntl.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tallisk {

namespace {

const QString kWaitingUpload = QString::fromUtf8(PaperStates::kWaitingUpload);

QList<QSqlRecord> Rows(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    QSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    QList<QSqlRecord> rows;
    if (!query.exec()) {
        WriteLog(QStringLiteral("TfrmMain.BatchOperation"), query.lastError().text(), LogError);
        return rows;
    }
    while (query.next()) {
        rows.append(query.record());
    }
    return rows;
}

void MarkWaitingUpload(const QSqlDatabase& db, const QString& id) {
    QSqlQuery query(db);
    query.prepare(QStringLiteral("update tScanPaperData set PaperState = ? where id = ?"));
    query.addBindValue(kWaitingUpload);
    query.addBindValue(id);
    if (!query.exec()) {
        WriteLog(QStringLiteral("TfrmMain.BatchOperation"), query.lastError().text(), LogError);
    }
}

TScanPaper WithState(TScanPaper paper, const QString& state) {
    paper.PaperState = state;
    return paper;
}

}  // namespace

QSet<QString> QueuedPaperIds() {
    QSet<QString> ids;
    for (const TDetectTaskData& task : DetectTaskList.Snapshot()) {
        ids.insert(task.ID);
    }
    for (const TScanPaper& paper : UploadTaskList.Snapshot()) {
        ids.insert(paper.ID);
    }
    return ids;
}

// A row that is uploaded and waits for upload is a withdrawal under way:
// queued, or between its worker leaving the registry and storing the
// answer. Neither operation below queues it again; one stranded by a
// cleared registry or a killed process is queued at the next start.

TRetryPlan PlanRetry(const QSqlDatabase& db, const QString& batchId, bool autoUpload) {
    TRetryPlan plan;
    const std::optional<TBatchSelection> batch = ReadBatchSelection(db, batchId);
    if (!batch) {
        return plan;
    }
    plan.paperId = batch->paperId;
    const QSet<QString> queued = QueuedPaperIds();
    const QList<QSqlRecord> rows =
        Rows(db,
             QStringLiteral("select * from tScanPaperData where BatchId = ? and (DetResult <> 1 or "
                            "UplResult <> 1 or DetResult is null or UplResult is null or "
                            "(UplResult = 1 and PaperState not like '200-%' and PaperState <> ?)) "
                            "order by id"),
             {batchId, kWaitingUpload});
    for (const QSqlRecord& row : rows) {
        const QString id = row.value(QStringLiteral("id")).toString();
        if (queued.contains(id)) {
            continue;
        }
        const int detResult = row.value(QStringLiteral("DetResult")).toInt();
        const int uplResult = row.value(QStringLiteral("UplResult")).toInt();
        if (detResult != 1) {
            plan.detect.append(DetectTaskFromRow(row, *batch, autoUpload));
            continue;
        }
        if (uplResult == 1) {
            // The platform still holds the score the operator revoked.
            TScanPaper paper = WithState(UploadRecordFromRow(row, *batch), kWaitingUpload);
            paper.IsDelete = 1;
            plan.upload.append(paper);
            MarkWaitingUpload(db, id);
            continue;
        }
        if (!autoUpload) {
            continue;
        }
        TScanPaper paper = WithState(UploadRecordFromRow(row, *batch), kWaitingUpload);
        paper.IsDelete = 0;
        paper.IsUpdate = 0;
        plan.upload.append(paper);
        MarkWaitingUpload(db, id);
    }
    plan.dropLabelModel = plan.detect.size() >= 2;
    return plan;
}

QList<TScanPaper> PlanWithdrawal(const QSqlDatabase& db, const QString& batchId) {
    QList<TScanPaper> papers;
    const std::optional<TBatchSelection> batch = ReadBatchSelection(db, batchId);
    if (!batch) {
        return papers;
    }
    const QSet<QString> queued = QueuedPaperIds();
    const QList<QSqlRecord> rows =
        Rows(db,
             QStringLiteral("select * from tScanPaperData where BatchId = ? and UplResult = 1 and "
                            "PaperState <> ? and PaperState <> ? order by id"),
             {batchId, QString::fromUtf8(PaperStates::kWithdrawn), kWaitingUpload});
    for (const QSqlRecord& row : rows) {
        const QString id = row.value(QStringLiteral("id")).toString();
        if (queued.contains(id)) {
            continue;
        }
        TScanPaper paper = WithState(UploadRecordFromRow(row, *batch), kWaitingUpload);
        paper.IsDelete = 1;
        papers.append(paper);
        MarkWaitingUpload(db, id);
    }
    return papers;
}

QList<TPaperFiles> UnfinishedPaperFiles(const QSqlDatabase& db, const QString& batchId) {
    QList<TPaperFiles> papers;
    const std::optional<TBatchSelection> batch = ReadBatchSelection(db, batchId);
    if (!batch) {
        return papers;
    }
    const QSet<QString> queued = QueuedPaperIds();
    const QList<QSqlRecord> rows = Rows(
        db,
        QStringLiteral("select * from tScanPaperData where BatchId = ? and (DetResult <> 1 or "
                       "UplResult <> 1 or DetResult is null or UplResult is null) order by id"),
        {batchId});
    for (const QSqlRecord& row : rows) {
        if (queued.contains(row.value(QStringLiteral("id")).toString())) {
            continue;
        }
        const TScanPaper paper = UploadRecordFromRow(row, *batch);
        papers.append(
            {row.value(QStringLiteral("Caption")).toString(), paper.ImagePathA, paper.ImagePathB});
    }
    return papers;
}

bool ExchangeFiles(const QString& a, const QString& b, QString* error,
                   const std::function<bool()>& fault) {
    const QByteArray first = QFile::encodeName(a);
    const QByteArray second = QFile::encodeName(b);
    if (!QFileInfo::exists(a) || !QFileInfo::exists(b)) {
        *error = QStringLiteral("文件不存在: ") + (QFileInfo::exists(a) ? b : a);
        return false;
    }
    if (!fault && renameat2(AT_FDCWD, first.constData(), AT_FDCWD, second.constData(),
                            RENAME_EXCHANGE) == 0) {
        return true;
    }
    // No atomic exchange here: three renames through a name no other file
    // has, each undone when a later one fails.
    const QString parked = QFileInfo(a).absolutePath() + QStringLiteral("/.exchange-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray third = QFile::encodeName(parked);
    if (std::rename(first.constData(), third.constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if ((fault && fault()) || std::rename(second.constData(), first.constData()) != 0) {
        *error = fault ? QStringLiteral("injected failure")
                       : QString::fromLocal8Bit(std::strerror(errno));
        std::rename(third.constData(), first.constData());
        return false;
    }
    if (std::rename(third.constData(), second.constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        std::rename(first.constData(), second.constData());
        std::rename(third.constData(), first.constData());
        return false;
    }
    return true;
}

int ForEachPaper(const QList<TPaperFiles>& papers,
                 const std::function<bool(const TPaperFiles&, QString*)>& step,
                 const std::function<void(const QString& caption)>& progress,
                 const std::atomic<bool>& cancel, QString* error) {
    int done = 0;
    for (const TPaperFiles& paper : papers) {
        if (cancel.load()) {
            break;
        }
        if (progress) {
            progress(paper.caption);
        }
        QString problem;
        if (!step(paper, &problem)) {
            *error = QStringLiteral("%1 (第 %2 张试卷)").arg(problem, paper.caption);
            break;
        }
        ++done;
    }
    return done;
}

}  // namespace tallisk
