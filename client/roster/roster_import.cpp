/*
 * Reads and checks a roster file whole before tStudent is touched, so a file that fails leaves the
 * table as it was. Only after a good read does ReplaceRoster run. The result then carries the
 * imported count, the previous count and the admission-number padding.
 */
#include "roster/roster_import.h"

#include "roster/roster_file.h"
#include "roster/roster_store.h"

namespace tallisk {

TRosterImport ImportRosterFile(const QSqlDatabase& db, const QString& path) {
    TRosterImport result;
    const TRosterRead read = ReadRosterFile(path);
    if (!read.ok) {
        result.message = read.error + QStringLiteral("; the previous roster is kept");
        return result;
    }
    QString error;
    // result.replaced is filled only when the replacement commits.
    if (!ReplaceRoster(db, read.students, &error, &result.replaced)) {
        result.message = path + QStringLiteral(": ") + error;
        return result;
    }
    result.ok = true;
    result.count = static_cast<int>(read.students.size());
    result.numbers = read.numbers;
    return result;
}

}  // namespace tallisk
