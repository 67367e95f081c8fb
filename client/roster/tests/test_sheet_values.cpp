// Cell values as the readers turn them into text, and CSV text into rows.
#include "roster/csv_reader.h"
#include "roster/sheet_rows.h"
#include "roster/xlsx_number_format.h"
#include "roster/xlsx_reader.h"

#include <gtest/gtest.h>

namespace tallisk {
namespace {

TEST(SheetValues, NumbersShowAsTheirFormatShowsThem) {
    const struct {
        const char* raw;
        const char* format;
        const char* shown;
    } cases[] = {
        {"20250101", "", "20250101"},
        {"2.0250101E7", "", "20250101"},  // how some writers store it
        {"20250101.0", "General", "20250101"},
        {"123456789012345", "", "123456789012345"},
        {"12.5", "", "12.5"},
        {"0.1", "", "0.1"},
        {"-3", "", "-3"},
        {"123", "000000", "000123"},
        {"1234567", "000000", "1234567"},
        {"123", "00000000;-00000000", "00000123"},
        {"2.5", "0.00", "2.50"},
        {"7", "#0", "7"},
        {"123", "@", "123"},
        {"1234", "#,##0", "1234"},         // not followed: General
        {"1.5E-3", "0.00E+00", "0.0015"},  // not followed: General
        {"45658", "yyyy-mm-dd", "2025-01-01"},
        {"45658", "m/d/yy", "2025-01-01"},
        {"45658.75", "yyyy\"年\"m\"月\"d\"日\" h:mm", "2025-01-01 18:00:00"},
        {"45658", "[$-804]yyyy/m/d;@", "2025-01-01"},
        {"61", "yyyy-mm-dd", "1900-03-01"},  // after the 29 February 1900 that never was
        {"59", "yyyy-mm-dd", "1900-02-28"},
        {"0.5", "h:mm AM/PM", "12:00:00"},
        {"0.000694444", "mm:ss", "00:01:00"},
        {"1.25", "[h]:mm:ss", "06:00:00"},
        {"45658", "[Red]0", "45658"},
        {"-1", "yyyy-mm-dd", "-1"},  // no date before the epoch
        {"TRUE?", "", "TRUE?"},      // not a number: as stored
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatXlsxNumber(QString::fromUtf8(c.raw), QString::fromUtf8(c.format)),
                  QString::fromUtf8(c.shown))
            << c.raw << " as " << c.format;
    }
    EXPECT_EQ(FormatXlsxNumber("0", "yyyy-mm-dd", true), QStringLiteral("1904-01-01"));
    EXPECT_EQ(FormatXlsxNumber("45658", BuiltInNumberFormat(14)), QStringLiteral("2025-01-01"));
    EXPECT_EQ(FormatXlsxNumber("45658.5", BuiltInNumberFormat(22)),
              QStringLiteral("2025-01-01 12:00:00"));
    EXPECT_EQ(FormatXlsxNumber("0.25", BuiltInNumberFormat(20)), QStringLiteral("06:00:00"));
    EXPECT_EQ(GeneralNumberText(20250101.0), QStringLiteral("20250101"));
    EXPECT_EQ(GeneralNumberText(-0.0), QStringLiteral("0"));
    EXPECT_EQ(GeneralNumberText(1e20), QStringLiteral("1e+20"));
}

TEST(SheetValues, CellReferencesAndEscapes) {
    const struct {
        const char* reference;
        bool ok;
        int column;
        int row;
    } cases[] = {
        {"A1", true, 0, 1},       {"E12", true, 4, 12},   {"AB3", true, 27, 3},
        {"xfd1", true, 16383, 1}, {"XFE1", false, 0, 0},  {"A0", false, 0, 0},
        {"1", false, 0, 0},       {"A", false, 0, 0},     {"A1B", false, 0, 0},
        {"A+1", false, 0, 0},     {"AAAA1", false, 0, 0},
    };
    for (const auto& c : cases) {
        int column = -1;
        int row = -1;
        EXPECT_EQ(ParseCellReference(QString::fromUtf8(c.reference), &column, &row), c.ok)
            << c.reference;
        if (c.ok) {
            EXPECT_EQ(column, c.column) << c.reference;
            EXPECT_EQ(row, c.row) << c.reference;
        }
    }
    EXPECT_EQ(DecodeOoxmlEscapes(QStringLiteral("a_x000D_b_x005F_x0041_c_x12_d_xZZZZ_")),
              QStringLiteral("a\rb_x0041_c_x12_d_xZZZZ_"));
}

QStringList Joined(const QList<TSheetRow>& rows) {
    QStringList lines;
    for (const TSheetRow& row : rows) {
        lines << QString::number(row.number) + u':' + row.cells.join(u'|');
    }
    return lines;
}

TEST(SheetValues, CsvFieldsQuotedAndPlain) {
    const struct {
        const char* text;
        QStringList rows;
    } cases[] = {
        {"a,b\r\nc,d\r\n", {"1:a|b", "2:c|d"}},
        {"a,b\nc,d", {"1:a|b", "2:c|d"}},
        {"a,b\rc", {"1:a|b", "2:c"}},
        {"\"x, y\",\"say \"\"hi\"\"\",z\n", {"1:x, y|say \"hi\"|z"}},
        {"\"two\nlines\",b\nc\n", {"1:two\nlines|b", "2:c"}},
        {" a , \"b\" ,c\"d\n", {"1:a|b|c\"d"}},
        {"a,,\n\nb\n", {"1:a||", "2:", "3:b"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        QList<TSheetRow> rows;
        QString error;
        ASSERT_TRUE(SplitCsvRows(QString::fromUtf8(c.text), &rows, &error)) << c.text;
        EXPECT_EQ(Joined(rows), c.rows) << c.text;
    }
    QList<TSheetRow> rows;
    QString error;
    EXPECT_FALSE(SplitCsvRows(QStringLiteral("a,b\nc,\"never\nclosed\n"), &rows, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("line 2"))) << error.toStdString();
}

TEST(SheetValues, CsvEncodings) {
    const QString chinese = QStringLiteral("张三,高一(1)班");
    QString text;
    ASSERT_TRUE(DecodeCsvText("\xEF\xBB\xBF" + chinese.toUtf8(), &text));
    EXPECT_EQ(text, chinese);  // the byte order mark is gone
    ASSERT_TRUE(DecodeCsvText(chinese.toUtf8(), &text));
    EXPECT_EQ(text, chinese);
    // GB18030 of 张三,高一(1)班
    ASSERT_TRUE(DecodeCsvText(QByteArray::fromHex("d5c5c8fd2cb8dfd2bb283129b0e0"), &text));
    EXPECT_EQ(text, chinese);
    // A lone lead byte at the end is neither encoding.
    EXPECT_FALSE(DecodeCsvText(QByteArray::fromHex("d5c5c8"), &text));
}

}  // namespace
}  // namespace tallisk
