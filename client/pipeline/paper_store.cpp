/*
 * Stores a paper's recognition result in its tScanPaperData row and moves its batch's counters in
 * tBatchInfo. StoreDetectionResult first reads the row's previous DetResult, then writes every
 * recognition field. It then gets the counter change from the old and new results through
 * ResultCounterChange and applies it with AddToBatchCounters, which reads the counters and
 * rewrites them in two statements. When HoldRepeatedStudent runs before the store, the -1 it sets
 * is what gets stored and counted as an error.
 */
#include "pipeline/paper_store.h"

#include "foundation/log.h"
#include "pipeline/paper_states.h"
#include "store/data_module.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace tallisk {

// The state is converted from UTF-8. The log line is "state,subject" at error level. No other
// field of the paper changes.
void MarkPaper(TScanPaper& paper, const char* state, const QString& subject,
               const QString& source) {
    paper.PaperState = QString::fromUtf8(state);
    WriteLog(source, paper.PaperState + u',' + subject, LogError);
}

QString NonNullText(const QString& value) {
    // Only a null QString is replaced, and an empty one passes through, so every bound text is a
    // non-null value.
    return value.isNull() ? QStringLiteral("") : value;
}

std::optional<QVariantList> FirstRow(const QSqlDatabase& db, const QString& sql,
                                     const QVariantList& values) {
    // Only the first row is read, and any further rows are left unread. The list gets one entry
    // per column of the query's record.
    QSqlQuery query = ExecQuery(db, sql, values);
    if (!query.next()) {
        return std::nullopt;
    }
    QVariantList row;
    for (int column = 0; column < query.record().count(); ++column) {
        row.append(query.value(column));
    }
    return row;
}

// Worked cases: 0→1 gives {1,0}, -1→1 gives {1,-1}, 0→-1 gives {0,1} and 1→-1 gives {-1,1}.
TCounterChange ResultCounterChange(int now, int before) {
    if (now == 1) {
        if (before == 0) {
            return {1, 0};
        }
        if (before == -1) {
            return {1, -1};
        }
    } else if (now == -1) {
        if (before == 0) {
            return {0, 1};
        }
        if (before == 1) {
            return {-1, 1};
        }
    }
    // Every other pair gives no change. This includes an unchanged result, a result going back to
    // 0 and a `before` outside -1..1.
    return {};
}

std::optional<TBatchCounters> AddToBatchCounters(const QSqlDatabase& db, const QString& batchId,
                                                 const TBatchCounterSql& sql,
                                                 TCounterChange change) {
    const std::optional<QVariantList> row = FirstRow(db, sql.select, {batchId});
    if (!row) {
        return std::nullopt;
    }
    // The indexes assume `select` lists the success counter, the error counter and the reference
    // count in that order. For example, 10 and 3 with change {1,-1} become 11 and 2, and `of` is
    // passed through as read.
    const TBatchCounters counters{row->at(0).toInt() + change.ok, row->at(1).toInt() + change.err,
                                  row->at(2).toInt()};
    // The values written are the read ones plus the change, with nothing else between the two
    // statements.
    ExecQuery(db, sql.update, {counters.ok, counters.err, batchId});
    return counters;
}

bool HoldRepeatedStudent(const QSqlDatabase& db, TScanPaper& paper) {
    // Only fault-free readings (DetResult 1) that have a non-blank admission number and a paper
    // code are checked.
    if (paper.DetResult != 1 || paper.StudentNumber.trimmed().isEmpty() ||
        paper.PaperQcode.isEmpty()) {
        return false;
    }
    // Any other row (id differs) with the same paper code and trimmed admission number that is
    // uploaded and not withdrawn counts. One match is enough.
    const std::optional<QVariantList> earlier =
        FirstRow(db,
                 QStringLiteral(
                     "Select BatchID from tScanPaperData where PaperQCode = ? and "
                     "StudentNumber = ? and id <> ? and UplResult = 1 and PaperState <> ? limit 1"),
                 {paper.PaperQcode, paper.StudentNumber.trimmed(), paper.ID,
                  QString::fromUtf8(PaperStates::kWithdrawn)});
    if (!earlier) {
        return false;
    }
    paper.PaperState =
        QString::fromUtf8(PaperStates::kStudentUploaded).arg(earlier->at(0).toString());
    // Turning the result to -1 makes a following StoreDetectionResult count this sheet as an error
    // instead of a success.
    paper.DetResult = -1;
    WriteLog(QStringLiteral("TDetectThread.UpdateDB"), paper.PaperState + u',' + paper.ID, LogInfo);
    return true;
}

TStoredDetection StoreDetectionResult(const QSqlDatabase& db, TScanPaper& paper,
                                      const QString& source) {
    // Built once, on the first call.
    static const TBatchCounterSql kDetectionCounters{
        QStringLiteral("Select DetCount, DetErrCount, NumCount from tBatchInfo where BatchID = ?"),
        QStringLiteral("update tBatchInfo set DetCount = ?, DetErrCount = ? where BatchID = ?")};
    // The old DetResult must be read before the update overwrites it, because the counter change
    // is derived from both values.
    const std::optional<QVariantList> row = FirstRow(
        db, QStringLiteral("Select DetResult from tScanPaperData where id = ?"), {paper.ID});
    if (!row) {
        // With no row, nothing is written and no counter moves.
        MarkPaper(paper, PaperStates::kDetectRowMissing, paper.ID, source);
        return {};
    }
    const int before = row->at(0).toInt();
    ExecQuery(
        db,
        QStringLiteral("update tScanPaperData set PaperQCode = ?, PaperName = ?, GradeName = ?, "
                       "ClassName = ?, StudentID = ?, StudentNumber = ?, StudentName = ?, "
                       "PaperAnswer = ?, NoneFlag = ?, PaperState = ?, OffSet = ?, DetResult = ?, "
                       "ExamCourseID = ?, DetectJSON = ?, UnfilledCount = ?, IsLocalJSON = ?, "
                       "DoubtJSON = ? where id = ?"),
        {NonNullText(paper.PaperQcode), NonNullText(paper.PaperName), NonNullText(paper.GradeName),
         NonNullText(paper.ClassName), NonNullText(paper.StudentId),
         NonNullText(paper.StudentNumber), NonNullText(paper.StudentName),
         NonNullText(paper.PaperAnswer), paper.NoneFlag, NonNullText(paper.PaperState),
         NonNullText(paper.OffSet), paper.DetResult, NonNullText(paper.ExamCourseID),
         NonNullText(paper.DetectJson), paper.UnfilledCount, paper.IsLocalJSON ? 1 : 0,
         NonNullText(paper.DoubtJson), paper.ID});

    // Example: a row stored with 0 and now read as -1 gives {0,1}, so only the error counter
    // rises.
    const TCounterChange change = ResultCounterChange(paper.DetResult, before);
    // The row was written, but with no change the batch is not read at all and the result reports
    // nothing counted.
    if (change.none()) {
        return {};
    }
    const std::optional<TBatchCounters> batch =
        AddToBatchCounters(db, paper.BatchID, kDetectionCounters, change);
    if (!batch) {
        // The paper's row is already updated at this point; only the counters could not be moved.
        MarkPaper(paper, PaperStates::kDetectBatchMissing, paper.BatchID, source);
        return {};
    }
    return {true, *batch};
}

}  // namespace tallisk
