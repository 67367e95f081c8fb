// The text an .xlsx number cell shows. Only the formats a roster's numbers
// use are followed: General, text ("@") and plain digit patterns such as
// "0", "0.00" and "000000" (zero padding of admission numbers); every other
// format (dates, thousands separators, percentages) shows as General.
#pragma once

#include <QString>

namespace tallisk {

// The format code of a built-in number format id, or "" for one shown as General.
QString BuiltInNumberFormat(int id);

// `raw` is the cell's stored value (e.g. "20250101" or "2.0250101E7"); a
// value that is not a number comes back as it is.
QString FormatXlsxNumber(const QString& raw, const QString& formatCode);

}  // namespace tallisk
