#include "roster/sheet_rows.h"

#include <cmath>

namespace tallisk {

QString GeneralNumberText(double value) {
    if (!std::isfinite(value)) {
        return QString();
    }
    // Below 1e15 a whole double is exact and prints in full.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        return QString::number(static_cast<qint64>(value));
    }
    return QString::number(value, 'g', 15);
}

}  // namespace tallisk
