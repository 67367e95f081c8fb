// The records page's operations on one batch, without the window: queue its
// unfinished papers again, withdraw its uploaded scores, swap or turn the
// images of its unfinished papers. Papers whose task is queued or in work
// are left alone: they would be detected or sent twice, or have their files
// changed under a worker.
#pragma once

#include "foundation/file_exchange.h"  // ExchangeFiles, for the batch swap
#include "pipeline/task_records.h"

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace tallisk {

// The ids of the papers any task of either registry carries.
QSet<QString> QueuedPaperIds();

// Where a stored sheet stands on its way to the platform.
enum class TSheetStanding {
    Uploaded,          // on the platform, or withdrawn from it: nothing left to do
    HeldForReview,     // its own reading needs the operator; reading it again changes nothing
    WaitingDetection,  // stored, not read yet
    WaitingUpload,     // read or confirmed and not sent yet, or a withdrawal under way
    FailedDetection,   // the reading failed for a reason outside the sheet (template, platform)
    FailedUpload,      // the object store or the platform failed or refused it
};
TSheetStanding SheetStanding(const QString& state, int detResult, int uplResult);
// A reading the sheet itself led to (missing page, unreadable code or
// number, too many open answers, suspect matching, doubtful marks).
bool IsHeldForReview(const QString& state, int detResult);

// The scan page's exception grid: the batch's sheets held for review or
// failed; sheets merely waiting for their reading or upload are left out.
// Bind the batch id to the one placeholder.
QString ExceptionPapersSql();
// The same rule for one sheet.
bool IsExceptionPaper(const QString& state, int detResult, int uplResult);

// What "一键重试" can queue again, kind by kind; sheets held for review are
// counted, never queued.
struct TRetryCounts {
    int uploads = 0;       // failed or never sent uploads, and refused withdrawals
    int recognitions = 0;  // failed readings, and sheets left waiting with no task
    int held = 0;
};
enum TRetryKind { RetryUploads = 1, RetryRecognitions = 2, RetryAll = 3 };

struct TRetryPlan {
    QList<TDetectTaskData> detect;
    QList<TScanPaper> upload;  // withdrawals among them keep IsDelete 1
    bool dropLabelModel = false;
    QString paperId;  // the batch's paper, whose label model is dropped
};

// What a retry of the batch would queue of each kind; papers with a task
// are not counted.
TRetryCounts CountRetry(const QSqlDatabase& db, const QString& batchId, bool autoUpload);

// "一键重试" of the kinds in `kinds` (TRetryKind flags): a paper whose
// reading failed is detected again; a recognised one not uploaded is
// uploaded again when `autoUpload` is set; a withdrawal the platform did not
// take (uploaded, with a state that is not a good one) is withdrawn again,
// never uploaded afresh. A sheet held for review stays held. Rows queued for
// upload are set to "201-等待上传". Nothing is registered: the caller does
// that.
TRetryPlan PlanRetry(const QSqlDatabase& db, const QString& batchId, bool autoUpload,
                     int kinds = RetryAll);

// "撤消当前批次": a withdrawal for every uploaded paper of the batch not yet
// withdrawn; their rows are set to "201-等待上传".
QList<TScanPaper> PlanWithdrawal(const QSqlDatabase& db, const QString& batchId);

// The batch's unfinished papers not queued: their caption and full image
// paths.
struct TPaperFiles {
    QString caption;
    QString front;
    QString back;
};
QList<TPaperFiles> UnfinishedPaperFiles(const QSqlDatabase& db, const QString& batchId);

// Walks `papers`, calling `step` on each until it fails or `cancel` turns
// true; `progress` is told the caption first. Returns the papers done; on
// a failure `error` says what and which paper.
int ForEachPaper(const QList<TPaperFiles>& papers,
                 const std::function<bool(const TPaperFiles&, QString*)>& step,
                 const std::function<void(const QString& caption)>& progress,
                 const std::atomic<bool>& cancel, QString* error);

}  // namespace tallisk
