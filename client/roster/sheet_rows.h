// What every roster reader gives back: the cells of one worksheet as text,
// row by row, or the reason the file could not be read.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tallisk {

struct TSheetRow {
    int number = 0;     // 1-based, as the spreadsheet numbers it
    QStringList cells;  // column A first; every cell trimmed, an empty cell ""
    // The columns (ascending) whose cell a workbook stored as a number: its
    // text is what the number format made of it, so leading zeros typed
    // into it may be gone. Text files have none.
    QList<int> numberColumns;
};

struct TSheetRead {
    bool ok = false;
    QString error;          // why the file could not be read, without the file's name
    QList<TSheetRow> rows;  // rows in ascending number; rows without cells may be left out
};

inline TSheetRead SheetFailure(const QString& error) {
    TSheetRead read;
    read.error = error;
    return read;
}

// A number as a spreadsheet's General format shows it: whole numbers without
// a fraction or exponent (20250101, not 2.02501e+07), others with up to 15
// significant digits and no trailing zeros.
QString GeneralNumberText(double value);

}  // namespace tallisk
