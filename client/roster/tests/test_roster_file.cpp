// Roster files of every kind, made by the tests or by other programs
// (fixtures/README.md), read through ReadRosterFile.
#include "roster/roster_file.h"
#include "roster_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace tallisk {

// Lets googletest print a student in failure messages as its five fields joined by "|". It sits in
// namespace tallisk so that argument-dependent lookup finds it.
void PrintTo(const TRosterStudent& s, std::ostream* out) {
    *out << QStringList{s.name, s.className, s.number, s.room, s.seat}.join(u'|').toStdString();
}

namespace {

using testing::Gb18030;
using testing::ReadBytes;
using testing::WriteBytes;

// What WriteXlsxRoster's first sheet reads as: rows 2 to 5, 4567 shown through "000000" as 004567,
// the seat 12.5 in General form, the boolean as TRUE, and no 赵六, because row 6 has no name.
const QList<TRosterStudent> kXlsxRoster = {
    {"张三", "高一(1)班", "00123", "第1考场", "1"},
    {"李四", "高一(2)班", "20250101", "", "2"},
    {"欧阳娜娜", "高一(1)班", "004567", "", "12.5"},
    {"王五", "高一(2)班", "20250102", "第2考场", "TRUE"},
};

// What the committed legacy workbook and roster_fixtures' roster_gnumeric.xlsx read as. These
// values come from those files, not from WriteXlsxRoster.
const QList<TRosterStudent> kLegacyRoster = {
    {"张三", "高一(1)班", "00123", "第1考场", "1"},
    {"李四", "高一(2)班", "20250101", "", "2"},
    {"欧阳娜娜", "高一(1)班", "20250102", "第1考场", "03"},
    {"王五", "高一(2)班", "0099", "第2考场", "12.5"},
};

// The CSV form of the roster a spreadsheet would save.
const QString kCsvRoster = QStringLiteral(
    "姓名,班级,考号,考场,座位\r\n"
    "张三,高一(1)班,00123,第1考场,1\r\n"
    "李四,\"高一(2)班\",20250101,,2\r\n"
    "\"欧阳娜娜\",高一(1)班,004567, ,12.5\r\n"
    " 王五 ,高一(2)班,20250102,第2考场,TRUE\r\n"
    ",高一(3)班,,,\r\n"
    "赵六,高一(3)班,1,1,1\r\n");

class RosterFile : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return dir_.path() + u'/' + name; }
    QTemporaryDir dir_;
};

TEST_F(RosterFile, ReadsEveryKindOfFileWithoutWritingIt) {
    const struct {
        const char* name;
        // make creates the file at the given path and reports whether it could.
        std::function<bool(const QString&)> make;
        const QList<TRosterStudent>* expected;
    } cases[] = {
        {"shared.xlsx", [](const QString& p) { return testing::WriteXlsxRoster(p, false); },
         &kXlsxRoster},
        {"inline.xlsx", [](const QString& p) { return testing::WriteXlsxRoster(p, true); },
         &kXlsxRoster},
        // A workbook saved under the other workbook extension.
        {"renamed.xls", [](const QString& p) { return testing::WriteXlsxRoster(p, false); },
         &kXlsxRoster},
        {"legacy.xls",
         [](const QString& p) { return QFile::copy(testing::LegacyRosterWorkbook(), p); },
         &kLegacyRoster},
        {"gnumeric.xlsx",
         [](const QString& p) { return QFile::copy(testing::Fixture("roster_gnumeric.xlsx"), p); },
         &kLegacyRoster},
        {"legacy.ET",
         [](const QString& p) { return QFile::copy(testing::LegacyRosterWorkbook(), p); },
         &kLegacyRoster},
        {"utf8.csv", [](const QString& p) { return WriteBytes(p, kCsvRoster.toUtf8()); },
         &kXlsxRoster},
        {"bom.csv",
         [](const QString& p) { return WriteBytes(p, "\xEF\xBB\xBF" + kCsvRoster.toUtf8()); },
         &kXlsxRoster},
        {"gb18030.csv", [](const QString& p) { return WriteBytes(p, Gb18030(kCsvRoster)); },
         &kXlsxRoster},
    };
    for (const auto& c : cases) {
        const QString file = path(QString::fromUtf8(c.name));
        ASSERT_TRUE(c.make(file)) << c.name;
        // With read-only permission for owner and group, any attempt to open the file for writing
        // fails.
        ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup));
        // Comparing the bytes before and after the read checks that reading neither rewrites nor
        // re-saves the file.
        const QByteArray before = ReadBytes(file);
        // renamed.xls holds a .xlsx package and legacy.ET a legacy workbook, so these cases pass
        // only if the format is chosen by the file's content rather than its extension.
        const TRosterRead read = ReadRosterFile(file);
        EXPECT_TRUE(read.ok) << c.name << ": " << read.error.toStdString();
        // The CSV cases expect kXlsxRoster because their texts match it once spaces are trimmed
        // and quotes removed. The lone space in a room cell reads as empty, and the nameless row
        // ends the roster before 赵六.
        EXPECT_EQ(read.students, *c.expected) << c.name;
        EXPECT_EQ(ReadBytes(file), before) << c.name;
    }
}

