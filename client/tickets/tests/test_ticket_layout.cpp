// The layout file: the shipped one, and files the loader must refuse with a
// message the operator can act on.
#include "ticket_images.h"

#include "tickets/ticket_layout.h"
#include "tickets/ticket_student.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using tallisk::LoadTicketLayout;
using tallisk::ParseTicketLayout;

// The shipped layout is a 40 by 30 label with three text fields and a barcode; placeholders in
// braces are filled for each student.
TEST(TicketLayout, ShippedFileIsTheFortyByThirtyLabel) {
    const tallisk::TTicketLayout layout = tickets_test::ShippedLayout();
    EXPECT_EQ(layout.labelSize, QSizeF(40, 30));
    ASSERT_EQ(layout.fields.size(), 3);
    EXPECT_EQ(layout.fields[0].text, QStringLiteral("考场:{room} {seat}"));
    EXPECT_EQ(layout.fields[1].text, QStringLiteral("学生:{class} {name}"));
    EXPECT_EQ(layout.fields[2].text, QStringLiteral("{number}"));
    // Boxes come back measured from the label's corner, margins added.
    EXPECT_EQ(layout.fields[0].box.topLeft(), QPointF(1.5, 1.5));
    ASSERT_TRUE(layout.barcode.has_value());
    // The number's text lies below the bars.
    EXPECT_GE(layout.fields[2].box.top(), layout.barcode->bottom());
}

// LoadTicketLayout sets missing only when the file does not exist. A file cut off inside the
// fields array is read, then reported as invalid JSON with missing false. Both messages carry the
// path.
TEST(TicketLayout, MissingFileIsToldApartFromABrokenOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The Report subfolder is never created, so no file can exist at this path.
    const QString missingPath = dir.filePath(QStringLiteral("Report/Zkz.json"));
    const tallisk::TTicketLayoutLoad missing = LoadTicketLayout(missingPath);
    EXPECT_FALSE(missing.layout.has_value());
    EXPECT_TRUE(missing.missing);
    EXPECT_TRUE(missing.message.contains(QStringLiteral("准考证制作文件丢失！")));
    EXPECT_TRUE(missing.message.contains(missingPath));

    const QString brokenPath = dir.filePath(QStringLiteral("Zkz.json"));
    QFile broken(brokenPath);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(R"({"label": {"width": 40, "height": 30}, "fields": [)");
    broken.close();
    const tallisk::TTicketLayoutLoad damaged = LoadTicketLayout(brokenPath);
    EXPECT_FALSE(damaged.layout.has_value());
    EXPECT_FALSE(damaged.missing);
    EXPECT_TRUE(damaged.message.contains(brokenPath));
    EXPECT_TRUE(damaged.message.contains(QStringLiteral("不是有效的 JSON")));
}

