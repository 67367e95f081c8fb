// Admission numbers a workbook stored as numbers: their lost leading zeros
// given back where the file's width is clear, left for the operator where
// it is not; the readers' marks of the cells stored as numbers they rely on.
#include "roster/admission_numbers.h"
#include "roster/csv_reader.h"
#include "roster/roster_file.h"
#include "roster/xls_reader.h"
#include "roster/xlsx_reader.h"
#include "roster_fixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tallisk {
namespace {

// "#4301156" is a number cell, anything else a text cell.
struct TNumbers {
    QStringList numbers;
    QList<bool> stored;
};

TNumbers Cells(const QStringList& cells) {
    TNumbers result;
    for (const QString& cell : cells) {
        const bool number = cell.startsWith(u'#');
        result.numbers << (number ? cell.mid(1) : cell);
        result.stored << number;
    }
    return result;
}

TEST(AdmissionNumbers, PadsNumbersThatLostTheirZerosOnlyWhereTheWidthIsClear) {
    struct TCase {
        const char* what;
        QStringList cells;
        QStringList expected;
        int padded;
        int width;
        int leftShort;
    };
    const TCase cases[] = {
        {"typed as numbers, the widest sets the width",
         {"#4301156", "#14301157", "#301158"},
         {"04301156", "14301157", "00301158"},
         2,
         8,
         0},
        {"a number typed as text shows the width",
         {"04301155", "#4301156"},
         {"04301155", "04301156"},
         1,
         8,
         0},
        {"texts of another width: nothing guessed",
         {"00123", "#20250101", "#4567"},
         {"00123", "20250101", "4567"},
         0,
         0,
         1},
        {"texts disagree among themselves",
         {"0123", "012345", "#99"},
         {"0123", "012345", "99"},
         0,
         0,
         1},
        {"a number wider than the texts",
         {"0001", "#123456", "#12"},
         {"0001", "123456", "12"},
         0,
         0,
         1},
        {"texts only keep their widths, nothing to check",
         {"123", "12345"},
         {"123", "12345"},
         0,
         0,
         0},
        {"one width throughout", {"#12345678", "12345678"}, {"12345678", "12345678"}, 0, 0, 0},
        {"numbers with letters take no part",
         {"A0123", "#123", "#12345", "K-7"},
         {"A0123", "00123", "12345", "K-7"},
         1,
         5,
         0},
        {"empty numbers stay empty", {"", "#7", "#1234"}, {"", "0007", "1234"}, 1, 4, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TNumbers cells = Cells(c.cells);
        const TAdmissionPadding padding = PadAdmissionNumbers(&cells.numbers, cells.stored);
        EXPECT_EQ(cells.numbers, c.expected);
        EXPECT_EQ(padding.padded, c.padded);
        EXPECT_EQ(padding.width, c.width);
        EXPECT_EQ(padding.leftShort, c.leftShort);
        // The note says what happened, and nothing when nothing did.
        const QString note = AdmissionPaddingNote(padding);
        EXPECT_EQ(note.isEmpty(), c.padded == 0 && c.leftShort == 0) << note.toStdString();
        if (c.padded > 0) {
            EXPECT_TRUE(note.startsWith(QString::number(c.padded) + u' ')) << note.toStdString();
            EXPECT_TRUE(note.contains(QStringLiteral("%1 digits").arg(c.width)))
                << note.toStdString();
        }
        if (c.leftShort > 0) {
            EXPECT_TRUE(note.contains(QStringLiteral("check them"))) << note.toStdString();
        }
    }
    TNumbers cells = Cells({"00123", "#20250101", "#4567"});
    EXPECT_EQ(PadAdmissionNumbers(&cells.numbers, cells.stored).widths, QList<int>({4, 5, 8}));
}

// The numbers a school typed into a General column, read from the workbook:
// the zeros come back and the roster says how many.
TEST(AdmissionNumbers, AWorkbooksNumberColumnReadsAsTheTypedText) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("numbers.xlsx"));
    ASSERT_TRUE(testing::WriteXlsxNumbers(
        file, {QStringLiteral("04301155"), 4301156, 14301157, 301158.0, QStringLiteral("A17")}));
    const TRosterRead read = ReadRosterFile(file);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    QStringList numbers;
    for (const TRosterStudent& student : read.students) {
        numbers << student.number;
    }
    EXPECT_EQ(numbers, QStringList({"04301155", "04301156", "14301157", "00301158", "A17"}));
    EXPECT_EQ(read.numbers.padded, 2);
    EXPECT_EQ(read.numbers.width, 8);
    EXPECT_FALSE(read.numbers.NeedsChecking());

    // The library's own roster workbook mixes widths: its short number
    // stored as a number is left for the operator.
    const QString mixed = dir.filePath(QStringLiteral("mixed.xlsx"));
    ASSERT_TRUE(testing::WriteXlsxRoster(mixed, false));
    const TRosterRead mixedRead = ReadRosterFile(mixed);
    ASSERT_TRUE(mixedRead.ok) << mixedRead.error.toStdString();
    EXPECT_EQ(mixedRead.numbers.padded, 0);
    EXPECT_EQ(mixedRead.numbers.leftShort, 1);
    EXPECT_EQ(mixedRead.numbers.widths, QList<int>({5, 6, 8}));
}

// Which cells each reader marks as stored as numbers: the text they give is
// then what a number format made of a number.
TEST(AdmissionNumbers, EveryReaderMarksTheCellsStoredAsNumbers) {
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("roster.xlsx"));
    ASSERT_TRUE(testing::WriteXlsxRoster(xlsx, false));
    const QString csv = dir.filePath(QStringLiteral("roster.csv"));
    ASSERT_TRUE(testing::WriteBytes(csv, "姓名,班级,考号\n张三,一班,4301156\n"));
    const auto marks = [](const TSheetRead& read) {
        QStringList lines;
        for (const TSheetRow& row : read.rows) {
            QStringList columns;
            for (const int column : row.numberColumns) {
                columns << QString::number(column);
            }
            lines << QString::number(row.number) + u':' + columns.join(u',');
        }
        return lines;
    };
    struct TCase {
        const char* what;
        TSheetRead read;
        QStringList expected;
    };
    // The legacy workbook's numbers (make_roster_xls.py): C in rows 3 and 4,
    // E in every row but 4; libxlsxwriter's: a boolean and a formula's text
    // are no numbers, a number under "000000" is.
    const TCase cases[] = {
        {"xls through its reader child",
         ReadXlsSheet(testing::LegacyRosterWorkbook()),
         {"1:", "2:4", "3:2,4", "4:2", "5:4", "6:4", "7:4"}},
        {"xls read here",
         ReadXlsSheetHere(testing::LegacyRosterWorkbook()),
         {"1:", "2:4", "3:2,4", "4:2", "5:4", "6:4", "7:4"}},
        {"xlsx", ReadXlsxSheet(xlsx), {"1:", "2:4", "3:2,4", "4:2,4", "5:2", "6:", "7:"}},
        {"csv", ReadCsvSheet(csv), {"1:", "2:"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.read.ok) << c.read.error.toStdString();
        EXPECT_EQ(marks(c.read), c.expected);
    }
}

}  // namespace
}  // namespace tallisk