// A package as another writer might make it: prefixed and strict-namespace
// elements, a first sheet that is not sheet1.xml, rows and cells without
// references, rich text with phonetic runs, escapes, number formats and
// the 1904 date system.
TEST_F(RosterFile, FirstSheetInWorkbookOrderOfAHandMadePackage) {
    // An empty Types element: the roster is found through the relationships alone.
    const QByteArray contentTypes =
        R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
    // The officeDocument target is the absolute /book/main.xml, and the relationship types use the
    // strict purl.oclc.org namespace.
    const QByteArray packageRels =
        R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="r1" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument" Target="/book/main.xml"/>
</Relationships>)";
    // The order inside sheets decides which sheet is first: Roster (rB) is listed first although
    // its sheetId is 2. date1904 switches serial dates to the 1904 system.
    const QByteArray workbook =
        R"(<?xml version="1.0" encoding="UTF-8"?>
<x:workbook xmlns:x="http://purl.oclc.org/ooxml/spreadsheetml/main" xmlns:rel="http://purl.oclc.org/ooxml/officeDocument/relationships">
<x:workbookPr date1904="1"/>
<x:sheets><x:sheet name="Roster" sheetId="2" rel:id="rB"/><x:sheet name="Old" sheetId="1" rel:id="rA"/></x:sheets>
</x:workbook>)";
    // rB's target resolves against book/, and its ./ and ../ steps reduce to book/sheets/b.xml.
    // The external hyperlink is not a part and must not be opened.
    const QByteArray workbookRels =
        R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rA" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet" Target="sheets/a.xml"/>
<Relationship Id="rB" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet" Target="./sheets/../sheets/b.xml"/>
<Relationship Id="rS" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/sharedStrings" Target="text.xml"/>
<Relationship Id="rT" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/styles" Target="looks.xml"/>
<Relationship Id="rX" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/hyperlink" Target="http://example.invalid/" TargetMode="External"/>
</Relationships>)";
    // The second string joins its three runs into "司马 光", keeping the preserved space and leaving
    // out the phonetic rPh text. _x0031_ escapes the character 1, so the third string reads
    // "初二1班".
    const QByteArray strings =
        R"(<?xml version="1.0" encoding="UTF-8"?>
<x:sst xmlns:x="http://purl.oclc.org/ooxml/spreadsheetml/main" count="3">
<x:si><x:t>姓名</x:t></x:si>
<x:si><x:r><x:t>司马</x:t></x:r><x:r><x:rPr><x:b/></x:rPr><x:t xml:space="preserve"> </x:t></x:r><x:r><x:t>光</x:t></x:r><x:rPh sb="0" eb="2"><x:t>スマ</x:t></x:rPh></x:si>
<x:si><x:t>初二_x0031_班</x:t></x:si>
</x:sst>)";
    // Style 1 applies the custom format 164, "00000000"; style 2 applies the built-in date format
    // 14.
    const QByteArray styles =
        R"(<?xml version="1.0" encoding="UTF-8"?>
