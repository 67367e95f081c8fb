// tallisk-cli roster import: the roster replaced only by a file read whole.
#include "roster_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace tallisk {
namespace {

// Each test gets its own temporary directory. Its home subdirectory serves as the CLI's home and
// holds the database the CLI writes.
class RosterCli : public ::testing::Test {
  protected:
    testing::CliOutcome run(const QStringList& args) const {
        // Runs the CLI binary at TALLISK_CLI_PATH against this test's home. A time-out is recorded
        // as a test failure, but the outcome is still returned.
        testing::CliOutcome outcome = testing::runCli(TALLISK_CLI_PATH, home(), args);
        EXPECT_FALSE(outcome.timedOut);
        return outcome;
    }
    QString home() const { return dir_.path() + "/home"; }
    QString path(const QString& name) const { return dir_.path() + u'/' + name; }

    // The names in tStudent, read over a connection of the test's own.
    QStringList names() const {
        QStringList result;
        {
            // A named connection keeps the check off the default connection. The inner scope
            // destroys the database handle and the query before removeDatabase, because Qt warns
            // when a connection is removed while still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "roster-cli-check");
            db.setDatabaseName(home() + "/DB/LocalDB.db");
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            // Ordering by rowid returns the names in the order the import inserted them.
            query.exec("select StudentName from tStudent order by rowid");
            while (query.next()) {
                result << query.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase("roster-cli-check");
        return result;
    }

    QTemporaryDir dir_;
};

TEST_F(RosterCli, ImportsAndKeepsTheRosterOnAnyFailure) {
    const QString good = path("roster.xlsx");
    ASSERT_TRUE(testing::WriteXlsxRoster(good, false));
    testing::CliOutcome outcome = run({"roster", "import", good});
    EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
    // The four students come from rows 2 to 5 of the fixture, since row 6 has no name. No
    // replacement is reported because this home starts with no roster.
    EXPECT_EQ(outcome.out, QStringLiteral("4 students imported\n"));
    const QStringList imported = {"张三", "李四", "欧阳娜娜", "王五"};
    EXPECT_EQ(names(), imported);

    const QString truncated = path("truncated.xlsx");
    const QByteArray bytes = testing::ReadBytes(good);
    // Dropping the last 200 bytes removes the end of the zip, where its central directory lies, so
    // the reader reports a damaged archive.
    ASSERT_TRUE(testing::WriteBytes(truncated, bytes.left(bytes.size() - 200)));
    const QString noName = path("no-name.csv");
    // Row 2 has a class but no name. Unlike a later nameless row, which ends the roster, a
    // nameless first student row fails the whole file.
    ASSERT_TRUE(testing::WriteBytes(noName, "姓名,班级\n,高一(1)班\n赵六,高一(3)班\n"));
    const struct {
        QString file;
        const char* reason;
    } failures[] = {
        {truncated, "damaged zip archive"},
        {noName, "row 2 has no name in column A"},
        {path("absent.xls"), "does not exist"},
    };
    for (const auto& f : failures) {
        outcome = run({"roster", "import", f.file});
        EXPECT_EQ(outcome.status, 1) << f.reason;
        EXPECT_TRUE(outcome.err.contains(f.file + ": ")) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.err.contains(f.reason)) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.err.contains("the previous roster is kept"))
            << outcome.err.toStdString();
        // Each failed import must leave tStudent exactly as the first successful import wrote it.
        EXPECT_EQ(names(), imported) << f.reason;
    }

    outcome = run({"roster", "import"});
    // A missing FILE is a usage error and exits with 2, distinct from 1 for a file that could not
    // be imported. The usage line is printed on stderr.
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(outcome.err.contains("roster needs import FILE")) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains("roster import FILE\n")) << outcome.err.toStdString();
}

// What an import did is said: the roster it replaced, the admission numbers
// given their zeros back, and those left for the operator to check.
TEST_F(RosterCli, SaysWhatItReplacedAndWhichNumbersItPadded) {
    const QString numbers = path("numbers.xlsx");
    // 04301155 is an 8-digit text, which sets the width, so 4301156 stored as a number is padded
    // to 04301156.
    ASSERT_TRUE(testing::WriteXlsxNumbers(numbers, {QStringLiteral("04301155"), 4301156}));
    testing::CliOutcome outcome = run({"roster", "import", numbers});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_EQ(outcome.out, QStringLiteral("2 students imported\n"
                                          "1 admission numbers stored as numbers got their "
                                          "leading zeros back (padded to 8 digits like the "
                                          "others)\n"));

    const QString mixed = path("mixed.xlsx");
    ASSERT_TRUE(testing::WriteXlsxRoster(mixed, false));
    outcome = run({"roster", "import", mixed});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    // The replaced roster is the 2 students imported just before in this test's own home.
    EXPECT_EQ(outcome.out,
              QStringLiteral("4 students imported; the previous roster of 2 students was "
                             "replaced\n"));
    // The admission numbers have widths 5, 6 and 8, so no single width applies. One number is left
    // as read and reported as a warning on stderr, while the import still exits with 0.
    EXPECT_TRUE(outcome.err.startsWith(QStringLiteral("tallisk-cli: warning: 1 admission numbers")))
        << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("(5, 6, 8 digits)")))
        << outcome.err.toStdString();
    EXPECT_EQ(names(), QStringList({"张三", "李四", "欧阳娜娜", "王五"}));
}

}  // namespace
}  // namespace tallisk
