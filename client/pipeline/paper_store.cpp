#include "pipeline/paper_store.h"

#include "foundation/log.h"
#include "store/data_module.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace tallisk {

void MarkPaper(TScanPaper& paper, const char* state, const QString& subject,
               const QString& source) {
    paper.PaperState = QString::fromUtf8(state);
    WriteLog(source, paper.PaperState + u',' + subject, LogError);
}

QString NonNullText(const QString& value) {
    return value.isNull() ? QStringLiteral("") : value;
}

std::optional<QVariantList> FirstRow(const QSqlDatabase& db, const QString& sql,
                                     const QVariantList& values) {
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
    return {};
}

std::optional<TBatchCounters> AddToBatchCounters(const QSqlDatabase& db, const QString& batchId,
                                                 const TBatchCounterSql& sql,
                                                 TCounterChange change) {
    const std::optional<QVariantList> row = FirstRow(db, sql.select, {batchId});
    if (!row) {
        return std::nullopt;
    }
    const TBatchCounters counters{row->at(0).toInt() + change.ok, row->at(1).toInt() + change.err,
                                  row->at(2).toInt()};
    ExecQuery(db, sql.update, {counters.ok, counters.err, batchId});
    return counters;
}

}  // namespace tallisk