<x:styleSheet xmlns:x="http://purl.oclc.org/ooxml/spreadsheetml/main">
<x:numFmts count="1"><x:numFmt numFmtId="164" formatCode="00000000"/></x:numFmts>
<x:cellXfs count="3"><x:xf numFmtId="0"/><x:xf numFmtId="164"/><x:xf numFmtId="14"/></x:cellXfs>
</x:styleSheet>)";
    // Rows and cells without r take the next row and column in turn. The third row jumps to r="4",
    // so row 3 is absent.
    const QByteArray sheetB =
        R"(<?xml version="1.0" encoding="UTF-8"?>
<x:worksheet xmlns:x="http://purl.oclc.org/ooxml/spreadsheetml/main"><x:sheetData>
<x:row><x:c t="s"><x:v>0</x:v></x:c></x:row>
<x:row><x:c t="s"><x:v>1</x:v></x:c><x:c t="s"><x:v>2</x:v></x:c><x:c s="1"><x:v>4711</x:v></x:c><x:c t="inlineStr"><x:is><x:t>A-01</x:t></x:is></x:c><x:c s="2"><x:v>1</x:v></x:c></x:row>
<x:row r="4"><x:c r="A4" t="inlineStr"><x:is><x:t>隔行</x:t></x:is></x:c></x:row>
</x:sheetData></x:worksheet>)";
    // This sheet comes first both by sheetId and in archive order, so taking it would show either
    // order being used instead of the workbook's sheet list.
    const QByteArray sheetA =
        R"(<?xml version="1.0" encoding="UTF-8"?>
<x:worksheet xmlns:x="http://purl.oclc.org/ooxml/spreadsheetml/main"><x:sheetData>
<x:row r="2"><x:c r="A2" t="inlineStr"><x:is><x:t>不该读到</x:t></x:is></x:c></x:row>
</x:sheetData></x:worksheet>)";
    const QString file = path(QStringLiteral("handmade.xlsx"));
    // Each part is stored under the name its relationship resolves to, with a.xml before b.xml in
    // the archive.
    ASSERT_TRUE(testing::WriteZip(file, {{"[Content_Types].xml", contentTypes},
                                         {"_rels/.rels", packageRels},
                                         {"book/main.xml", workbook},
                                         {"book/_rels/main.xml.rels", workbookRels},
                                         {"book/text.xml", strings},
                                         {"book/looks.xml", styles},
                                         {"book/sheets/a.xml", sheetA},
                                         {"book/sheets/b.xml", sheetB}}));
    const TRosterRead read = ReadRosterFile(file);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    // Row 3 is missing, so the roster ends after row 2.
    const QList<TRosterStudent> expected = {
        {"司马 光", "初二1班", "00004711", "A-01", "1904-01-02"}};
    // 00004711 is 4711 under "00000000", and 1904-01-02 is serial 1 in the 1904 system, whose day
    // 0 is 1904-01-01.
    EXPECT_EQ(read.students, expected);
}

