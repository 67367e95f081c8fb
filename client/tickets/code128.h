// Code 128 over libzint: the bars of a symbol in module units, to be drawn at
// any size and resolution.
#pragma once

#include <QList>
#include <QString>

namespace tallisk {

struct TCode128Bar {
    double start = 0;  // modules from the symbol's left edge
    double width = 0;  // modules
};

struct TCode128 {
    bool ok = false;
    QString error;    // libzint's message when not ok
    int modules = 0;  // the symbol's width without its quiet zones
    QList<TCode128Bar> bars;
};

// Quiet zone each side of a Code 128 symbol, in modules.
inline constexpr int kCode128QuietModules = 10;

// Encodes `data` (characters of ISO 8859-1) as Code 128 without the
// human-readable text; libzint picks the code sets.
TCode128 EncodeCode128(const QString& data);

}  // namespace tallisk
