// The selection of students from tStudent: which rows each choice takes and
// in which order the tickets come out.
#include "foundation/globals.h"
#include "foundation/startup.h"
#include "store/data_module.h"
#include "tickets/ticket_students.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QVariant>

namespace {

using tallisk::TTicketSelection;

// One student row to insert into tStudent. The room is a QVariant so that QVariant(QString()) can
// bind as NULL while QStringLiteral("") stores an empty text; SetUp's count of NULL rooms checks
// that difference.
struct Row {
    const char* grade;
    const char* classId;
    const char* className;
    const char* name;
    const char* number;
    QVariant room;  // null for a missing room
    const char* seat;
};

class TicketStudents : public ::testing::Test {
  protected:
    // Each test gets its own temporary installation folder and a new data module. UpdateDBBySQL
    // runs before any insert, because the inserts need the tStudent table to exist, as
    // AMissingTableIsAnError shows.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        tallisk::SetInstallFolder(dir_.path());
        dm_ = std::make_unique<tallisk::TDM>();
        ASSERT_TRUE(dm_->connected());
        dm_->UpdateDBBySQL();
        // The rows are in no sorted order, so the expected lists test the order the read imposes.
        // The g2/c22 row shares the class name of g1/c11, which lets a selection by class name
        // reach across grades. Room A holds seats "10" and "2": ordered by value, 吴 (2) comes
        // before 周 (10), while text order would put "10" first.
        const Row rows[] = {
            {"g2", "c21", "高二(1)班", "周", "2002", QVariant(QStringLiteral("A")), "10"},
            {"g1", "c12", "高一(2)班", "吴", "1003", QVariant(QStringLiteral("A")), "2"},
            {"g1", "c11", "高一(1)班", "郑", "1001", QVariant(QString()), "3"},
            {"g1", "c11", "高一(1)班", "王", "0999", QVariant(QStringLiteral("")), "1"},
            {"g1", "c11", "高一(1)班", "冯", "1002", QVariant(QStringLiteral("B")), "1"},
            {"g2", "c22", "高一(1)班", "陈", "2001", QVariant(QStringLiteral("' or '1'='1")), "1"},
        };
        // Every value is bound through a "?" placeholder. The number also fills StudentID, and the
        // grade id also fills gradeName.
        for (const Row& row : rows) {
            ASSERT_TRUE(dm_->RunSQL(
                QStringLiteral("insert into tStudent (gradeId, gradeName, classID, className, "
                               "StudentID, StudentName, StudentNumber, ExaminationRoom, "
                               "ExaminationSeat) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {QString::fromUtf8(row.grade), QString::fromUtf8(row.grade),
                 QString::fromUtf8(row.classId), QString::fromUtf8(row.className),
                 QString::fromUtf8(row.number), QString::fromUtf8(row.name),
                 QString::fromUtf8(row.number), row.room, QString::fromUtf8(row.seat)}));
        }
        // A missing room stays NULL in the table, not an empty text.
        ASSERT_EQ(dm_->ReturnFirstFields(
                         QStringLiteral("select count(*) from tStudent where ExaminationRoom "
                                        "is null"))
                      .toInt(),
                  1);
    }
    // The data module is released here, before the fixture's members are destroyed and the
    // temporary folder is removed.
    void TearDown() override { dm_.reset(); }

    // Reduces a read to the students' names in the order they came back, so each case checks both
    // which rows were taken and their order. A failed read is a non-fatal failure and gives
    // whatever students the read returned.
    QStringList names(TTicketSelection selection, const QString& value) {
        const tallisk::TTicketStudentsRead read =
            tallisk::ReadTicketStudents(dm_->connection(), selection, value);
        EXPECT_TRUE(read.ok) << read.error.toStdString();
        QStringList result;
        for (const tallisk::TTicketStudent& student : read.students) {
            result << student.name;
        }
        return result;
    }

    // Declared before dm_, so the folder outlives the data module that uses it.
    QTemporaryDir dir_;
    std::unique_ptr<tallisk::TDM> dm_;
};

TEST_F(TicketStudents, EachSelectionTakesItsRowsInTicketOrder) {
    struct Case {
        const char* what;
        TTicketSelection selection;
        QString value;
        QStringList expected;
    };
    // In "no room", a null value and "" both take 王 (room "") and 郑 (room NULL), in seat order 1
    // then 3. "999" finds nobody, so the number is compared as text and not as a numeric value.
    // The quoted room text selects only 陈, so the value is matched as data. In "everyone", g1's
    // class c11 comes first as 冯, 王, 郑, then c12, then g2.
    const Case cases[] = {
        // Empty and missing rooms are one room; seats by their value.
        {"no room", TTicketSelection::Room, QString(), {"王", "郑"}},
        {"empty room", TTicketSelection::Room, QStringLiteral(""), {"王", "郑"}},
        {"room A by seat value", TTicketSelection::Room, QStringLiteral("A"), {"吴", "周"}},
        {"room text taken as a value",
         TTicketSelection::Room,
         QStringLiteral("' or '1'='1"),
         {"陈"}},
        {"class by id", TTicketSelection::Class, QStringLiteral("c11"), {"王", "郑", "冯"}},
        {"class by name across grades",
         TTicketSelection::Class,
         QStringLiteral("高一(1)班"),
         {"王", "郑", "冯", "陈"}},
        {"number with its leading zero", TTicketSelection::Number, QStringLiteral("0999"), {"王"}},
        {"number without it", TTicketSelection::Number, QStringLiteral("999"), {}},
        {"everyone by grade, class, name",
         TTicketSelection::All,
         QString(),
         {"冯", "王", "郑", "吴", "周", "陈"}},
    };
    // SCOPED_TRACE names the failing case in each message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(names(c.selection, c.value), c.expected);
    }
}

// The number 2002 matches exactly one row, and every field the ticket prints is checked against
// that row.
TEST_F(TicketStudents, CarriesEveryFieldOfTheTicket) {
    const tallisk::TTicketStudentsRead read =
        tallisk::ReadTicketStudents(dm_->connection(), TTicketSelection::Number, "2002");
    ASSERT_TRUE(read.ok);
    ASSERT_EQ(read.students.size(), 1);
    const tallisk::TTicketStudent& s = read.students[0];
    EXPECT_EQ(s.number, QStringLiteral("2002"));
    EXPECT_EQ(s.name, QStringLiteral("周"));
    EXPECT_EQ(s.className, QStringLiteral("高二(1)班"));
    EXPECT_EQ(s.room, QStringLiteral("A"));
    EXPECT_EQ(s.seat, QStringLiteral("10"));
}

// Without the table the read reports ok false and an error that names tStudent, rather than an
// empty list of students.
TEST_F(TicketStudents, AMissingTableIsAnError) {
    ASSERT_TRUE(dm_->RunSQL(QStringLiteral("drop table tStudent")));
    const tallisk::TTicketStudentsRead read =
        tallisk::ReadTicketStudents(dm_->connection(), TTicketSelection::All, QString());
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.error.contains(QStringLiteral("tStudent"))) << read.error.toStdString();
}

}  // namespace
