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

namespace {

// The states a sheet's own reading leads to: the operator looks at the
// sheet, a retry would read it the same way.
constexpr const char* kReviewPrefixes[] = {"102-", "103-", "104-", "107-", "112-",
                                           "113-", "114-", "116-", "117-", "118-"};

bool IsWaitingState(const QString& state) {
    return state.trimmed().isEmpty() || state.startsWith(QLatin1String("101-")) ||
           state.startsWith(QLatin1String("201-"));
}

// The unfinished rows of a batch, as a retry reads them.
const QString kUnfinishedRowsSql = QStringLiteral(
    "select * from tScanPaperData where BatchId = ? and (DetResult <> 1 or UplResult <> 1 or "
    "DetResult is null or UplResult is null or (UplResult = 1 and PaperState not like '200-%' "
    "and PaperState <> ?)) order by id");

enum class TRetryAction { None, Detect, Upload, Withdraw };

TRetryAction RetryActionOf(const QSqlRecord& row, bool autoUpload) {
    const QString state = row.value(QStringLiteral("PaperState")).toString();
    const int detResult = row.value(QStringLiteral("DetResult")).toInt();
    const int uplResult = row.value(QStringLiteral("UplResult")).toInt();
    if (detResult != 1) {
        return IsHeldForReview(state, detResult) ? TRetryAction::None : TRetryAction::Detect;
    }
    if (uplResult == 1) {
        // The platform still holds the score the operator revoked.
        return TRetryAction::Withdraw;
    }
    return autoUpload ? TRetryAction::Upload : TRetryAction::None;
}

}  // namespace

bool IsHeldForReview(const QString& state, int detResult) {
    if (detResult == 1) {
        return false;
    }
    for (const char* prefix : kReviewPrefixes) {
        if (state.startsWith(QLatin1String(prefix))) {
            return true;
        }
    }
    return false;
}

TSheetStanding SheetStanding(const QString& state, int detResult, int uplResult) {
    if (uplResult == 1 && PaperStates::IsGoodState(state)) {
        return TSheetStanding::Uploaded;
    }
    if (detResult != 1) {
        if (IsHeldForReview(state, detResult)) {
            return TSheetStanding::HeldForReview;
        }
        return IsWaitingState(state) ? TSheetStanding::WaitingDetection
                                     : TSheetStanding::FailedDetection;
    }
    return IsWaitingState(state) || PaperStates::IsGoodState(state) ? TSheetStanding::WaitingUpload
                                                                    : TSheetStanding::FailedUpload;
}

QString ExceptionPapersSql() {
    return QStringLiteral(
        "Select * from tScanPaperData where BatchId = ? and ifnull(trim(PaperState), '') <> '' "
        "and PaperState not like '100-%' and PaperState not like '200-%' and PaperState not like "
        "'101-%' and PaperState not like '201-%' Order by id");
}

bool IsExceptionPaper(const QString& state, int detResult, int uplResult) {
    switch (SheetStanding(state, detResult, uplResult)) {
        case TSheetStanding::HeldForReview:
        case TSheetStanding::FailedDetection:
        case TSheetStanding::FailedUpload:
            return true;
        default:
            return false;
    }
}

// A row that is uploaded and waits for upload is a withdrawal under way:
// queued, or between its worker leaving the registry and storing the
// answer. Neither operation below queues it again; one stranded by a
// cleared registry or a killed process is queued at the next start.

TRetryCounts CountRetry(const QSqlDatabase& db, const QString& batchId, bool autoUpload) {
    TRetryCounts counts;
    const QSet<QString> queued = QueuedPaperIds();
    for (const QSqlRecord& row : Rows(db, kUnfinishedRowsSql, {batchId, kWaitingUpload})) {
        if (queued.contains(row.value(QStringLiteral("id")).toString())) {
            continue;
        }
        switch (RetryActionOf(row, autoUpload)) {
            case TRetryAction::Detect:
                ++counts.recognitions;
                break;
            case TRetryAction::Upload:
            case TRetryAction::Withdraw:
                ++counts.uploads;
                break;
            case TRetryAction::None:
                counts.held += IsHeldForReview(row.value(QStringLiteral("PaperState")).toString(),
                                               row.value(QStringLiteral("DetResult")).toInt())
                                   ? 1
                                   : 0;
                break;
        }
    }
    return counts;
}

TRetryPlan PlanRetry(const QSqlDatabase& db, const QString& batchId, bool autoUpload, int kinds) {
    TRetryPlan plan;
    const std::optional<TBatchSelection> batch = ReadBatchSelection(db, batchId);
    if (!batch) {
        return plan;
    }
    plan.paperId = batch->paperId;
    const QSet<QString> queued = QueuedPaperIds();
    const QList<QSqlRecord> rows = Rows(db, kUnfinishedRowsSql, {batchId, kWaitingUpload});
    for (const QSqlRecord& row : rows) {
        const QString id = row.value(QStringLiteral("id")).toString();
        if (queued.contains(id)) {
            continue;
        }
        switch (RetryActionOf(row, autoUpload)) {
            case TRetryAction::None:
                break;
            case TRetryAction::Detect:
                if ((kinds & RetryRecognitions) != 0) {
                    plan.detect.append(DetectTaskFromRow(row, *batch, autoUpload));
                }
                break;
            case TRetryAction::Withdraw:
                if ((kinds & RetryUploads) != 0) {
                    TScanPaper paper = WithState(UploadRecordFromRow(row, *batch), kWaitingUpload);
                    paper.IsDelete = 1;
                    plan.upload.append(paper);
                    MarkWaitingUpload(db, id);
                }
                break;
            case TRetryAction::Upload:
                if ((kinds & RetryUploads) != 0) {
                    TScanPaper paper = WithState(UploadRecordFromRow(row, *batch), kWaitingUpload);
                    paper.IsDelete = 0;
                    paper.IsUpdate = 0;
                    plan.upload.append(paper);
                    MarkWaitingUpload(db, id);
                }
                break;
        }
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
