// A school's roster spreadsheet, read without an office suite.
//
// The layout: the first worksheet; row 1 is a header; from row 2 on, column
// A = student name, B = class name, C = admission number, D = exam room,
// E = exam seat. The roster ends at the first row whose column A is empty.
// Admission numbers a workbook stored as numbers get back the leading zeros
// they lost where the file's other numbers show the width
// (admission_numbers.h).
// .xls and .et files are read through libfreexl, .xlsx through libzip and
// pugixml, .csv as UTF-8 or GB18030 text. The file is opened read-only.
#pragma once

#include "roster/admission_numbers.h"
#include "roster/sheet_rows.h"

#include <QList>
#include <QString>

namespace tallisk {

struct TRosterStudent {
    QString name;
    QString className;
    QString number;  // the admission number as the cell shows it ("00123" stays so)
    QString room;
    QString seat;

    friend bool operator==(const TRosterStudent&, const TRosterStudent&) = default;
};

struct TRosterRead {
    bool ok = false;
    QString error;  // names the file and the reason when !ok
    QList<TRosterStudent> students;
    // The admission numbers given their leading zeros back, or left short
    // for the operator to check.
    TAdmissionPadding numbers;
};

// Reads and checks the whole file. A file without a single student (row 2's
// column A empty) is a failure too: importing it would empty the roster.
TRosterRead ReadRosterFile(const QString& path);

// The roster rule applied to a worksheet's rows; `fileName` goes into the error.
TRosterRead RosterFromRows(const QList<TSheetRow>& rows, const QString& fileName);

}  // namespace tallisk
