// The import as the roster window runs it: read whole, then replaced.
#include "roster/roster_import.h"
#include "roster/roster_store.h"
#include "roster_fixtures.h"
#include "store_test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tallisk {
namespace {

using RosterImport = testing::StoreTest;

TEST_F(RosterImport, ADamagedWorkbookKeepsTheImportedRoster) {
    QTemporaryDir dir;
    const QString good = dir.path() + "/roster.xlsx";
    ASSERT_TRUE(testing::WriteXlsxRoster(good, false));
    TRosterImport imported = ImportRosterFile(dm_->connection(), good);
    ASSERT_TRUE(imported.ok) << imported.message.toStdString();
    EXPECT_EQ(imported.count, 4);
    const QStringList roster = testing::rows(
        dm_->connection(), "select StudentName, StudentNumber from tStudent order by rowid");
    EXPECT_EQ(roster,
              (QStringList{"张三|00123", "李四|20250101", "欧阳娜娜|004567", "王五|20250102"}));

    // The same workbook with its sheet's XML cut off in the middle of a row
    // that comes after valid ones: nothing of it may reach the table.
    const QString damaged = dir.path() + "/damaged.xlsx";
    ASSERT_TRUE(testing::WriteXlsxRoster(damaged, false));
    auto entries = testing::ReadZip(damaged);
    bool cut = false;
    for (auto& [name, content] : entries) {
        if (name == QLatin1String("xl/worksheets/sheet1.xml")) {
            content.truncate(content.indexOf("<row r=\"5\""));
            cut = content.size() > 0;
        }
    }
    ASSERT_TRUE(cut);
    ASSERT_TRUE(testing::WriteZip(damaged, entries));
    imported = ImportRosterFile(dm_->connection(), damaged);
    EXPECT_FALSE(imported.ok);
    EXPECT_EQ(imported.count, 0);
    EXPECT_TRUE(imported.message.startsWith(damaged + ": xl/worksheets/sheet1.xml is damaged XML"))
        << imported.message.toStdString();
    EXPECT_TRUE(imported.message.endsWith("the previous roster is kept"))
        << imported.message.toStdString();
    EXPECT_EQ(testing::rows(dm_->connection(),
                            "select StudentName, StudentNumber from tStudent order by rowid"),
              roster);
}

TEST_F(RosterImport, CountsTheRosterItReplacesAndThePaddedNumbers) {
    QTemporaryDir dir;
    EXPECT_EQ(RosterSize(dm_->connection()), 0);
    const QString numbers = dir.path() + "/numbers.xlsx";
    ASSERT_TRUE(testing::WriteXlsxNumbers(numbers, {QStringLiteral("04301155"), 4301156, 301157}));
    TRosterImport imported = ImportRosterFile(dm_->connection(), numbers);
    ASSERT_TRUE(imported.ok) << imported.message.toStdString();
    EXPECT_EQ(imported.count, 3);
    EXPECT_EQ(imported.replaced, 0);
    EXPECT_EQ(imported.numbers.padded, 2);
    EXPECT_EQ(RosterSize(dm_->connection()), 3);
    // The store keeps the numbers as the school typed them.
    EXPECT_EQ(testing::rows(dm_->connection(), "select StudentNumber from tStudent order by rowid"),
              (QStringList{"04301155", "04301156", "00301157"}));

    const QString roster = dir.path() + "/roster.xlsx";
    ASSERT_TRUE(testing::WriteXlsxRoster(roster, false));
    imported = ImportRosterFile(dm_->connection(), roster);
    ASSERT_TRUE(imported.ok) << imported.message.toStdString();
    EXPECT_EQ(imported.replaced, 3);
    EXPECT_EQ(RosterSize(dm_->connection()), 4);

    ASSERT_TRUE(dm_->RunSQL("drop table tStudent"));
    QString error;
    EXPECT_EQ(RosterSize(dm_->connection(), &error), -1);
    EXPECT_TRUE(error.contains("tStudent")) << error.toStdString();
}

}  // namespace
}  // namespace tallisk
