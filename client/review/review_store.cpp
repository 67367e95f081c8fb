#include "review/review_store.h"

#include "foundation/common.h"
#include "foundation/log.h"
#include "pipeline/paper_states.h"
#include "pipeline/paper_store.h"
#include "scan/paper_records.h"
#include "store/data_module.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tallisk {

namespace {

const QString kUpdateSource = QStringLiteral("TfrmPaperInfo.UpdateDB");

}  // namespace

std::optional<TPaperToReview> PaperToReview(const QSqlDatabase& db, const QString& paperId,
                                            bool addUploadTask) {
    try {
        QSqlQuery query =
            ExecQuery(db, QStringLiteral("select * from tScanPaperData where id = ?"), {paperId});
        if (!query.next()) {
            return std::nullopt;
        }
        const QSqlRecord row = query.record();
        const std::optional<TBatchSelection> batch =
            ReadBatchSelection(db, row.value(QStringLiteral("BatchID")).toString());
        if (!batch) {
            return std::nullopt;
        }
        TPaperToReview records{UploadRecordFromRow(row, *batch),
                               DetectTaskFromRow(row, *batch, addUploadTask)};
        records.task.MixScan = true;
        records.task.RenewTemplateJson = false;
        return records;
    } catch (const std::exception& error) {
        WriteLog(QStringLiteral("TfrmPaperInfo.OpenPaper"), QString::fromUtf8(error.what()),
                 LogError);
        return std::nullopt;
    }
}

void MarkConfirmed(TScanPaper& paper) {
    paper.DetResult = 1;
    paper.PaperState = QString::fromUtf8(PaperStates::kConfirmed);
    paper.IsUpdate = 0;
    paper.isException = QStringLiteral("1");
}

bool WriteReviewedPaper(const QSqlDatabase& db, TScanPaper& paper) {
    QSqlDatabase connection = db;
    const bool inTransaction = connection.transaction();
    try {
        const QString stateBefore = paper.PaperState;
        StoreDetectionResult(db, paper, kUpdateSource);
        if (inTransaction && !connection.commit()) {
            throw EDatabaseError(connection.lastError().text());
        }
        return paper.PaperState == stateBefore;
    } catch (const std::exception& error) {
        if (inTransaction) {
            connection.rollback();
        }
        WriteLog(kUpdateSource, QString::fromUtf8(error.what()), LogError);
        return false;
    }
}

std::optional<QString> NeighbourInReview(const QSqlDatabase& db, const QString& batchId,
                                         const QString& paperId, bool forward) {
    // Ids are compared as the batch's order compares them.
    const QString sql =
        forward ? QStringLiteral(
                      "select id from tScanPaperData where BatchId = ? and id > ? and "
                      "DetResult = -1 and ifnull(UplResult, 0) <> 1 order by id limit 1")
                : QStringLiteral(
                      "select id from tScanPaperData where BatchId = ? and id < ? and "
                      "DetResult = -1 and ifnull(UplResult, 0) <> 1 order by id desc "
                      "limit 1");
    try {
        const std::optional<QVariantList> row = FirstRow(db, sql, {batchId, paperId});
        if (!row) {
            return std::nullopt;
        }
        return row->at(0).toString();
    } catch (const std::exception& error) {
        WriteLog(QStringLiteral("TfrmPaperInfo.NextPaper"), QString::fromUtf8(error.what()),
                 LogError);
        return std::nullopt;
    }
}

bool RenumberLocalSheet(const QSqlDatabase& db, const QString& frontImageName,
                        const QString& newNumber) {
    try {
        const std::optional<QVariantList> student =
            FirstRow(db,
                     QStringLiteral("select gradeName, className, StudentID, StudentName from "
                                    "tStudent where StudentNumber = ?"),
                     {newNumber});
        const auto field = [&](int column) {
            return student ? NonNullText(student->at(column).toString()) : QStringLiteral("");
        };
        QSqlQuery query = ExecQuery(
            db,
            QStringLiteral("update tScanPaperData set GradeName = ?, ClassName = ?, StudentID = ?, "
                           "StudentNumber = ?, StudentName = ? where ImageNameA = ?"),
            {field(0), field(1), field(2), newNumber, field(3), frontImageName});
        return query.numRowsAffected() > 0;
    } catch (const std::exception& error) {
        WriteLog(QStringLiteral("TfrmPaperInfo.RenumberLocalSheet"),
                 QString::fromUtf8(error.what()), LogError);
        return false;
    }
}

}  // namespace tallisk
