// tallisk-cli tickets over an installation folder with students in its
// store: the PDF it writes, and the layout file it refuses.
#include "ticket_images.h"

#include "foundation/globals.h"
#include "foundation/startup.h"
#include "store/data_module.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// What one run of the command leaves behind: its exit code and both output streams, decoded as
// UTF-8.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

class TicketsCommand : public ::testing::Test {
  protected:
    // Four students in one class, all in seat '1'. 0007 has a NULL room, 0008 an empty room, and
    // 0009 and 考7 share 第2考场. 考7 carries a character outside what EncodeCode128 accepts (compare
    // Code128 refusing "考场"). A room-less PDF therefore holds two tickets, and the 第2考场 run has
    // one number that gets a warning.
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        tallisk::SetInstallFolder(home_.path());
        tallisk::TDM dm;
        ASSERT_TRUE(dm.connected());
        dm.UpdateDBBySQL();
        const QVariantList rows[] = {
            {QStringLiteral("0007"), QStringLiteral("张三"), QVariant(QString())},
            {QStringLiteral("0008"), QStringLiteral("李四"), QStringLiteral("")},
            {QStringLiteral("0009"), QStringLiteral("王五"), QStringLiteral("第2考场")},
            {QStringLiteral("考7"), QStringLiteral("赵六"), QStringLiteral("第2考场")},
        };
        for (const QVariantList& row : rows) {
            // Each list holds number, name, room, but the statement binds name, number, room,
            // hence the reordering to row[1], row[0], row[2].
            ASSERT_TRUE(dm.RunSQL(
                QStringLiteral("insert into tStudent (gradeId, classID, className, StudentName, "
                               "StudentNumber, ExaminationRoom, ExaminationSeat) values "
                               "('g1', 'c1', '高一(1)班', ?, ?, ?, '1')"),
                {row[1], row[0], row[2]}));
        }
    }

    // Starts the built command at TALLISK_CLI_PATH with --home set to the fixture's folder, ahead
    // of the test's own arguments. It waits up to 120 s. A timeout is recorded as a non-fatal
    // failure, and the outcome then holds whatever exit code and output the process has.
    Outcome run(const QStringList& args) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The command chooses the offscreen platform itself without a display.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // tickets_test_main sets QT_QPA_PLATFORM to offscreen in this process, and the child would
        // inherit it. Removing it makes the test depend on the command choosing offscreen itself.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TALLISK_CLI_PATH),
                      QStringList{QStringLiteral("--home"), home_.path()} + args);
        Outcome outcome;
        EXPECT_TRUE(process.waitForFinished(120000));
        outcome.status = process.exitCode();
        outcome.out = QString::fromUtf8(process.readAllStandardOutput());
        outcome.err = QString::fromUtf8(process.readAllStandardError());
        return outcome;
    }

    // Writes the installation's own Report/Zkz.json, creating Report first. TicketLayoutPath
    // prefers this file over the shipped one whenever it exists. The QFile closes at the end of
    // this scope, before the test runs the command.
    void writeLayout(const QByteArray& text) {
        ASSERT_TRUE(QDir(home_.path()).mkpath(QStringLiteral("Report")));
        QFile file(home_.filePath(QStringLiteral("Report/Zkz.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir home_;
};

// --room with an empty value selects the unnamed room, which takes both the NULL room (0007) and
// the empty room (0008).
TEST_F(TicketsCommand, WritesTheRoomWithoutANameAsOnePdf) {
    if (!tickets_test::CanRenderPdf()) {
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    }
    // The installation has no layout of its own: the one beside the program.
    const QString pdf = home_.filePath(QStringLiteral("room.pdf"));
    const Outcome outcome = run({QStringLiteral("tickets"), QStringLiteral("--room"), QString(),
                                 QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    // The counts come from standard output. Two of the four students are taken, and both lack a
    // room.
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("2 tickets"))) << outcome.out.toStdString();
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("2 without an exam room")))
        << outcome.out.toStdString();
    const auto pages = tickets_test::RenderPdf(pdf, 600);
    ASSERT_TRUE(pages.has_value());
    ASSERT_EQ(pages->size(), 2u);
    // Pages follow the selection's order, so 0007 precedes 0008.
    EXPECT_EQ(tickets_test::ReadCode128((*pages)[0]), std::vector<std::string>{"0007"});
    EXPECT_EQ(tickets_test::ReadCode128((*pages)[1]), std::vector<std::string>{"0008"});
    // The room line names the students' room as unassigned instead of
    // printing its caption bare.
    const auto texts = tickets_test::PdfPageTexts(pdf);
    ASSERT_TRUE(texts.has_value());
    ASSERT_EQ(texts->size(), 2);
    for (const QString& text : *texts) {
        // The first text line holds the room field, filled with the unassigned text, and seat 1.
        // "|" separates lines in PdfPageTexts.
        EXPECT_TRUE(text.startsWith(QStringLiteral("考场:未分配 1|"))) << text.toStdString();
    }
}

// With every student selected, each page's text up to its first "|" is its room line. The lines
// are sorted, so only the room each page names is compared, not the page order.
TEST_F(TicketsCommand, EveryTicketOfARoomNamesItsRoom) {
    if (!tickets_test::CanRenderPdf()) {
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    }
    const QString pdf = home_.filePath(QStringLiteral("all.pdf"));
    const Outcome outcome =
        run({QStringLiteral("tickets"), QStringLiteral("--all"), QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("4 tickets"))) << outcome.out.toStdString();
    const auto texts = tickets_test::PdfPageTexts(pdf);
    ASSERT_TRUE(texts.has_value());
    QStringList rooms;
    for (const QString& text : *texts) {
        rooms << text.section(u'|', 0, 0);
    }
    rooms.sort();
    EXPECT_EQ(rooms,
              QStringList({"考场:未分配 1", "考场:未分配 1", "考场:第2考场 1", "考场:第2考场 1"}));
}

// The warning for 考7 goes to standard error, but its ticket still counts among the 2 written. 0009
// encodes, so it never appears in the warnings. The PDF is not rendered here, so pdftoppm is not
// needed.
TEST_F(TicketsCommand, WarnsOfANumberWithoutBarcodeAndPrintsItsTicket) {
    const QString pdf = home_.filePath(QStringLiteral("room2.pdf"));
    const Outcome outcome = run({QStringLiteral("tickets"), QStringLiteral("--room"),
                                 QStringLiteral("第2考场"), QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("2 tickets"))) << outcome.out.toStdString();
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("no readable barcode for 考7: ")))
        << outcome.err.toStdString();
    EXPECT_FALSE(outcome.err.contains(QStringLiteral("0009"))) << outcome.err.toStdString();
}

