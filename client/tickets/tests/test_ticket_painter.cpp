// Tickets painted, rendered back and read: every barcode must read as the
// admission number it was made from.
#include "ticket_images.h"

#include "tickets/code128.h"
#include "tickets/ticket_painter.h"

#include <gtest/gtest.h>

#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

namespace {

using tallisk::TTicketStudent;

constexpr int kRenderDpi = 600;
constexpr double kHalfPoint = kRenderDpi / 144.0 + 1;  // in pixels, rounding included

TTicketStudent student(const char* number, const char* name, const char* room, const char* seat) {
    return TTicketStudent{QString::fromUtf8(number), QString::fromUtf8(name),
                          QStringLiteral("高二(3)班"), QString::fromUtf8(room),
                          QString::fromUtf8(seat)};
}

QList<TTicketStudent> mixedStudents() {
    return {
        student("000123", "张三", "第1考场", "01"),
        student("2024010203", "李四", "第1考场", "02"),
        student("", "王五", "第1考场", "03"),  // no number: no barcode, the rest printed
        student("0042", "欧阳诸葛明月", "第12考场", "30"),
        student("A0B-17x", "赵六", "", ""),
    };
}

// The first field (room and seat) of the shipped layout.
QRectF firstLine(const tallisk::TTicketLayout& layout) {
    return layout.fields[0].box;
}

TEST(TicketPainter, EveryBarcodeOfAPdfReadsAsItsNumber) {
    if (!tickets_test::CanRenderPdf()) {
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    }
    const tallisk::TTicketLayout layout = tickets_test::ShippedLayout();
    const QList<TTicketStudent> students = mixedStudents();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // Both ways out: the PDF writer and a printer, as the preview paints it.
    using Writer = std::function<bool(const QString&, QString*)>;
    const std::pair<const char*, Writer> writers[] = {
        {"pdf writer",
         [&](const QString& path, QString* error) {
             return tallisk::WriteTicketsPdf(path, layout, students, error);
         }},
        {"printer",
         [&](const QString& path, QString* error) {
             QPrinter printer(QPrinter::HighResolution);
             printer.setOutputFormat(QPrinter::PdfFormat);
             printer.setOutputFileName(path);
             return tallisk::PaintTickets(printer, layout, students, error);
         }},
    };
    for (const auto& [what, write] : writers) {
        SCOPED_TRACE(what);
        const QString pdf = dir.filePath(QString::fromUtf8(what) + QStringLiteral(".pdf"));
        QString error;
        ASSERT_TRUE(write(pdf, &error)) << error.toStdString();
        const auto pages = tickets_test::RenderPdf(pdf, kRenderDpi);
        ASSERT_TRUE(pages.has_value());
        ASSERT_EQ(pages->size(), static_cast<size_t>(students.size()));
        for (qsizetype i = 0; i < students.size(); ++i) {
            SCOPED_TRACE(students[i].name.toStdString());
            const cv::Mat& page = (*pages)[static_cast<size_t>(i)];
            // One label per page, the label's size (40 x 30 mm); a printer's
            // PDF page is a whole number of points, up to half a point off.
            EXPECT_NEAR(page.cols, 40 * kRenderDpi / 25.4, kHalfPoint);
            EXPECT_NEAR(page.rows, 30 * kRenderDpi / 25.4, kHalfPoint);
            const std::vector<std::string> codes = tickets_test::ReadCode128(page);
            if (students[i].number.isEmpty()) {
                EXPECT_TRUE(codes.empty());
                EXPECT_EQ(tickets_test::InkInside(page, *layout.barcode, kRenderDpi), 0);
            } else {
                EXPECT_EQ(codes, std::vector<std::string>{students[i].number.toStdString()});
            }
            EXPECT_GT(tickets_test::InkInside(page, firstLine(layout), kRenderDpi), 200);
            EXPECT_GT(tickets_test::InkInside(page, layout.fields[1].box, kRenderDpi), 200);
        }
    }
}

// Label printers print at a few hundred dots per inch, where a module is
// only two or three dots: the bars must still read.
TEST(TicketPainter, BarcodeReadsAtPrinterResolutions) {
    const tallisk::TTicketLayout layout = tickets_test::ShippedLayout();
    for (const int dpi : {203, 300, 600}) {
        for (const char* number : {"000123", "0000000001", "20240102030405", "X-007"}) {
            SCOPED_TRACE(std::to_string(dpi) + " dpi, " + number);
            const cv::Mat image =
                tickets_test::PaintOnImage(layout, student(number, "张三", "第1考场", "01"), dpi);
            EXPECT_EQ(tickets_test::ReadCode128(image), std::vector<std::string>{number});
        }
    }
}

TEST(TicketPainter, BarsOfOneWidthPrintAlikeOnWholeDots) {
    // At 203 dpi the 37 mm box gives 2.4 dots a module unless the painter
    // keeps modules on whole dots; uneven bars then merge or vanish.
    const tallisk::TTicketLayout layout = tickets_test::ShippedLayout();
    const cv::Mat image =
        tickets_test::PaintOnImage(layout, student("000123", "张三", "第1考场", "01"), 203);
    const int row = static_cast<int>((layout.barcode->center().y()) * 203 / 25.4);
    std::vector<int> runs;
    int run = 0;
    for (int x = 0; x < image.cols; ++x) {
        if (image.at<uchar>(row, x) < 128) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    ASSERT_FALSE(runs.empty());
    const int module = *std::min_element(runs.begin(), runs.end());
    for (const int width : runs) {
        EXPECT_EQ(width % module, 0) << "bar of " << width << " dots, module " << module;
        EXPECT_LE(width, 4 * module);
    }
}

// The print preview as the roster window opens it: the printer prepared
// first, the tickets painted from paintRequested, a page per student.
TEST(TicketPainter, PreviewShowsOneLabelPageEach) {
    const tallisk::TTicketLayout layout = tickets_test::ShippedLayout();
    const QList<TTicketStudent> students = mixedStudents();
    QPrinter printer(QPrinter::HighResolution);
    tallisk::PrepareTicketPrinter(printer, layout);
    QPrintPreviewWidget preview(&printer);
    bool painted = false;
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, [&](QPrinter* target) {
        painted = tallisk::PaintTickets(*target, layout, students);
    });
    preview.updatePreview();
    EXPECT_TRUE(painted);
    EXPECT_EQ(preview.pageCount(), students.size());
    const QSizeF page = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    EXPECT_NEAR(page.width(), 40, 0.2);
    EXPECT_NEAR(page.height(), 30, 0.2);
}

TEST(TicketPainter, RefusesAnEmptyListAndAnUnwritableFile) {
    const tallisk::TTicketLayout layout = tickets_test::ShippedLayout();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    EXPECT_FALSE(
        tallisk::WriteTicketsPdf(dir.filePath(QStringLiteral("none.pdf")), layout, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    const QString unwritable = dir.filePath(QStringLiteral("no/such/folder/t.pdf"));
    EXPECT_FALSE(tallisk::WriteTicketsPdf(unwritable, layout, mixedStudents(), &error));
    EXPECT_TRUE(error.contains(unwritable)) << error.toStdString();
}

TEST(TicketPainter, TellsWhichNumbersGetNoReadableBarcode) {
    const tallisk::TTicketLayout layout = tickets_test::ShippedLayout();
    const QString tooLong(40, u'A');  // code set B: 11 modules a character
    const QList<TTicketStudent> students = {
        student("000123", "张三", "", ""),
        student("", "王五", "", ""),
        student("考场7", "李四", "", ""),
        TTicketStudent{tooLong, QStringLiteral("赵六"), {}, {}, {}},
    };
    const QStringList problems = tallisk::TicketBarcodeProblems(layout, students);
    ASSERT_EQ(problems.size(), 2) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("考场7: ")));
    EXPECT_TRUE(problems[1].startsWith(tooLong + QStringLiteral(": ")));
    EXPECT_TRUE(problems[1].contains(QStringLiteral("过密")));

    tallisk::TTicketLayout withoutBarcode = layout;
    withoutBarcode.barcode.reset();
    EXPECT_TRUE(tallisk::TicketBarcodeProblems(withoutBarcode, students).isEmpty());
}

TEST(Code128, BarsSpanTheSymbolOnWholeModules) {
    const tallisk::TCode128 code = tallisk::EncodeCode128(QStringLiteral("000123"));
    ASSERT_TRUE(code.ok) << code.error.toStdString();
    // Start, three digit pairs in code set C, check character, stop.
    EXPECT_EQ(code.modules, 11 + 3 * 11 + 11 + 13);
    ASSERT_FALSE(code.bars.isEmpty());
    EXPECT_EQ(code.bars.front().start, 0);
    EXPECT_EQ(code.bars.back().start + code.bars.back().width, code.modules);
    for (const tallisk::TCode128Bar& bar : code.bars) {
        EXPECT_GE(bar.width, 1);
        EXPECT_LE(bar.width, 4);
    }
    EXPECT_FALSE(tallisk::EncodeCode128(QString()).ok);
    EXPECT_FALSE(tallisk::EncodeCode128(QStringLiteral("考场")).ok);
}

}  // namespace
