// The roster import as one step: the file read and checked whole, then
// tStudent replaced in one transaction. Run it off the window's thread with
// a connection of that thread (TDM::CreateAdoConn).
#pragma once

#include "roster/admission_numbers.h"

#include <QSqlDatabase>
#include <QString>

namespace tallisk {

struct TRosterImport {
    bool ok = false;
    int count = 0;     // students imported
    int replaced = 0;  // students of the previous roster
    QString message;   // on failure: the file, the reason, and that the previous roster is kept
    TAdmissionPadding numbers;  // admission numbers padded or left to check
};

TRosterImport ImportRosterFile(const QSqlDatabase& db, const QString& path);

}  // namespace tallisk
