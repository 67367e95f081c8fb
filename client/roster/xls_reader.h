// Legacy Excel workbooks (.xls, BIFF) and the WPS spreadsheet's .et files
// through libfreexl: the first worksheet, texts as stored, whole numbers
// without a fraction, dates and times as "YYYY-MM-DD" / "HH:MM:SS".
#pragma once

#include "roster/sheet_rows.h"

#include <QString>

namespace tallisk {

// The error names the reason only. libfreexl reads past its buffers on some
// crafted files, so the workbook is read by a short-lived child process
// (tallisk-xls-reader, limited in memory and time) whose crash or hang is a
// failed read, never the caller's.
TSheetRead ReadXlsSheet(const QString& path);

// The read itself, in this process: what the child runs.
TSheetRead ReadXlsSheetHere(const QString& path);

}  // namespace tallisk
