/*
 * Turns ticket output into grey images and text that the ticket tests can check. PDFs go through
 * the poppler tools pdftoppm and pdftotext, run as child processes. A single ticket can instead be
 * painted straight onto a QImage through PaintTicket. Either way the result is an 8-bit
 * single-channel cv::Mat, which ReadCode128 decodes and InkInside counts dark pixels in. Boxes are
 * in millimetres and are converted with the dpi the image was made at, so callers must pass the
 * same dpi to both steps.
 */
#include "ticket_images.h"

#include "imaging/code_decoder.h"
#include "tickets/ticket_painter.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

namespace tickets_test {

bool CanRenderPdf() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

// Pages are written into a temporary folder as page-N.png, grey, at the requested dpi. The folder
// and its files go away when this function returns, after the images have been loaded. A failed or
// slow (over 60 s) pdftoppm gives nullopt.
std::optional<std::vector<cv::Mat>> RenderPdf(const QString& pdf, int dpi) {
    QTemporaryDir dir;
    if (!dir.isValid()) {
        return std::nullopt;
    }
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                   QStringLiteral("-png"), pdf, dir.filePath(QStringLiteral("page"))});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return std::nullopt;
    }
    // pdftoppm numbers the pages with as many digits as the last one needs.
    std::vector<cv::Mat> pages;
    // Sorting by name gives page order only because the page numbers have equal width. A file that
    // cv::imread cannot decode adds an empty Mat.
    for (const QString& name :
         QDir(dir.path()).entryList({QStringLiteral("page-*.png")}, QDir::Files, QDir::Name)) {
        pages.push_back(cv::imread(dir.filePath(name).toStdString(), cv::IMREAD_GRAYSCALE));
    }
    return pages;
}

// "-" as the output file sends the text to standard output, which is read once the process has
// finished.
std::optional<QStringList> PdfPageTexts(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return std::nullopt;
    }
    // Pages end with a form feed.
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(u'\f');
    // The form feed after the last page leaves one blank piece, which is dropped. With an empty
    // PDF, every page of text is gone.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) {
        pages.removeLast();
    }
    for (QString& page : pages) {
        // Blank lines are skipped, so "|" separates only the lines that have text.
        page = page.split(u'\n', Qt::SkipEmptyParts).join(u'|');
    }
    return pages;
}

// Keeps only the symbols whose type name is CODE-128, in the order the decoder reports them. An
// image with no such symbol gives an empty list.
std::vector<std::string> ReadCode128(const cv::Mat& grey) {
    std::vector<std::string> codes;
    for (const imaging::DecodedSymbol& symbol : imaging::decodeSymbols(grey)) {
        if (symbol.typeName == "CODE-128") {
            codes.push_back(symbol.data);
        }
    }
    return codes;
}

// The image size is rounded to whole dots: a 40 mm label at 203 dpi is 40 × 7.992 = 319.7, so 320
// dots wide.
cv::Mat PaintOnImage(const tallisk::TTicketLayout& layout, const tallisk::TTicketStudent& student,
                     int dpi) {
    const double dotsPerMm = dpi / 25.4;
    QImage image(static_cast<int>(std::lround(layout.labelSize.width() * dotsPerMm)),
                 static_cast<int>(std::lround(layout.labelSize.height() * dotsPerMm)),
                 QImage::Format_RGB32);
    // Dots per metre are set so the image reports dpi as its resolution: 203 / 0.0254 ≈ 7992.
    image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    image.fill(Qt::white);
    {
        // The painter lives in its own scope, so painting has ended before the image is converted.
        QPainter painter(&image);
        // The target rectangle is the whole image in device pixels.
        tallisk::PaintTicket(painter, QRectF(QPointF(0, 0), QSizeF(image.size())), layout, student);
    }
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The Mat wraps the grey image's buffer with its row stride, and clone copies it, so the
    // result stays valid after grey goes away.
    return cv::Mat(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                   static_cast<size_t>(grey.bytesPerLine()))
        .clone();
}

// Millimetres are converted to dots and truncated. The box is then intersected with the image, so
// any part past an edge is not counted. Pixels below 128 count as ink.
int InkInside(const cv::Mat& grey, const QRectF& millimetres, int dpi) {
    const double dotsPerMm = dpi / 25.4;
    const cv::Rect box(static_cast<int>(millimetres.left() * dotsPerMm),
                       static_cast<int>(millimetres.top() * dotsPerMm),
                       static_cast<int>(millimetres.width() * dotsPerMm),
                       static_cast<int>(millimetres.height() * dotsPerMm));
    const cv::Mat inside = grey(box & cv::Rect(0, 0, grey.cols, grey.rows));
    return cv::countNonZero(inside < 128);
}

// When the shipped file fails to load, the test records a non-fatal failure with the load message
// and goes on with a default-constructed layout.
tallisk::TTicketLayout ShippedLayout() {
    const tallisk::TTicketLayoutLoad load =
        tallisk::LoadTicketLayout(QStringLiteral(TALLISK_SHIPPED_LAYOUT));
    EXPECT_TRUE(load.layout.has_value()) << load.message.toStdString();
    return load.layout.value_or(tallisk::TTicketLayout{});
}

}  // namespace tickets_test
