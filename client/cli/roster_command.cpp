/*
 * Runs "roster import FILE" without sign-in. It opens the local database, runs the same upgrade as
 * "db upgrade", and lets ImportRosterFile replace tStudent. The outcome is written both to the log
 * and to the terminal.
 */
#include "cli/roster_command.h"

#include "cli/cli_common.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "roster/roster_import.h"
#include "store/data_module.h"

namespace tallisk::cli {

namespace {

// Names the log source of every line this command writes.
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
    // The upgrade runs first, so the import works on an up-to-date database.
    dm.UpdateDBBySQL();
    const TRosterImport imported = ImportRosterFile(dm.connection(), path);
    // A failed import is logged as an error and exits with 1.
    if (!imported.ok) {
        WriteLog(kRosterSource, imported.message, LogError);
        return fail(imported.message);
    }
    QString done = QStringLiteral("%1 students imported").arg(imported.count);
    // Says so only when earlier students were actually replaced; a first import reports just the
    // count.
    if (imported.replaced > 0) {
        done += QStringLiteral("; the previous roster of %1 students was replaced")
                    .arg(imported.replaced);
    }
    WriteLog(kRosterSource, done + QStringLiteral(" from ") + path, LogInfo);
    printLine(stdout, done);
    // The padding note is logged as info either way, but it is printed as a warning on stderr only
    // when the numbers need checking, otherwise plainly on stdout.
    const QString note = AdmissionPaddingNote(imported.numbers);
    if (!note.isEmpty()) {
        WriteLog(kRosterSource, note, LogInfo);
        printLine(imported.numbers.NeedsChecking() ? stderr : stdout,
                  imported.numbers.NeedsChecking() ? QStringLiteral("tallisk-cli: warning: ") + note
                                                   : note);
    }
    return kOk;
}

}  // namespace tallisk::cli
