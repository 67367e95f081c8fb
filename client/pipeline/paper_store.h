// What the detection and upload threads share when they store a paper's
// result: marking the paper, reading its row and moving its batch's
// counters. The database steps run on the host's thread, over its connection,
// and raise EDatabaseError when a statement fails.
#pragma once

#include "pipeline/task_records.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <optional>

namespace tallisk {

// Sets `state` as the paper's state and logs it as an error under `source`,
// with what it concerns.
void MarkPaper(TScanPaper& paper, const char* state, const QString& subject, const QString& source);

// A text the database and the platform get as empty rather than missing.
QString NonNullText(const QString& value);

// The first row `sql` selects with `values` bound, read whole; nullopt when it
// selects none.
std::optional<QVariantList> FirstRow(const QSqlDatabase& db, const QString& sql,
                                     const QVariantList& values);

// How a paper's new result moves its batch's success and error counters.
struct TCounterChange {
    int ok = 0;
    int err = 0;
    bool none() const { return ok == 0 && err == 0; }
};

// The change for a result going from `before` to `now`: 1 success, -1
// failure, 0 none yet.
TCounterChange ResultCounterChange(int now, int before);

// One pair of batch counters, both statements bound to the batch id: `select`
// reads the success and error counters and the count they are measured
// against, `update` writes the two counters.
struct TBatchCounterSql {
    QString select;
    QString update;
};

struct TBatchCounters {
    int ok = 0;
    int err = 0;
    int of = 0;  // the count they are measured against
};

// Adds `change` to the batch's counters and returns them as stored; nullopt
// when the batch has no row.
std::optional<TBatchCounters> AddToBatchCounters(const QSqlDatabase& db, const QString& batchId,
                                                 const TBatchCounterSql& sql,
                                                 TCounterChange change);

// What storing a detection result did.
// On the store's thread, before a detection is stored: a sheet read without
// fault whose student has a sheet of the same paper uploaded already from
// another row (not withdrawn) is held ("118-", naming that row's batch), so a
// stack scanned twice is not uploaded twice. True when it was held.
bool HoldRepeatedStudent(const QSqlDatabase& db, TScanPaper& paper);

struct TStoredDetection {
    bool counted = false;  // the batch counters moved
    TBatchCounters batch;  // as stored, when counted
};

// Writes the recognition fields of `paper` into its row (by ID) and moves
// its batch's detection counters by the change of DetResult. A missing row
// or batch sets the paper's "111-" state, logged under `source`.
TStoredDetection StoreDetectionResult(const QSqlDatabase& db, TScanPaper& paper,
                                      const QString& source);

}  // namespace tallisk
