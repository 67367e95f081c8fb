#include "tickets/code128.h"

#include <zint.h>

#include <cmath>
#include <memory>

namespace tallisk {

namespace {

struct ZintDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

}  // namespace

TCode128 EncodeCode128(const QString& data) {
    TCode128 result;
    if (data.isEmpty()) {
        result.error = QStringLiteral("no data");
        return result;
    }
    std::unique_ptr<zint_symbol, ZintDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        result.error = QStringLiteral("out of memory");
        return result;
    }
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    const QByteArray bytes = data.toUtf8();
    int status = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                 static_cast<int>(bytes.size()));
    if (status < ZINT_ERROR) {
        // The vector output keeps the bars exact; the painter scales them.
        status = ZBarcode_Buffer_Vector(symbol.get(), 0);
    }
    if (status >= ZINT_ERROR || symbol->vector == nullptr || symbol->width < 1) {
        result.error = QString::fromUtf8(symbol->errtxt);
        return result;
    }
    result.modules = symbol->width;
    // Without whitespace, border or text the vector is exactly the symbol's
    // modules wide, whatever scale libzint chose.
    const double unit = symbol->vector->width / symbol->width;
    for (const zint_vector_rect* rect = symbol->vector->rectangles; rect != nullptr;
         rect = rect->next) {
        if (rect->colour != -1 && rect->colour != 7) {
            continue;  // anything but the foreground (black)
        }
        // libzint's coordinates are floats; bar edges lie on whole modules.
        result.bars << TCode128Bar{std::round(rect->x / unit), std::round(rect->width / unit)};
    }
    result.ok = !result.bars.isEmpty();
    if (!result.ok) {
        result.error = QStringLiteral("no bars");
    }
    return result;
}

}  // namespace tallisk
