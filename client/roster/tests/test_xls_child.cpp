// The child process that reads legacy workbooks: whatever becomes of it, the
// caller gets a failed read with its reason, never a crash or a hang.
#include "roster/xls_child.h"
#include "roster/xls_reader.h"
#include "roster_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace tallisk {
namespace {

// A stand-in reader: a shell script with the given body.
QString WriteProgram(const QTemporaryDir& dir, const QString& name, const QByteArray& body) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

TEST(XlsChild, AReaderThatFailsIsAFailedReadWithItsReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString workbook = testing::LegacyRosterWorkbook();
    struct Case {
        const char* name;
        QByteArray body;  // empty: no such program
        const char* reason;
    };
    const Case cases[] = {
        {"crashes", "kill -SEGV $$", "reader stopped"},
        {"aborts", "kill -ABRT $$", "reader stopped"},
        {"exits 1", "exit 1", "reader stopped"},
        {"hangs", "exec sleep 30", "within"},
        {"answers nonsense", "echo 'Segmentation fault'", "gave no rows"},
        {"answers nothing", "exit 0", "gave no rows"},
        {"rows out of order",
         "printf '%s' '{\"ok\":true,\"rows\":[{\"n\":2,\"c\":[\"a\"]},{\"n\":1,\"c\":[\"b\"]}]}'",
         "gave no rows"},
        // A number mark must name one of the row's cells, in ascending order.
        {"number mark beyond the cells",
         "printf '%s' '{\"ok\":true,\"rows\":[{\"n\":1,\"c\":[\"a\"],\"k\":[1]}]}'",
         "gave no rows"},
        {"number marks out of order",
         "printf '%s' '{\"ok\":true,\"rows\":[{\"n\":1,\"c\":[\"a\",\"b\"],\"k\":[1,0]}]}'",
         "gave no rows"},
        {"number mark not a column",
         "printf '%s' '{\"ok\":true,\"rows\":[{\"n\":1,\"c\":[\"a\"],\"k\":[\"x\"]}]}'",
         "gave no rows"},
        {"missing", "", "cannot be started"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString program =
            c.body.isEmpty()
                ? dir.filePath(QStringLiteral("no-such-reader"))
                : WriteProgram(dir, QString::fromLatin1(c.name).replace(u' ', u'-'), c.body);
        const TSheetRead read = ReadXlsSheetInChild(program, workbook, 1500);
        EXPECT_FALSE(read.ok);
        EXPECT_TRUE(read.rows.isEmpty());
        EXPECT_TRUE(read.error.contains(QLatin1String(c.reason))) << read.error.toStdString();
    }
}

TEST(XlsChild, TheRealReaderHandsBackWhatTheLibraryReadsInProcess) {
    const QString workbook = testing::LegacyRosterWorkbook();
    const TSheetRead here = ReadXlsSheetHere(workbook);
    ASSERT_TRUE(here.ok) << here.error.toStdString();
    const TSheetRead child = ReadXlsSheet(workbook);
    ASSERT_TRUE(child.ok) << child.error.toStdString();
    ASSERT_EQ(child.rows.size(), here.rows.size());
    for (qsizetype i = 0; i < here.rows.size(); ++i) {
        EXPECT_EQ(child.rows[i].number, here.rows[i].number);
        EXPECT_EQ(child.rows[i].cells, here.rows[i].cells);
    }
}

TEST(XlsChild, AnswerRoundTripsTextsEmptyCellsAndFailures) {
    TSheetRead read;
    read.ok = true;
    read.rows = {{1, {"姓名", "", "准考证号"}, {}},
                 {7, {"欧阳娜娜", "高一(1)班", "0043\"01\\", "4301156", "2"}, {3, 4}}};
    const TSheetRead back = DecodeSheetRead(EncodeSheetRead(read));
    ASSERT_TRUE(back.ok);
    ASSERT_EQ(back.rows.size(), 2);
    EXPECT_EQ(back.rows[1].number, 7);
    EXPECT_EQ(back.rows[0].cells, read.rows[0].cells);
    EXPECT_EQ(back.rows[1].cells, read.rows[1].cells);
    // The cells the workbook stored as numbers stay marked.
    EXPECT_TRUE(back.rows[0].numberColumns.isEmpty());
    EXPECT_EQ(back.rows[1].numberColumns, QList<int>({3, 4}));

    const TSheetRead failed = DecodeSheetRead(
        EncodeSheetRead(SheetFailure(QStringLiteral("the workbook has no worksheet"))));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, QStringLiteral("the workbook has no worksheet"));
}

}  // namespace
}  // namespace tallisk
