// The text an .xlsx number cell shows. Only the formats a roster's cells
// use are followed: General, text ("@"), plain digit patterns such as "0",
// "0.00" and "000000" (zero padding of admission numbers), and dates and
// times, shown as "YYYY-MM-DD", "HH:MM:SS" or both as the .xls reader shows
// them; every other format (thousands separators, percentages) shows as
// General.
#pragma once

#include <QString>

namespace tallisk {

// The format code of a built-in number format id, or "" for one shown as General.
QString BuiltInNumberFormat(int id);

// `raw` is the cell's stored value (e.g. "20250101" or "2.0250101E7"); a
// value that is not a number comes back as it is. `date1904` is the
// workbook's date system (serial 0 = 1904-01-01 instead of 1899-12-31).
QString FormatXlsxNumber(const QString& raw, const QString& formatCode, bool date1904 = false);

}  // namespace tallisk
