// Helpers of the store tests: direct reads of the database under test.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tallisk::testing {

// Column names of a table, in table order.
inline QStringList columnNames(const QSqlDatabase& db, const QString& table) {
    QStringList names;
    QSqlQuery query(db);
    query.prepare("select name from pragma_table_info(?)");
    query.addBindValue(table);
    query.exec();
    while (query.next()) {
        names.append(query.value(0).toString());
    }
    return names;
}

// Every row of a query, each as its values joined by "|" (NULL as "<null>").
inline QStringList rows(const QSqlDatabase& db, const QString& sql) {
    QStringList result;
    QSqlQuery query(db);
    query.exec(sql);
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i) {
            values.append(query.isNull(i) ? QStringLiteral("<null>") : query.value(i).toString());
        }
        result.append(values.join(u'|'));
    }
    return result;
}

}  // namespace tallisk::testing
