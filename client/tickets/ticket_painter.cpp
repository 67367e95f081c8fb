/*
 * Paints admission tickets, one label per page, onto any paged device, and writes them as a PDF.
 * The public entry points reject an empty student list, give the device the label-sized page from
 * TicketPageLayout, and hand over to paintPages. paintPages starts a new page before every ticket
 * except the first. PaintTicket converts each millimetre box into device dots, using the device's
 * logical resolution measured on each axis separately. It draws the fields in the layout's order
 * and then the Code 128 bars. TicketBarcodeProblems repeats the barcode's module calculation, in
 * millimetres, so that a crowded box can be reported before printing.
 */
#include "tickets/ticket_painter.h"

#include "tickets/code128.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace tallisk {

namespace {

constexpr double kMillimetresPerInch = 25.4;
// A text wider than its box is drawn smaller, down to this share of its
// size, then cut with an ellipsis.
constexpr double kSmallestTextShare = 0.6;
constexpr int kPdfResolution = 1200;

// The texts go through the windows' translation: the roster window shows
// them (the command line keeps the designed Chinese).
QString Text(const char* designed) {
    // The context matches the one given to QT_TRANSLATE_NOOP at each call, so the marked strings
    // are looked up under the same name they are collected under.
    return QCoreApplication::translate("tallisk::TTicketPainter", designed);
}

QRectF toDevice(const QRectF& millimetres, const QRectF& label, double dotsPerMmX,
                double dotsPerMmY) {
    // The box is measured from the label's top left and scaled separately on each axis. For
    // example, at 1200 dpi a box at x = 2 mm starts 2 × 47.24 ≈ 94.5 dots right of the label.
    return QRectF(label.left() + millimetres.left() * dotsPerMmX,
                  label.top() + millimetres.top() * dotsPerMmY, millimetres.width() * dotsPerMmX,
                  millimetres.height() * dotsPerMmY);
}

void paintField(QPainter& painter, const QRectF& box, const TTicketField& field,
                const QString& text) {
    QFont font = painter.font();
    if (!field.fontFamily.isEmpty()) {
        font.setFamily(field.fontFamily);
    }
    font.setBold(field.bold);
    font.setPointSizeF(field.fontPoints);
    painter.setFont(font);
    const double width = QFontMetricsF(font, painter.device()).horizontalAdvance(text);
    // The width is measured at the designed size. The new size scales by the overflow, with 2%
    // spare, and never goes below kSmallestTextShare. For example, a 125-dot text in a 100-dot box
    // at 8 pt gets 8 × 0.784 ≈ 6.27 pt. A 200-dot text would get a factor of 0.49, which is raised
    // to 0.6 (4.8 pt), and the elision below then cuts it.
    if (width > box.width()) {
        font.setPointSizeF(field.fontPoints *
                           std::max(kSmallestTextShare, box.width() / width * 0.98));
        painter.setFont(font);
    }
    // Measured again with the final font, so the ellipsis applies only to a text that still
    // overflows after shrinking.
    const QString shown =
        QFontMetricsF(font, painter.device()).elidedText(text, Qt::ElideRight, box.width());
    painter.drawText(box, static_cast<int>(field.alignment | Qt::AlignVCenter), shown);
}

// The bars on whole device dots when a module is a dot or wider, so that
// every bar of the same width prints the same width; centred in the box
// with the quiet zones inside it.
void paintBarcode(QPainter& painter, const QRectF& box, const TCode128& code) {
    // For example, in a 437-dot box where the code and both quiet zones take 109 modules, 89 of
    // them the code's, a module is 4.01 dots. That is floored to 4, so the bars span 356 dots and
    // start (437 − 356) / 2 = 40.5 dots in, rounded to 41. Below one dot per module the width
    // stays fractional and the left edge is not rounded.
    double module = box.width() / (code.modules + 2 * kCode128QuietModules);
    if (module >= 1) {
        module = std::floor(module);
    }
    double left = box.left() + (box.width() - code.modules * module) / 2;
    if (module >= 1) {
        left = std::round(left);
    }
    // The top and bottom are rounded separately, so every bar covers the same whole rows of dots.
    const double top = std::round(box.top());
    const double height = std::round(box.bottom()) - top;
    for (const TCode128Bar& bar : code.bars) {
        painter.fillRect(QRectF(left + bar.start * module, top, bar.width * module, height),
                         Qt::black);
    }
}

}  // namespace

