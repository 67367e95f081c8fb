// Legacy Excel workbooks (.xls, BIFF) and the WPS spreadsheet's .et files
// through libfreexl: the first worksheet, texts as stored, whole numbers
// without a fraction, dates and times as "YYYY-MM-DD" / "HH:MM:SS".
#pragma once

#include "roster/sheet_rows.h"

#include <QString>

namespace tallisk {

// The error names the reason only.
TSheetRead ReadXlsSheet(const QString& path);

}  // namespace tallisk
