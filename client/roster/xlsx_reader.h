// Office Open XML workbooks (.xlsx): the first worksheet in workbook order,
// found through the package and workbook relationships, with its shared
// strings (rich-text runs joined, phonetic runs left out), inline strings,
// numbers as their number format shows them (xlsx_number_format), booleans
// as TRUE/FALSE and formula results as last calculated.
#pragma once

#include "roster/sheet_rows.h"

#include <QString>

namespace tallisk {

// Reads and checks every part it uses; a damaged archive or XML part fails
// the whole read. The error names the reason only.
TSheetRead ReadXlsxSheet(const QString& path);

// The text of a cell reference's column ("A" -> 0, "AB" -> 27) and row
// ("B12" -> 12); false for a malformed reference.
bool ParseCellReference(const QString& reference, int* column, int* row);

// OOXML's escapes of characters XML cannot carry: "_x000D_" -> "\r",
// "_x005F_x0041_" -> "_x0041_".
QString DecodeOoxmlEscapes(const QString& text);

}  // namespace tallisk
