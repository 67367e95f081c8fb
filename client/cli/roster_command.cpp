#include "cli/roster_command.h"

#include "cli/cli_common.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "roster/roster_import.h"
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
    TDM dm;
    if (!dm.connected()) {
        return fail(DatabaseOpenProblem(dm));
    }
    dm.UpdateDBBySQL();
    const TRosterImport imported = ImportRosterFile(dm.connection(), path);
    if (!imported.ok) {
        WriteLog(kRosterSource, imported.message, LogError);
        return fail(imported.message);
    }
    WriteLog(kRosterSource,
             QStringLiteral("%1 students imported from %2").arg(imported.count).arg(path), LogInfo);
    printLine(stdout, QStringLiteral("%1 students imported").arg(imported.count));
    return kOk;
}

}  // namespace tallisk::cli
