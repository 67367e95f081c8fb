/*
 * Reads codes from image files with OpenCV and ZXing-cpp. ReadBarcodeText loads the image in grey
 * and limits ZXing to linear formats or to QR codes, depending on the kind. It returns the first
 * result within the length limits; for paper codes the result must also have the paper-code form
 * and gets its reading direction appended. ReadPrintedPaperCode runs that reader on the front
 * image, then on the back, and tags which side matched.
 */
#include "foundation/codes.h"

#include "foundation/common.h"

#include <ZXing/ReadBarcode.h>
#include <opencv2/imgcodecs.hpp>

#include <QFileInfo>
#include <QStringList>

namespace tallisk {

namespace {

// The toolkit's length limits, kept for every kind of code.
constexpr int kMinimumCodeLength = 4;
// A result shorter than 4 or longer than 999 characters is skipped and the next one is tried.
constexpr int kMaximumCodeLength = 999;

// Reading direction from ZXing's orientation (degrees, clockwise as shown,
// 0 for an upright code), to the nearest quarter turn.
int readingDirection(int orientationDegrees) {
    // Values for 0, 90, 180 and 270 degrees, in the header's order: left to right, top to bottom,
    // right to left, bottom to top.
    static constexpr int kDirections[] = {1, 2, 4, 8};
    // Folds negatives into 0..359 (-90 becomes 270). Adding 45 before dividing rounds to the
    // nearest quarter turn: 44 gives index 0, 46 gives 1, and 350 gives 395/90 = 4, then 4 % 4 =
    // 0, so direction 1.
    const int degrees = (orientationDegrees % 360 + 360) % 360;
    return kDirections[((degrees + 45) / 90) % 4];
}

}  // namespace

bool IsPaperCodeText(const QString& text) {
    return text.startsWith(QStringLiteral("20"), Qt::CaseInsensitive) && CountChar(text, u'_') == 3;
}

QString ReadBarcodeText(const QString& imagePath, int kind) {
    // Any other kind returns empty without touching the file.
    if (kind != BarcodeAdmissionNumber && kind != BarcodePaperCode) {
        return QString();
    }
    if (!QFileInfo(imagePath).isFile()) {
        return QString();
    }
    cv::Mat grey;
    try {
        // imread may throw for some files; an unreadable file instead yields an empty Mat, which
        // is checked next.
        grey = cv::imread(imagePath.toStdString(), cv::IMREAD_GRAYSCALE);
    } catch (const cv::Exception&) {
        return QString();
    }
    if (grey.empty()) {
        return QString();
    }
    ZXing::DecodeHints hints;
    hints.setFormats(kind == BarcodeAdmissionNumber
                         ? ZXing::BarcodeFormat::Code128 | ZXing::BarcodeFormat::Code39 |
                               ZXing::BarcodeFormat::ITF | ZXing::BarcodeFormat::EAN13 |
                               ZXing::BarcodeFormat::EAN8
                         : ZXing::BarcodeFormats(ZXing::BarcodeFormat::QRCode));
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    if (kind == BarcodeAdmissionNumber) {
        // Only the first linear code counts. Reading several makes ZXing 1.4
        // merge repeated scan lines of one code, which trips an assertion in
        // its result comparison (Debian builds keep assertions) and aborts.
        hints.setMaxNumberOfSymbols(1);
    }
    // Lum means one byte per pixel, matching IMREAD_GRAYSCALE, and grey.step gives the Mat's own
    // row stride.
    const ZXing::ImageView view(grey.data, grey.cols, grey.rows, ZXing::ImageFormat::Lum,
                                static_cast<int>(grey.step));
    const ZXing::Results results = ZXing::ReadBarcodes(view, hints);
    // For paper codes, a valid QR code that is not of the paper-code form is passed over and the
    // next result is tried.
    for (const ZXing::Result& result : results) {
        if (!result.isValid()) {
            continue;
        }
        const QString text = QString::fromStdString(result.text());
        if (text.size() < kMinimumCodeLength || text.size() > kMaximumCodeLength) {
            continue;
        }
        if (kind == BarcodeAdmissionNumber) {
            return text;
        }
        if (IsPaperCodeText(text)) {
            // For example, "20x_a_b_c" read at 90 degrees gives "20x_a_b_c;2".
            return text + u';' + QString::number(readingDirection(result.orientation()));
        }
    }
    return QString();
}

QString ReadPrintedPaperCode(const QString& frontPath, const QString& backPath, bool onlyCode) {
    // The back is read only when the front yields nothing.
    QString result = ReadBarcodeText(frontPath, BarcodePaperCode);
    if (!result.isEmpty()) {
        result += QStringLiteral(";A");
    } else {
        result = ReadBarcodeText(backPath, BarcodePaperCode);
        if (!result.isEmpty()) {
            result += QStringLiteral(";B");
        }
    }
    if (!result.isEmpty() && onlyCode) {
        QStringList items;
        // A tagged result such as "20x_a_b_c;2;A" splits into three items, and only the code is
        // kept. When the split gives another count, for instance because the code itself holds ";"
        // or a quote, the whole tagged text is returned.
        if (SplitText(QStringLiteral(";"), QStringLiteral(" "), result, items) == 3) {
            result = items.front();
        }
    }
    return result;
}

}  // namespace tallisk
