// The roster window offscreen: the forward search, the import that replaces
// the roster only when the whole file reads and the operator agrees, the
// admission numbers it pads, the list's order and grouping, the tickets'
// captions and selections, a missing ticket layout, and the platform
// download against platform-sim.
#include "window_test_support.h"

#include "foundation/globals.h"
#include "roster/frm_student_list.h"
#include "roster/roster_store.h"
#include "roster/roster_walk.h"
#include "roster_fixtures.h"
#include "service/web_service.h"
#include "store/data_module.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace tallisk {
namespace {

using testing::WaitFor;

// Types text as the keyboard would, Chinese included (QTest::keyClicks takes
// only ASCII).
void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

// Records one printTickets call: the admission numbers of the students handed over, in the order
// they came, and whether a preview was asked for.
struct PrintCall {
    QStringList numbers;
    bool preview = false;
};

// Each test gets a database seeded with five students and a window wired to fakes. The file and
// PDF choosers return chosenFile_ and pdfPath_, printing is collected in printed_ instead of
// reaching a printer, and every question goes through dialogs_.
class StudentList : public testing::PlatformSimSuite<testing::InstallFolder> {
  protected:
    // The client is configured from the sim before TDM is made, so the data module connects where
    // platform-sim expects. The schema update runs before the roster is replaced.
    void SetUp() override {
        PlatformSimSuite::SetUp();
        configure(sim_->clientConfig());
        dm_ = std::make_unique<TDM>();
        ASSERT_TRUE(dm_->connected());
        dm_->UpdateDBBySQL();
        QString error;
        // The seed drives the expectations below. 一班 holds 001 and 003. 二班 holds 002, 005 and 王五
        // without a number. 第1考场 has two students and 第2考场 one. 张伟 (003) and 张丽 (005) have no
        // room.
        ASSERT_TRUE(ReplaceRoster(dm_->connection(),
                                  {{"张三", "一班", "001", "第1考场", "1"},
                                   {"李四", "二班", "002", "第1考场", "2"},
                                   {"张伟", "一班", "003", "", "3"},
                                   {"王五", "二班", "", "第2考场", "1"},
                                   {"张丽", "二班", "005", "", "4"}},
                                  &error))
            << error.toStdString();
    }
    // The window goes first because its connection callback calls into dm_. The global service
    // pointer is cleared because the download test points it at a local object that dies with the
    // test.
    void TearDown() override {
        window_.reset();
        dm_.reset();
        ZELK_WebService = nullptr;
        PlatformSimSuite::TearDown();
    }

    // Replaces any window already open. The returned reference stays valid only until window_ is
    // reset or open runs again. An empty layoutPath leaves the window to find its ticket layout
    // itself.
    ui::TfrmStudentList& open(const QString& layoutPath = QString()) {
        ui::TStudentListOptions options;
        options.dialogs = &dialogs_;
        options.connection = [this] { return dm_->connection(); };
        options.databaseFile = LoginInfo.AdoConnStr;
        options.chooseFile = [this](QWidget*) { return chosenFile_; };
        options.printTickets = [this](QWidget*, const TTicketLayout&,
                                      const QList<TTicketStudent>& students, bool preview) {
            PrintCall call;
            for (const TTicketStudent& student : students) {
                call.numbers << student.number;
            }
            call.preview = preview;
            printed_.append(call);
        };
        options.choosePdf = [this](QWidget*) { return pdfPath_; };
        options.layoutPath = layoutPath;
        window_ = std::make_unique<ui::TfrmStudentList>(options);
        window_->show();
        return *window_;
    }

