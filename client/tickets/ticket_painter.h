// Admission tickets painted one label per page, the page the label's size:
// what a label printer takes, and a PDF of the same pages.
#pragma once

#include "tickets/ticket_layout.h"
#include "tickets/ticket_student.h"

#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QRectF;

namespace tallisk {

// The label's size as the page, portrait as written, no margins.
QPageLayout TicketPageLayout(const TTicketLayout& layout);

// Gives the printer the label's page and paints from the page's corner; the
// preview's printer is set up with it before the dialog opens.
void PrepareTicketPrinter(QPrinter& printer, const TTicketLayout& layout);

// Paints one ticket into `label` (device units of the painter's device,
// whose resolution gives the millimetres).
void PaintTicket(QPainter& painter, const QRectF& label, const TTicketLayout& layout,
                 const TTicketStudent& student);

// Bars narrower than this are beyond what common scanners read.
inline constexpr double kSmallestModuleMm = 0.15;

// The students whose number gets no readable barcode in the layout's box,
// one line each ("number: why"): libzint refuses the number, or its modules
// would be narrower than kSmallestModuleMm. The tickets still print.
QStringList TicketBarcodeProblems(const TTicketLayout& layout,
                                  const QList<TTicketStudent>& students);

// One page per student in the given order; false with the message when
// there is no student or the device cannot be painted. QPrintPreviewDialog's
// paintRequested calls the QPrinter form, which paints from the page's corner
// even when the driver refuses the label's size; the other form refuses then.
bool PaintTickets(QPrinter& printer, const TTicketLayout& layout,
                  const QList<TTicketStudent>& students, QString* error = nullptr);
bool PaintTickets(QPagedPaintDevice& device, const TTicketLayout& layout,
                  const QList<TTicketStudent>& students, QString* error = nullptr);

// The tickets as a PDF file (no printer needed).
bool WriteTicketsPdf(const QString& path, const TTicketLayout& layout,
                     const QList<TTicketStudent>& students, QString* error = nullptr);

}  // namespace tallisk