// The layout has a label without a height. The command exits with 1, names the layout file and the
// missing key, and writes no PDF, because the layout is refused before any output.
TEST_F(TicketsCommand, RefusesABrokenLayoutOfTheInstallation) {
    writeLayout(R"({"label": {"width": 40}})");
    const QString pdf = home_.filePath(QStringLiteral("all.pdf"));
    const Outcome outcome =
        run({QStringLiteral("tickets"), QStringLiteral("--all"), QStringLiteral("--pdf"), pdf});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("准考证制作文件")))
        << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains(QStringLiteral("height"))) << outcome.err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
}

// Usage errors exit with 2, and a selection that finds nobody exits with 1. "--number 7" misses
// 0007 because numbers are compared as text. "--room" placed last has no value to take. In no case
// is the PDF created.
TEST_F(TicketsCommand, UsageAndEmptySelections) {
    struct Case {
        const char* what;
        QStringList args;
        int status;
        const char* message;
    };
    const QString pdf = home_.filePath(QStringLiteral("t.pdf"));
    const Case cases[] = {
        {"no pdf", {"tickets", "--all"}, 2, "--pdf OUT.pdf"},
        {"two selections", {"tickets", "--all", "--number", "0007", "--pdf", pdf}, 2, "one of"},
        {"no selection", {"tickets", "--pdf", pdf}, 2, "one of"},
        {"unknown option", {"tickets", "--grade", "g1", "--pdf", pdf}, 2, "--grade"},
        {"room without value", {"tickets", "--pdf", pdf, "--room"}, 2, "--room needs a value"},
        {"nobody matches", {"tickets", "--number", "7", "--pdf", pdf}, 1, "no student"},
    };
    // The same path is reused by every case, so a file left by one case would fail every later
    // check of QFile::exists.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_TRUE(outcome.err.contains(QString::fromUtf8(c.message)))
            << outcome.err.toStdString();
        EXPECT_FALSE(QFile::exists(pdf));
    }
}

}  // namespace