// Files that cannot give a roster: the message names the file and the reason.
TEST_F(RosterFile, UnreadableFilesSayWhy) {
    // A genuine workbook, the starting point for the damaged cases.
    const auto realXlsx = [](const QString& p) { return testing::WriteXlsxRoster(p, false); };
    // Keeps the first half of a file's bytes, and fails when the source cannot be read.
    const auto cutInHalf = [](const QString& source, const QString& p) {
        const QByteArray bytes = ReadBytes(source);
        return !bytes.isEmpty() && WriteBytes(p, bytes.left(bytes.size() / 2));
    };
    // Writes a real workbook, then rewrites the package with only xl/worksheets/sheet1.xml passed
    // through edit, so the sheet XML is damaged while the zip itself stays valid.
    const auto withSheet = [&](const QString& p,
                               const std::function<QByteArray(QByteArray)>& edit) {
        if (!realXlsx(p)) {
            return false;
        }
        auto entries = testing::ReadZip(p);
        for (auto& [name, content] : entries) {
            if (name == QLatin1String("xl/worksheets/sheet1.xml")) {
                content = edit(content);
            }
        }
        return testing::WriteZip(p, entries);
    };
    const struct {
        const char* name;
        std::function<bool(const QString&)> make;
        const char* reason;
    } cases[] = {
        {"missing.xlsx", [](const QString&) { return true; }, "does not exist"},
        {"missing.xls", [](const QString&) { return true; }, "does not exist"},
        {"missing.csv", [](const QString&) { return true; }, "does not exist"},
        {"notes.xlsx", [](const QString& p) { return WriteBytes(p, "just some notes\n"); },
         "not an Excel workbook"},
        {"notes.xls", [](const QString& p) { return WriteBytes(p, "just some notes\n"); },
         "not an Excel 97-2003 workbook"},
        {"page.xls",
         [](const QString& p) { return WriteBytes(p, "<html><table><tr><td>张三</td></tr>"); },
         "a web page saved under a workbook name"},
        {"excel95.xls",
         [](const QString& p) { return QFile::copy(testing::Fixture("roster_excel95.xls"), p); },
         "older than Excel 97"},
        {"protected.xlsx",
         [](const QString& p) { return WriteBytes(p, testing::EncryptedWorkbookStandIn()); },
         "protected by a password"},
        {"roster.txt", [](const QString& p) { return WriteBytes(p, "张三\n"); },
         "not a roster spreadsheet"},
        {"cut.xlsx",
         [&](const QString& p) { return realXlsx(p + ".whole") && cutInHalf(p + ".whole", p); },
         "damaged zip archive"},
        {"cut.xls", [&](const QString& p) { return cutInHalf(testing::LegacyRosterWorkbook(), p); },
         "damaged"},
        {"truncated-xml.xlsx",
         [&](const QString& p) {
             // Cutting the sheet XML to two thirds leaves elements unclosed, so the archive opens
             // but parsing the sheet fails.
             return withSheet(p, [](QByteArray xml) { return xml.left(xml.size() * 2 / 3); });
         },
         "xl/worksheets/sheet1.xml is damaged XML"},
        {"bad-string.xlsx",
         [&](const QString& p) {
             return withSheet(p, [](QByteArray xml) {
                 // Putting 99 in front of A2's shared-string index makes it point past the end of
                 // the table. The message quotes that index, which begins with 99.
                 return xml.replace("<c r=\"A2\" t=\"s\"><v>", "<c r=\"A2\" t=\"s\"><v>99");
             });
         },
         "shared string \"99"},
        {"empty.xlsx", [](const QString& p) { return testing::WriteXlsxEmptyFirstSheet(p); },
         "the first worksheet is empty"},
        {"no-name.csv",
         [](const QString& p) { return WriteBytes(p, "姓名,班级\n,高一(1)班\n张三,高一(1)班\n"); },
         "row 2 has no name in column A"},
        {"header-only.csv", [](const QString& p) { return WriteBytes(p, "姓名,班级\n"); },
         "row 2 has no name in column A"},
        {"blank.csv", [](const QString& p) { return WriteBytes(p, ""); },
         "the first worksheet is empty"},
        {"open-quote.csv", [](const QString& p) { return WriteBytes(p, "姓名\n\"张三\n"); },
         "never closed"},
        {"utf16.csv",
         [](const QString& p) { return WriteBytes(p, QByteArray::fromHex("fffe61002c00")); },
         "not a text file"},
    };
    // The missing-file cases create nothing at the path. header-only.csv fails because row 2 has
    // no name, and empty.xlsx fails on its empty first sheet even though its second sheet holds a
    // roster.
    for (const auto& c : cases) {
        const QString file = path(QString::fromUtf8(c.name));
        ASSERT_TRUE(c.make(file)) << c.name;
        const TRosterRead read = ReadRosterFile(file);
        EXPECT_FALSE(read.ok) << c.name;
        // A failed read returns no students at all, not the rows it read before the fault.
        EXPECT_TRUE(read.students.isEmpty()) << c.name;
        // Each message starts with the full path followed by ": ", and then the reason.
        EXPECT_TRUE(read.error.startsWith(file + QStringLiteral(": "))) << read.error.toStdString();
        EXPECT_TRUE(read.error.contains(QString::fromUtf8(c.reason)))
            << c.name << ": " << read.error.toStdString();
    }
}

}  // namespace
}  // namespace tallisk
