// Sheets whose work was lost with the process: a scan or a run killed before
// it could write Task.json leaves paper rows waiting for detection or upload
// that no registry holds. At start-up, after Task.json was restored, they are
// queued again from what the store keeps, so no completed sheet is lost.
#pragma once

#include <QSqlDatabase>

namespace tallisk {

struct TRequeued {
    int detect = 0;    // rows in "101-等待识别"
    int upload = 0;    // recognised rows in "201-等待上传"
    int withdraw = 0;  // uploaded rows in "201-等待上传": a withdrawal in flight
};

// Queues every stranded row of the store whose id no task of either
// registry carries. A detection task uploads afterwards when
// `autoUpload` is set, as a scan would have.
TRequeued RequeueStrandedSheets(const QSqlDatabase& db, bool autoUpload);

class TPipelineHost;

// What the start-up restore found.
struct TRestoreReport {
    TRequeued requeued;
    // Set when Task.json could not be read whole: what was read is restored,
    // the file is kept as this copy and the operator told (host tips).
    QString damagedTaskFile;
};

// The start-up restore: the tasks of Task.json, which is then removed so
// that a later crash cannot replay them (a damaged file is kept aside as
// Task.json.damaged), then the stranded rows. Returns the number of tasks
// registered. Call it on the host's thread.
int RestorePendingWork(TPipelineHost* host, const QSqlDatabase& db, bool autoUpload,
                       TRestoreReport* report = nullptr);

}  // namespace tallisk
