#include "cli/roster_command.h"

#include "cli/cli_common.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "roster/roster_file.h"
#include "roster/roster_store.h"
#include "store/data_module.h"

namespace tallisk::cli {

namespace {

const QString kRosterSource = QStringLiteral("RosterImport");

}  // namespace

int runRoster(const QStringList& args) {
    if (args.size() != 2 || args[0] != QStringLiteral("import")) {
        return usage(QStringLiteral("roster needs import FILE"));
    }
    const QString& path = args[1];
    // The whole file is read and checked before the store is touched.
    const TRosterRead read = ReadRosterFile(path);
    if (!read.ok) {
        WriteLog(kRosterSource, read.error, LogError);
        return fail(read.error + QStringLiteral("; the previous roster is kept"));
    }
    TDM dm;
    if (!dm.connected()) {
        return fail(QStringLiteral("cannot open the database ") + LoginInfo.AdoConnStr);
    }
    dm.UpdateDBBySQL();
    QString error;
    if (!ReplaceRoster(dm.connection(), read.students, &error)) {
        WriteLog(kRosterSource, path + QStringLiteral(": ") + error, LogError);
        return fail(path + QStringLiteral(": ") + error);
    }
    WriteLog(kRosterSource,
             QStringLiteral("%1 students imported from %2").arg(read.students.size()).arg(path),
             LogInfo);
    printLine(stdout, QStringLiteral("%1 students imported").arg(read.students.size()));
    return kOk;
}

}  // namespace tallisk::cli
