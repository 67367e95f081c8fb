// The roster import as one step: the file read and checked whole, then
// tStudent replaced in one transaction. Run it off the window's thread with
// a connection of that thread (TDM::CreateAdoConn).
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace tallisk {

struct TRosterImport {
    bool ok = false;
    int count = 0;    // students imported
    QString message;  // on failure: the file, the reason, and that the previous roster is kept
};

TRosterImport ImportRosterFile(const QSqlDatabase& db, const QString& path);

}  // namespace tallisk