// Each faulty document must yield no layout and a message naming both the fault and the file name
// given to ParseTicketLayout. Fields are counted from 1 in these messages, and a wrongly typed
// value is reported the same way as a missing one.
TEST(TicketLayout, RefusesFaultyFilesWithTheirFault) {
    struct Case {
        const char* what;
        const char* json;
        const char* fault;  // in the message
    };
    const Case cases[] = {
        {"not an object", R"([1, 2])", "顶层须为对象"},
        {"no label", R"({"fields": []})", "缺少对象 \"label\""},
        {"label without height", R"({"label": {"width": 40}})", "缺少数值 \"height\""},
        {"label of no size", R"({"label": {"width": 0, "height": 30}})",
         "标签的宽度和高度须大于 0"},
        {"margins eat the label",
         R"({"label": {"width": 40, "height": 30}, "margins": {"left": 20, "right": 20}})", "边距"},
        {"field leaves the margins",
         R"({"label": {"width": 40, "height": 30}, "margins": {"left": 2},
             "fields": [{"text": "x", "x": 30, "y": 0, "width": 9, "height": 4}]})",
         "第 1 个字段超出标签的边距"},
        {"field without text",
         R"({"label": {"width": 40, "height": 30},
             "fields": [{"x": 0, "y": 0, "width": 9, "height": 4}]})",
         "第 1 个字段缺少文字"},
        {"misspelt placeholder",
         R"({"label": {"width": 40, "height": 30},
             "fields": [{"text": "{room}", "x": 0, "y": 0, "width": 9, "height": 4},
                        {"text": "{nmae}", "x": 0, "y": 5, "width": 9, "height": 4}]})",
         "第 2 个字段含未知的占位符 {nmae}"},
        {"unknown alignment",
         R"({"label": {"width": 40, "height": 30},
             "fields": [{"text": "a", "x": 0, "y": 0, "width": 9, "height": 4, "align": "middle"}]})",
         "对齐方式"},
        {"zero font size",
         R"({"label": {"width": 40, "height": 30},
             "fields": [{"text": "a", "x": 0, "y": 0, "width": 9, "height": 4,
                         "font": {"size": 0}}]})",
         "字号"},
        {"barcode below the label",
         R"({"label": {"width": 40, "height": 30},
             "barcode": {"x": 0, "y": 20, "width": 30, "height": 12}})",
         "条码超出标签的边距"},
        {"barcode with a text width",
         R"({"label": {"width": 40, "height": 30},
             "barcode": {"x": 0, "y": 0, "width": "30", "height": 12}})",
         "条码缺少数值 \"width\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tallisk::TTicketLayoutLoad load =
            ParseTicketLayout(QByteArray(c.json), QStringLiteral("test.json"));
        EXPECT_FALSE(load.layout.has_value());
        EXPECT_TRUE(load.message.contains(QString::fromUtf8(c.fault)))
            << load.message.toStdString();
        EXPECT_TRUE(load.message.contains(QStringLiteral("test.json")));
    }
}

// Unknown keys such as about are ignored. With no margins the box is exactly as written, and the
// font defaults to 8 points with an empty family and left alignment. There is no barcode unless
// one is given.
TEST(TicketLayout, OptionalPartsTakeTheirDefaults) {
    const tallisk::TTicketLayoutLoad load = ParseTicketLayout(
        R"({"label": {"width": 50, "height": 25}, "about": "ignored",
            "fields": [{"text": "{name}", "x": 1, "y": 2, "width": 10, "height": 5}]})",
        QStringLiteral("test.json"));
    ASSERT_TRUE(load.layout.has_value()) << load.message.toStdString();
    EXPECT_FALSE(load.layout->barcode.has_value());
    ASSERT_EQ(load.layout->fields.size(), 1);
    const tallisk::TTicketField& field = load.layout->fields[0];
    EXPECT_EQ(field.box, QRectF(1, 2, 10, 5));
    EXPECT_EQ(field.fontPoints, 8);
    EXPECT_TRUE(field.fontFamily.isEmpty());
    EXPECT_EQ(field.alignment, Qt::AlignLeft);
}

// Each placeholder is replaced once, so a student's value that looks like a placeholder is kept as
// literal text.
TEST(TicketLayout, PlaceholdersTakeTheStudentsValuesOnce) {
    tallisk::TTicketStudent student;
    student.room = QStringLiteral("第3考场");
    student.seat = QStringLiteral("07");
    student.className = QStringLiteral("{name}");  // a value is never read as a placeholder
    student.name = QStringLiteral("张三");
    student.number = QStringLiteral("000123");
    EXPECT_EQ(tallisk::FillTicketText(QStringLiteral("考场:{room} {seat}|{class} {name}|{number}"),
                                      student),
              QStringLiteral("考场:第3考场 07|{name} 张三|000123"));
    // A student without a room (or with blanks for one) is in the unassigned
    // room; the other fields stay as empty as the student's.
    tallisk::TTicketStudent noRoom;
    noRoom.room = QStringLiteral("  ");
    // Both the empty student and the one whose room is only blanks get the unassigned room name,
    // while the seat stays empty.
    for (const tallisk::TTicketStudent& unassigned : {tallisk::TTicketStudent{}, noRoom}) {
        EXPECT_EQ(tallisk::FillTicketText(QStringLiteral("考场:{room} {seat}"), unassigned),
                  QStringLiteral("考场:未分配 "));
        // With every field empty the result is an empty string, with no placeholders left in it.
        EXPECT_EQ(tallisk::FillTicketText(QStringLiteral("{name}{number}"), unassigned), QString());
    }
}

}  // namespace
