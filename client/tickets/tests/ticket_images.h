// What the ticket tests look at: PDF pages rendered by pdftoppm, the Code 128
// symbols ZBar reads on an image, and the ink inside a box.
#pragma once

#include "tickets/ticket_layout.h"
#include "tickets/ticket_student.h"

#include <opencv2/core.hpp>

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace tickets_test {

// Whether pdftoppm (poppler-utils) is installed.
bool CanRenderPdf();

// Every page of `pdf` as a grey image at `dpi`; nullopt when pdftoppm failed.
std::optional<std::vector<cv::Mat>> RenderPdf(const QString& pdf, int dpi);

// The text of each page of `pdf` as pdftotext (poppler-utils) extracts it,
// each page's lines joined by "|"; nullopt when pdftotext failed.
std::optional<QStringList> PdfPageTexts(const QString& pdf);

// The data of every Code 128 symbol ZBar finds on the grey image.
std::vector<std::string> ReadCode128(const cv::Mat& grey);

// One ticket painted on a white image of the label's size at `dpi`.
cv::Mat PaintOnImage(const tallisk::TTicketLayout& layout, const tallisk::TTicketStudent& student,
                     int dpi);

// The number of dark pixels inside `millimetres` of an image at `dpi`.
int InkInside(const cv::Mat& grey, const QRectF& millimetres, int dpi);

// The layout shipped with the program.
tallisk::TTicketLayout ShippedLayout();

}  // namespace tickets_test
