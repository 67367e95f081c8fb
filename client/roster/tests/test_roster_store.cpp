// tStudent replaced by an imported roster, and the roster lists.
#include "roster/roster_store.h"
#include "store_test_support.h"

#include <gtest/gtest.h>

#include <QSqlQuery>

namespace tallisk {
namespace {

using RosterStore = testing::StoreTest;

QStringList ListedNames(const QSqlDatabase& db, const TRosterQuery& query) {
    QList<TRosterRow> rows;
    QString error;
    EXPECT_TRUE(ReadRosterRows(db, query, &rows, &error)) << error.toStdString();
    QStringList names;
    for (const TRosterRow& row : rows) {
        names << row.student.name;
    }
    return names;
}

TEST_F(RosterStore, ReplacesTheWholeRosterWithEmptyPlatformColumns) {
    const QSqlDatabase db = dm_->connection();
    ASSERT_TRUE(dm_->RunSQL(
        "insert into tStudent values ('g1', '高一', 'c1', '高一(1)班', 's1', '旧生', '001', "
        "'1', '1')"));
    // A name with a quote travels as a bound value.
    const QList<TRosterStudent> students = {
        {"张三", "高一(1)班", "00123", "第1考场", "1"},
        {"O'Neil", "高一(2)班", "20250101", "", ""},
    };
    QString error;
    ASSERT_TRUE(ReplaceRoster(db, students, &error)) << error.toStdString();
    EXPECT_EQ(
        testing::rows(db, "select * from tStudent order by StudentNumber"),
        (QStringList{"|||高一(1)班||张三|00123|第1考场|1", "|||高一(2)班||O'Neil|20250101||"}));

    QList<TRosterRow> rows;
    ASSERT_TRUE(ReadRosterRows(db, StudentsWithNumberQuery("00123"), &rows, &error));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].student, students[0]);
    EXPECT_EQ(rows[0].gradeId, QString(""));
}

TEST_F(RosterStore, AFailedWriteKeepsThePreviousRoster) {
    const QSqlDatabase db = dm_->connection();
    ASSERT_TRUE(
        dm_->RunSQL("insert into tStudent (StudentName, StudentNumber) values ('旧生', "
                    "'001')"));
    // The store refuses the last row, after the delete and the first inserts.
    ASSERT_TRUE(
        dm_->RunSQL("create trigger refuse before insert on tStudent "
                    "when new.StudentName = '坏' begin select raise(abort, 'refused'); "
                    "end"));
    QString error;
    EXPECT_FALSE(ReplaceRoster(db, {{"张三", "", "1", "", ""}, {"坏", "", "2", "", ""}}, &error));
    EXPECT_TRUE(error.contains("refused")) << error.toStdString();
    EXPECT_TRUE(error.contains("the previous roster is kept")) << error.toStdString();
    EXPECT_EQ(testing::rows(db, "select StudentName, StudentNumber from tStudent"),
              QStringList{"旧生|001"});
    // The connection is usable afterwards (no transaction left open).
    EXPECT_TRUE(ReplaceRoster(db, {{"张三", "", "1", "", ""}}, &error)) << error.toStdString();
    EXPECT_EQ(testing::rows(db, "select StudentName from tStudent"), QStringList{"张三"});
}

TEST_F(RosterStore, ListsInTheirOrder) {
    const QSqlDatabase db = dm_->connection();
    const char* inserts[] = {
        "insert into tStudent values ('2', '', 'b', '一班', '', '丙', '003', '', '10')",
        "insert into tStudent values ('1', '', 'a', '二班', '', '乙', '102', NULL, '2')",
        "insert into tStudent values ('1', '', 'a', '二班', '', '甲', '101', '3', '1')",
        "insert into tStudent values ('2', '', 'b', '一班', '', '丁', '001', '', NULL)",
        "insert into tStudent values ('2', '', 'a', '一班', '', '戊', '002', '3', '')",
    };
    for (const char* insert : inserts) {
        ASSERT_TRUE(dm_->RunSQL(insert));
    }
    const struct {
        const char* list;
        TRosterQuery query;
        QStringList names;
    } cases[] = {
        // gradeId, classID, StudentName (names compare by their UTF-8 bytes)
        {"all", AllStudentsQuery(), {"乙", "甲", "戊", "丁", "丙"}},
        // empty and NULL rooms are one room; seats as numbers, none first
        {"room ''", StudentsInRoomQuery(""), {"丁", "乙", "丙"}},
        {"room null", StudentsInRoomQuery(QString()), {"丁", "乙", "丙"}},
        {"room 3", StudentsInRoomQuery("3"), {"戊", "甲"}},
        {"class", StudentsInClassQuery("一班"), {"丁", "戊", "丙"}},
        {"number", StudentsWithNumberQuery("102"), {"乙"}},
        {"no number", StudentsWithNumberQuery("999"), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListedNames(db, c.query), c.names) << c.list;
    }
}

}  // namespace
}  // namespace tallisk
