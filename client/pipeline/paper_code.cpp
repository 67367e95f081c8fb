/*
 * Tries the printed paper code first and asks the engine's reader only when that finds nothing.
 */
#include "pipeline/paper_code.h"

#include "foundation/codes.h"

#include <corvex.h>

#include <cstring>

namespace tallisk {

QString ReadPaperCode(const QString& frontPath, const QString& backPath, bool onlyCode) {
    const QString printed = ReadPrintedPaperCode(frontPath, backPath, onlyCode);
    if (!printed.isEmpty()) {
        return printed;
    }
    // The whole buffer starts cleared, so the text always ends inside it.
    char text[51];
    std::memset(text, 0, sizeof text);
    const QByteArray front = frontPath.toUtf8();
    const QByteArray back = backPath.toUtf8();
    // Any nonzero return is taken as found. The answer is read as UTF-8 up to its first zero byte,
    // and never past the 51 bytes.
    if (DetectBarcode_R(front.constData(), back.constData(), text) != 0) {
        return QString::fromUtf8(text, static_cast<qsizetype>(strnlen(text, sizeof text)));
    }
    return QString();
}

}  // namespace tallisk