    // Bytes are written as given, so a test controls the encoding and any BOM. A failed open is
    // only an EXPECT, and the path is returned anyway. QFile closes and flushes when it leaves
    // scope.
    QString writeFile(const QString& name, const QByteArray& bytes) const {
        const QString path = scratch() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Each question shown is appended to asked as "kind: text". The tests set choice to 0 to take
    // the replacing answer, and otherwise leave the roster kept.
    testing::RecordingDialogs dialogs_;
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<ui::TfrmStudentList> window_;
    QString chosenFile_;
    QString pdfPath_;
    // One entry per printTickets call, in call order.
    QList<PrintCall> printed_;
};

// An empty box only informs; it does not search. With "张" the walk goes in list order: 张三 001 and
// 张伟 003 in 一班, then 张丽 005 in 二班.
TEST_F(StudentList, SearchWalksForwardOncePerPressAndStartsOverAfterAnEdit) {
    ui::TfrmStudentList& window = open();
    EXPECT_EQ(window.lblCount->text(), "数目:5");
    window.edtSearch->clear();
    window.btnSearch->click();
    EXPECT_EQ(dialogs_.asked, QStringList{"inform: 请输入准考证或姓名"});

    TypeText(window.edtSearch, "张");
    QStringList found;
    // Four presses for three matches: the fourth shows the walk ends with no current student
    // instead of wrapping to the top.
    for (int press = 0; press < 4; ++press) {
        QTest::keyClick(window.edtSearch, Qt::Key_Return);
        const TRosterRow* current = window.CurrentStudent();
        found << (current ? current->student.name : QStringLiteral("-"));
    }
    // The list goes by class, then admission number.
    EXPECT_EQ(found, QStringList({"张三", "张伟", "张丽", "-"}));
    EXPECT_EQ(window.btnSearch->text(), "向下查找");
    EXPECT_TRUE(window.LogLines().last().endsWith("没有找到相关学生信息"));
    // Each press that finds someone logs one line, so 张伟 appears exactly once.
    EXPECT_TRUE(window.LogLines().filter("找到 003 / 一班 /张伟").size() == 1);
    // An edit starts over from the top; numbers are found by their start.
    window.edtSearch->clear();
    TypeText(window.edtSearch, "00");
    // Editing the text puts the caption back to 查找 and the next press starts from the first row.
    // "00" is a prefix of 001, 002 and 005, and 001 comes first.
    EXPECT_EQ(window.btnSearch->text(), "查找");
    QTest::keyClick(window.edtSearch, Qt::Key_Return);
    EXPECT_EQ(window.CurrentStudent()->student.number, "001");
}

// 张伟 has no room, so the room button keeps its generic caption. The class and single buttons name
// 一班 and 003.
TEST_F(StudentList, TicketsFollowTheCurrentStudent) {
    ui::TfrmStudentList& window = open();
    TypeText(window.edtSearch, "张伟");
    window.btnSearch->click();
    EXPECT_EQ(window.btnPrintRoom->text(), "打印准考证【按考场】");
    EXPECT_EQ(window.btnPrintClass->text(), "打印准考证【一班】");
    EXPECT_EQ(window.btnPrintSingle->text(), "打印准考证【003】");
    // No room: the students without a room; the class by number; the single
    // ticket honours the preview box, the others always preview.
    window.chkPreview->setChecked(false);
    window.btnPrintRoom->click();
    window.btnPrintClass->click();
    window.btnPrintSingle->click();
    // Asserted so the indexing below cannot run past the list.
    ASSERT_EQ(printed_.size(), 3);
    // The roomless students are 003 and 005, so the room print prints both of them.
    EXPECT_EQ(printed_[0].numbers, QStringList({"003", "005"}));
    EXPECT_TRUE(printed_[0].preview);
    EXPECT_EQ(printed_[1].numbers, QStringList({"001", "003"}));
    EXPECT_EQ(printed_[2].numbers, QStringList({"003"}));
    EXPECT_FALSE(printed_[2].preview);

    // The PDF of the current student's room, written without a printer.
    pdfPath_ = scratch() + "/tickets.pdf";
    // The PDF covers the current student's room. For 张伟 that means the two roomless tickets, which
    // the log reports as （2 张）.
    window.btnPdf->click();
    EXPECT_GT(QFileInfo(pdfPath_).size(), 0);
    EXPECT_EQ(window.LogLines().filter("（2 张）").size(), 1);
}

TEST_F(StudentList, NothingToPrintAndAMissingLayoutAreSaid) {
    {
        // The layout path points at a file that was never written. Every print control is disabled
        // and the log ends by saying the layout is lost.
        ui::TfrmStudentList& window = open(scratch() + "/Report/Zkz.json");
        for (QWidget* control : std::initializer_list<QWidget*>{
                 window.btnPrintRoom, window.btnPrintClass, window.btnPrintSingle,
                 window.chkPreview, window.btnPdf}) {
            EXPECT_FALSE(control->isEnabled());
        }
        EXPECT_TRUE(window.LogLines().last().endsWith("准考证制作文件丢失！"));
        // The first window is destroyed before the table is emptied, so the second opens fresh
        // with the default layout.
        window_.reset();
    }
    QSqlQuery(dm_->connection()).exec("delete from tStudent");
    ui::TfrmStudentList& window = open();
    EXPECT_EQ(window.lblCount->text(), "无数据");
    EXPECT_EQ(window.btnPrintRoom->text(), "打印准考证【按考场】");
    // With no students, the room button warns once and nothing reaches printTickets.
    window.btnPrintRoom->click();
    EXPECT_EQ(dialogs_.asked, QStringList{"warn: 没有学生信息，请尝试同步学生信息！"});
    EXPECT_TRUE(printed_.isEmpty());
}

TEST_F(StudentList, AnImportReplacesTheRosterOnlyWhenTheWholeFileReads) {
    ui::TfrmStudentList& window = open();
    bool ok = false;
    bool finished = false;
    // The import finishes asynchronously. Its result arrives through importFinished, so each
    // import waits on that signal.
    QObject::connect(&window, &ui::TfrmStudentList::importFinished, [&](bool result) {
        ok = result;
        finished = true;
    });
    const auto importFile = [&](const QString& path) {
        // Reset before the click so WaitFor cannot be satisfied by the previous import's signal.
        finished = false;
        chosenFile_ = path;
        window.btnImport->click();
        EXPECT_TRUE(WaitFor([&] { return finished; }));
    };
    // Row 2 with an empty column A: nothing to import, the roster stays.
    importFile(writeFile("empty.csv", "姓名,班级,准考证号,考场,座位\n,一班,009,,\n"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(window.StudentCount(), 5);
    EXPECT_EQ(window.LogLines().filter("原学生名单未改动").size(), 1);
    EXPECT_EQ(dialogs_.asked.filter("error:").size(), 1);

    // The operator agrees to replace the five students there.
    dialogs_.choice = 0;
    // A UTF-8 file with a BOM. Only two students come in, as the counts below show, even though 孙三
    // after the all-empty row also has a name.
    importFile(writeFile("roster.csv",
                         "\xEF\xBB\xBF姓名,班级,准考证号,考场,座位\n"
                         "赵一,三班,00123,第3考场,1\n"
                         "钱二,三班,20250101,,2\n"
                         ",,,,\n"
                         "孙三,三班,20250102,,3\n"));
    EXPECT_TRUE(ok);
    ASSERT_EQ(window.StudentCount(), 2);
    EXPECT_EQ(dialogs_.matching("导入将用表格中的 2 个学生替换现有的 5 个学生").size(), 1)
        << dialogs_.asked.join('\n').toStdString();
    EXPECT_TRUE(window.LogLines().filter("数据导入完成，共导入 2 个学生").size() == 1);
    EXPECT_TRUE(window.LogLines().last().endsWith("原有的 5 个学生已被替换"));
    // Numbers read as text keep their leading zeros. The current student is 00123, which sorts
    // before 20250101 within 三班.
    EXPECT_EQ(window.CurrentStudent()->student.number, "00123");
}

// A school's workbook with its admission numbers typed as numbers: the
// operator is asked before the roster there goes (keeping it by default),
// told how many numbers got their zeros back, and sees them with their zeros.
TEST_F(StudentList, AnImportAsksBeforeReplacingAndSaysWhatItPadded) {
    ui::TfrmStudentList& window = open();
    bool ok = false;
    bool finished = false;
    QObject::connect(&window, &ui::TfrmStudentList::importFinished, [&](bool result) {
        ok = result;
        finished = true;
    });
    const auto importFile = [&](const QString& path) {
        finished = false;
        chosenFile_ = path;
        window.btnImport->click();
        EXPECT_TRUE(WaitFor([&] { return finished; }));
    };
    const QString numbers = scratch() + "/numbers.xlsx";
    // One number is stored as text ("04301155", eight digits) and two as plain numbers whose
    // leading zeros are lost.
    ASSERT_TRUE(testing::WriteXlsxNumbers(numbers, {QStringLiteral("04301155"), 4301156, 301157}));

    // Enter on the question keeps the roster.
    importFile(numbers);
    EXPECT_FALSE(ok);
    EXPECT_EQ(window.StudentCount(), 5);
    ASSERT_EQ(dialogs_.asked.size(), 1);
    const QString question = dialogs_.asked[0];
    EXPECT_TRUE(question.startsWith("choose: 导入将用表格中的 3 个学生替换现有的 5 个学生。"))
        << question.toStdString();
    EXPECT_TRUE(
        question.contains("2 个准考证号存为数字而丢失了前导零，已按其他准考证号的位数补足为 8 位"))
        << question.toStdString();
    EXPECT_TRUE(question.endsWith("[替换|不替换]")) << question.toStdString();
    EXPECT_TRUE(window.LogLines().last().endsWith("已取消导入，原学生名单未改动"));

    dialogs_.choice = 0;
    // After accepting, 4301156 becomes 04301156 and 301157 becomes 00301157, padded to the text
    // number's eight digits. They are shown in numeric order.
    importFile(numbers);
    EXPECT_TRUE(ok);
    QStringList shown;
    for (int i = 0; i < window.grdStudents->topLevelItemCount(); ++i) {
        shown << window.grdStudents->topLevelItem(i)->text(0);
    }
    EXPECT_EQ(shown, QStringList({"00301157", "04301155", "04301156"}));
    EXPECT_EQ(window.LogLines().filter("补足为 8 位").size(), 1);

    // Into an empty roster nothing is asked; what was padded, or could not
    // be, is told.
    QSqlQuery(dm_->connection()).exec("delete from tStudent");
    window.Reload();
    dialogs_.asked.clear();
    dialogs_.choice = -1;
    importFile(numbers);
    EXPECT_TRUE(ok);
    ASSERT_EQ(dialogs_.asked.size(), 1);
    EXPECT_TRUE(dialogs_.asked[0].startsWith("inform: 表格中有 2 个准考证号"))
        << dialogs_.asked[0].toStdString();

    // In this workbook the other numbers' widths disagree, and the question quotes them as 5, 6
    // and 8 digits. The one number that lost its zeros is then reported as a warning instead.
    QSqlQuery(dm_->connection()).exec("delete from tStudent");
    window.Reload();
    dialogs_.asked.clear();
    const QString mixed = scratch() + "/mixed.xlsx";
    ASSERT_TRUE(testing::WriteXlsxRoster(mixed, false));
    importFile(mixed);
    EXPECT_TRUE(ok);
    ASSERT_EQ(dialogs_.asked.size(), 1);
    EXPECT_TRUE(dialogs_.asked[0].startsWith("warn: 表格中有 1 个准考证号"))
        << dialogs_.asked[0].toStdString();
    EXPECT_TRUE(dialogs_.asked[0].contains("（5、6、8 位）")) << dialogs_.asked[0].toStdString();
}

// Screen readers hear the count the window shows, under the name
// automation finds it by.
TEST_F(StudentList, TheCountIsHeardAsTheValueItShows) {
    ui::TfrmStudentList& window = open();
    // The interface is queried afresh on each call. A missing interface yields an empty string, so
    // a failure shows as a mismatch instead of a crash.
    const auto accessible = [&](QAccessible::Text kind) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(window.lblCount);
        return face != nullptr ? face->text(kind) : QString();
    };
    EXPECT_EQ(accessible(QAccessible::Name), "学生数目");
    EXPECT_EQ(accessible(QAccessible::Description), "数目:5");
    // After a reload the description follows the label's new text while the name stays fixed.
    QSqlQuery(dm_->connection()).exec("delete from tStudent");
    window.Reload();
    EXPECT_EQ(accessible(QAccessible::Name), "学生数目");
    EXPECT_EQ(accessible(QAccessible::Description), "无数据");
}

TEST(RosterOrder, ByClassThenNumberOrByRoomThenSeat) {
    const auto row = [](const char* grade, const char* className, const char* number,
                        const char* room, const char* seat) {
        // Each row's name is set to its number, so a student with no number also has no name.
        TRosterRow result;
        result.gradeId = QString::fromUtf8(grade);
        result.student = {QString::fromUtf8(number), QString::fromUtf8(className),
                          QString::fromUtf8(number), QString::fromUtf8(room),
                          QString::fromUtf8(seat)};
        return result;
    };
    // Each row's name is its number, so the order reads as numbers.
    const QList<TRosterRow> rows = {
        row("", "高一(10)班", "1001", "第10考场", "2"),
        row("", "高一(2)班", "0203", "第2考场", "10"),
        row("", "高二(1)班", "2101", "", ""),
        row("", "高一(2)班", "0201", "第2考场", "9"),
        row("", "高三(1)班", "3101", "第1考场", "1"),
        row("", "", "9999", "第1考场", ""),
        row("", "高一(2)班", "", "第2考场", "1"),
        row("", "高十二(1)班", "1201", "", "3"),
    };
    struct TCase {
        const char* what;
        ui::TRosterGrouping grouping;
        QStringList expected;
    };
    const TCase cases[] = {
        {"not grouped: class, then number; no class or number last",
         ui::TRosterGrouping::None,
         {"0201", "0203", "", "1001", "2101", "3101", "1201", "9999"}},
        {"by class",
         ui::TRosterGrouping::ByClass,
         {"0201", "0203", "", "1001", "2101", "3101", "1201", "9999"}},
        {"by room: room, then seat by value; no seat or room last",
         ui::TRosterGrouping::ByRoom,
         {"3101", "9999", "", "0201", "0203", "1001", "1201", "2101"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList numbers;
        // The function returns indices into rows, not the rows themselves, so the numbers are
        // looked up here.
        for (const int at : ui::RosterDisplayOrder(rows, c.grouping)) {
            numbers << rows[at].student.number;
        }
        EXPECT_EQ(numbers, c.expected);
    }
    // A grade the platform gave goes before the class.
    const QList<TRosterRow> graded = {row("g2", "一班", "2", "", ""),
                                      row("g1", "二班", "1", "", "")};
    // Ungrouped, grade g1 sorts before g2, putting row 1 first. Grouped by class, 一班 comes before
    // 二班 whatever the grade.
    EXPECT_EQ(ui::RosterDisplayOrder(graded, ui::TRosterGrouping::None), QList<int>({1, 0}));
    EXPECT_EQ(ui::RosterDisplayOrder(graded, ui::TRosterGrouping::ByClass), QList<int>({0, 1}));
}

TEST_F(StudentList, GroupsByRoomOrClassWithTheirCounts) {
    ui::TfrmStudentList& window = open();
    // Index 1 groups by room. Each top-level item is a group header carrying that group's count,
    // and the roomless students form 未分配.
    window.cbxGrouping->setCurrentIndex(1);
    QStringList groups;
    for (int i = 0; i < window.grdStudents->topLevelItemCount(); ++i) {
        groups << window.grdStudents->topLevelItem(i)->text(0);
    }
    // Students without a room are the room their tickets name.
    EXPECT_EQ(groups, QStringList({"考场：第1考场    数目:2", "考场：第2考场    数目:1",
                                   "考场：未分配    数目:2"}));
    window.resize(1100, 700);
    testing::SaveScreenshot(&window, "roster", "roster");
    // Index 2 groups by class: 一班 with two students and 二班 with three.
    window.cbxGrouping->setCurrentIndex(2);
    EXPECT_EQ(window.grdStudents->topLevelItemCount(), 2);
    EXPECT_EQ(window.grdStudents->topLevelItem(1)->text(0), "班级：二班    数目:3");
    // The search walks the grouped order.
    TypeText(window.edtSearch, "张");
    // Each click advances one match through the grouped order.
    window.btnSearch->click();
    EXPECT_EQ(window.CurrentStudent()->student.name, "张三");
    window.btnSearch->click();
    EXPECT_EQ(window.CurrentStudent()->student.name, "张伟");
    window.btnSearch->click();
    EXPECT_EQ(window.CurrentStudent()->student.name, "张丽");
}

TEST_F(StudentList, TheDownloadReplacesTheRosterWithThePlatforms) {
    TWebServiceClass service;
    // A real service client logs in at platform-sim with the demo account. A result of "00" is
    // taken as a successful login.
    const auto answer = service.userLogin("demo", "demo123", "0");
    ASSERT_TRUE(answer && answer->result == "00");
    // The window reaches the platform through this global, which TearDown clears.
    ZELK_WebService = &service;
    ui::TfrmStudentList& window = open();
    bool synced = false;
    QObject::connect(&window, &ui::TfrmStudentList::syncFinished, [&] { synced = true; });
    window.btnSync->click();
    // The window is busy as soon as the click returns, before the download finishes. It is idle
    // again once syncFinished fires.
    EXPECT_TRUE(window.IsBusy());
    ASSERT_TRUE(WaitFor([&] { return synced; }));
    EXPECT_FALSE(window.IsBusy());
    // More than the five seeded students shows the platform's roster replaced the local one.
    EXPECT_GT(window.StudentCount(), 5);
    EXPECT_TRUE(window.LogLines().last().endsWith("同步学生数据完成"));
}

}  // namespace
}  // namespace tallisk
