// Comma-separated roster files as spreadsheets save them: UTF-8 with or
// without a byte order mark, or GB18030 (what Chinese desktops save); quoted
// fields may hold commas, doubled quotes and line breaks.
#pragma once

#include "roster/sheet_rows.h"

#include <QByteArray>
#include <QString>

namespace tallisk {

// Reads the file whole; the error names the reason only.
TSheetRead ReadCsvSheet(const QString& path);

// The text of CSV bytes: valid UTF-8 (a leading byte order mark dropped) as
// UTF-8, anything else as GB18030. False when it is neither.
bool DecodeCsvText(const QByteArray& bytes, QString* text);

// Splits decoded CSV text into rows of trimmed cells. False with `error`
// when a quoted field is never closed.
bool SplitCsvRows(const QString& text, QList<TSheetRow>* rows, QString* error);

}  // namespace tallisk
