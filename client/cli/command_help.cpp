#include "cli/command_help.h"

#include <QHash>
#include <QStringList>

namespace tallisk::cli {

namespace {

const char* const kExitStatuses =
    "Exit status:\n"
    "  0  done\n"
    "  1  the command failed (the message says why)\n"
    "  2  usage error\n"
    "  3  another client runs on the same installation folder\n"
    "  4  process, retry: some sheets wait for a retry (the platform, the object store or\n"
    "     the local store failed them); the summary lists them by state: once the cause is\n"
    "     gone, run \"tallisk-cli retry BATCH\"\n"
    "  5  process: the feed stopped before the end of the folder (interrupted, or the disk\n"
    "     is nearly full); the stored sheets are kept: run the same command again to\n"
    "     continue\n";

struct TCommandHelp {
    const char* usage;
    const char* text;
};

const QHash<QString, TCommandHelp>& Commands() {
    static const QHash<QString, TCommandHelp> commands{
        {QStringLiteral("settings"),
         {"settings get SECTION KEY [DEFAULT]\n"
          "settings set SECTION KEY VALUE",
          "Reads or writes one value of config.ini. A line of config.ini that cannot be read is\n"
          "reported on standard error and left out; the rest is used.\n"}},
        {QStringLiteral("db"),
         {"db upgrade|compact",
          "Brings the local store's schema up to date, or compacts it into a copy that replaces\n"
          "it whole. A damaged store is named and left as it is.\n"}},
        {QStringLiteral("code"),
         {"code FRONT BACK [--only-code]", "Prints the paper code read from a sheet's pages.\n"}},
        {QStringLiteral("oss"),
         {"oss put|get FOLDER FILE",
          "Puts or gets one file under \"score/\" + FOLDER in the object store of config.ini.\n"}},
        {QStringLiteral("call"),
         {"call OPERATION [NAME=VALUE ...] [--user NAME] [--password PW]",
          "Calls one platform operation and prints its answer as JSON; without OPERATION the\n"
          "operations are listed. The password is better given in TALLISK_PASSWORD.\n"}},
        {QStringLiteral("sync"),
         {"sync students [--user NAME] [--password PW]",
          "Replaces the local roster with the platform's students of the user's classes.\n"}},
        {QStringLiteral("roster"),
         {"roster import FILE",
          "Replaces the local roster with a school's spreadsheet (.xls, .et, .xlsx or .csv) once\n"
          "the whole file has been read; a file that cannot be read keeps the old roster.\n"}},
        {QStringLiteral("process"),
         {"process --exam-type N [--exam ID] [--course ID] [--paper ID] [--no-upload]\n"
          "        [--new-batch] [--readings DIR] [--user NAME] [--password PW] FOLDER",
          "Stores the scanner-named pages of FOLDER as a batch, detects and uploads every sheet\n"
          "and prints a summary: the sheets, the count of each state, the sheets held for the\n"
          "operator's review and those that wait for a retry, with their states.\n"
          "  --exam-type N  1 unit, 2 unified, 3 internal exam (2 and 3 need --exam)\n"
          "  --no-upload    detect only\n"
          "  --new-batch    a new batch even when FOLDER was fed before; otherwise the batch\n"
          "                 fed from FOLDER goes on with the sheets it has not stored yet, so a\n"
          "                 run killed at any point is finished by running it again\n"
          "  --readings DIR each sheet's reading as DIR/<front page>.json\n"
          "Work a killed run left (sheets waiting for detection or upload) is done first.\n"
          "Ctrl-C lets the threads finish their current sheets and saves the waiting tasks to\n"
          "Task.json. The feed stops when the disk keeps less than 32 MB free.\n"}},
        {QStringLiteral("retry"),
         {"retry [--no-upload] [--readings DIR] [--user NAME] [--password PW] BATCH",
          "Queues the failed sheets of BATCH again, as the records page's \"一键重试\" does:\n"
          "a sheet whose reading failed or that waits without a task is detected again, a\n"
          "recognised one whose upload failed is uploaded again (not with --no-upload), a\n"
          "withdrawal the platform did not take is sent again. Sheets held for review stay held.\n"
          "Then works them off and prints the same summary as process.\n"}},
        {QStringLiteral("tickets"),
         {"tickets --room R | --class C | --number N | --all --pdf OUT.pdf",
          "Writes admission tickets of the local roster as a PDF of labels (Report/Zkz.json).\n"}},
    };
    return commands;
}

const QStringList& CommandOrder() {
    static const QStringList order{QStringLiteral("settings"), QStringLiteral("db"),
                                   QStringLiteral("code"),     QStringLiteral("oss"),
                                   QStringLiteral("call"),     QStringLiteral("sync"),
                                   QStringLiteral("roster"),   QStringLiteral("process"),
                                   QStringLiteral("retry"),    QStringLiteral("tickets")};
    return order;
}

QString Indented(const QString& text, const QString& prefix) {
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        line = prefix + line;
    }
    return lines.join(u'\n');
}

}  // namespace

QString ProgramHelp() {
    QString help = QStringLiteral(
        "usage: tallisk-cli [--home DIR] COMMAND [ARGS]\n"
        "       tallisk-cli --help | --version\n"
        "       tallisk-cli COMMAND --help\n\n"
        "The workstation's core without windows, on the installation folder DIR (else\n"
        "TALLISK_HOME, else the program's folder when it holds config.ini, else\n"
        "$XDG_DATA_HOME/tallisk).\n\nCommands:\n");
    for (const QString& command : CommandOrder()) {
        help += Indented(QString::fromUtf8(Commands().value(command).usage), QStringLiteral("  "));
        help += u'\n';
    }
    help += u'\n';
    help += QString::fromUtf8(kExitStatuses);
    return help;
}

QString CommandHelp(const QString& command) {
    const auto it = Commands().constFind(command);
    if (it == Commands().cend()) {
        return QString();
    }
    // Each form of the command on its own line; a line that starts with a
    // blank goes on with the form before it.
    QStringList lines;
    for (const QString& line : QString::fromUtf8(it->usage).split(u'\n')) {
        const bool continued = line.startsWith(u' ');
        lines << (lines.isEmpty() ? QStringLiteral("usage: tallisk-cli [--home DIR] ") + line
                  : continued     ? QStringLiteral("                                ") + line
                                  : QStringLiteral("       tallisk-cli [--home DIR] ") + line);
    }
    return lines.join(u'\n') + QStringLiteral("\n\n") + QString::fromUtf8(it->text) + u'\n' +
           QString::fromUtf8(kExitStatuses);
}

QString VersionText() {
    return QStringLiteral("tallisk-cli " TALLISK_VERSION);
}

}  // namespace tallisk::cli