QPageLayout TicketPageLayout(const TTicketLayout& layout) {
    // ExactMatch keeps the label's size as given instead of letting Qt substitute a nearby
    // standard paper size.
    const QPageSize size(layout.labelSize, QPageSize::Millimeter, QStringLiteral("Ticket"),
                         QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void PrepareTicketPrinter(QPrinter& printer, const TTicketLayout& layout) {
    printer.setFullPage(true);
    printer.setPageLayout(TicketPageLayout(layout));
}

void PaintTicket(QPainter& painter, const QRectF& label, const TTicketLayout& layout,
                 const TTicketStudent& student) {
    const QPaintDevice* device = painter.device();
    // The device's logical resolution divided by 25.4 gives dots per millimetre. For example, 1200
    // dpi gives 47.24.
    const double dotsPerMmX = device->logicalDpiX() / kMillimetresPerInch;
    const double dotsPerMmY = device->logicalDpiY() / kMillimetresPerInch;
    // The font, pen and antialiasing changes made here are undone by the restore, so the caller's
    // painter state survives each ticket.
    painter.save();
    painter.setPen(Qt::black);
    for (const TTicketField& field : layout.fields) {
        paintField(painter, toDevice(field.box, label, dotsPerMmX, dotsPerMmY), field,
                   FillTicketText(field.text, student));
    }
    // The same condition as in TicketBarcodeProblems: no barcode box, or no number, means no bars.
    // A number the encoder refuses is skipped silently here, because the problem list is where it
    // is reported.
    if (layout.barcode && !student.number.isEmpty()) {
        const TCode128 code = EncodeCode128(student.number);
        if (code.ok) {
            // With antialiasing off, bar edges stay hard instead of being blended into grey.
            painter.setRenderHint(QPainter::Antialiasing, false);
            paintBarcode(painter, toDevice(*layout.barcode, label, dotsPerMmX, dotsPerMmY), code);
        }
    }
    painter.restore();
}

namespace {

// Always returns false, so each failure can be written as a single return statement.
bool setError(QString* error, const QString& message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

// One label per page on a device whose page is already set.
bool paintPages(QPagedPaintDevice& device, const TTicketLayout& layout,
                const QList<TTicketStudent>& students, QString* error) {
    QPainter painter;
    if (!painter.begin(&device)) {
        return setError(error,
                        Text(QT_TRANSLATE_NOOP("tallisk::TTicketPainter", "无法在打印设备上绘制")));
    }
    // The label in device dots, from the page's corner. For example, a 40 mm label at 1200 dpi is
    // 40 × 1200 / 25.4 ≈ 1889.8 dots wide.
    const QRectF label(0, 0, layout.labelSize.width() * device.logicalDpiX() / kMillimetresPerInch,
                       layout.labelSize.height() * device.logicalDpiY() / kMillimetresPerInch);
    for (qsizetype i = 0; i < students.size(); ++i) {
        // A new page is started only between tickets, so no blank page follows the last ticket. On
        // failure the painter is ended before returning.
        if (i > 0 && !device.newPage()) {
            painter.end();
            return setError(error,
                            Text(QT_TRANSLATE_NOOP("tallisk::TTicketPainter", "无法开始新的一页")));
        }
        PaintTicket(painter, label, layout, students[i]);
    }
    if (!painter.end()) {
        return setError(error,
                        Text(QT_TRANSLATE_NOOP("tallisk::TTicketPainter", "打印设备未能完成")));
    }
    return true;
}

}  // namespace

QStringList TicketBarcodeProblems(const TTicketLayout& layout,
                                  const QList<TTicketStudent>& students) {
    QStringList problems;
    if (!layout.barcode) {
        return problems;
    }
    for (const TTicketStudent& student : students) {
        if (student.number.isEmpty()) {
            continue;
        }
        const TCode128 code = EncodeCode128(student.number);
        if (!code.ok) {
            problems << student.number + QStringLiteral(": ") + code.error;
            continue;
        }
        // Same division as paintBarcode, but in millimetres and without flooring. For example, a
        // 37 mm box over 109 modules gives 0.339 mm per module, which passes the 0.15 mm check.
        const double module = layout.barcode->width() / (code.modules + 2 * kCode128QuietModules);
        if (module < kSmallestModuleMm) {
            problems << student.number + QStringLiteral(": ") +
                            Text(QT_TRANSLATE_NOOP("tallisk::TTicketPainter",
                                                   "条码过密（%1 mm 一个模块）"))
                                .arg(module, 0, 'f', 3);
        }
    }
    return problems;
}

bool PaintTickets(QPagedPaintDevice& device, const TTicketLayout& layout,
                  const QList<TTicketStudent>& students, QString* error) {
    if (students.isEmpty()) {
        return setError(error,
                        Text(QT_TRANSLATE_NOOP("tallisk::TTicketPainter", "没有要打印的学生")));
    }
    // This form stops when the device rejects the label's page size.
    if (!device.setPageLayout(TicketPageLayout(layout))) {
        return setError(error, Text(QT_TRANSLATE_NOOP("tallisk::TTicketPainter",
                                                      "打印设备不接受标签的纸张大小")));
    }
    return paintPages(device, layout, students, error);
}

bool PaintTickets(QPrinter& printer, const TTicketLayout& layout,
                  const QList<TTicketStudent>& students, QString* error) {
    if (students.isEmpty()) {
        return setError(error,
                        Text(QT_TRANSLATE_NOOP("tallisk::TTicketPainter", "没有要打印的学生")));
    }
    // A driver that refuses the label's size still prints on the label its
    // paper is loaded with: the tickets start at the page's corner anyway.
    printer.setFullPage(true);
    // The return value is not checked, so painting goes ahead on whatever page the printer kept.
    printer.setPageLayout(TicketPageLayout(layout));
    return paintPages(printer, layout, students, error);
}

bool WriteTicketsPdf(const QString& path, const TTicketLayout& layout,
                     const QList<TTicketStudent>& students, QString* error) {
    if (students.isEmpty()) {
        return setError(error,
                        Text(QT_TRANSLATE_NOOP("tallisk::TTicketPainter", "没有要打印的学生")));
    }
    {
        // QPdfWriter only says that it could not begin; the file says why.
        QFile file(path);
        // Opened in its own scope, so the file is closed again before QPdfWriter opens the same
        // path. WriteOnly also truncates any existing file.
        if (!file.open(QIODevice::WriteOnly)) {
            return setError(error,
                            Text(QT_TRANSLATE_NOOP("tallisk::TTicketPainter", "无法写入 %1：%2"))
                                .arg(path, file.errorString()));
        }
    }
    QPdfWriter writer(path);
    // The resolution sets the dots per millimetre that PaintTicket derives, so it fixes how finely
    // barcode modules are rounded to whole dots.
    writer.setResolution(kPdfResolution);
    writer.setTitle(QStringLiteral("准考证"));
    writer.setCreator(QStringLiteral("Tallisk"));
    return PaintTickets(writer, layout, students, error);
}

}  // namespace tallisk
