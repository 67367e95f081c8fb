// Helpers of the tests that work on a local store: a fresh installation
// whose database has the schema, and direct reads of that database.
#pragma once

#include "store/data_module.h"
#include "test_support.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace tallisk::testing {

// A fresh installation folder with the data module open on its database,
// the schema brought up to date.
class StoreTest : public InstallFolderTest {
  protected:
    void SetUp() override {
        InstallFolderTest::SetUp();
        dm_ = std::make_unique<TDM>();
        ASSERT_TRUE(dm_->connected());
        dm_->UpdateDBBySQL();
    }
    void TearDown() override {
        dm_.reset();
        InstallFolderTest::TearDown();
    }

    std::unique_ptr<TDM> dm_;
};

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
