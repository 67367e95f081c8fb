/*
 * Parses the workstation's command line into an action, an optional home folder and the arguments
 * to pass on, and turns that action into console text and an exit code. ParseCommandLine decides
 * first, then AnswerCommandLine builds the texts, and PrintCommandLineAnswer writes them. A plain
 * start yields no text at all.
 */
#include "app/command_line.h"

#include "foundation/startup.h"

#include <cstdio>

namespace tallisk::ui {

namespace {

const QString kHomeOption = QStringLiteral("--home");

bool AsksForHelp(const QString& argument) {
    return argument == QLatin1String("--help") || argument == QLatin1String("-h");
}

bool AsksForVersion(const QString& argument) {
    return argument == QLatin1String("--version");
}

TCommandLine Refused(const QString& problem) {
    TCommandLine commandLine;
    commandLine.action = TCommandLine::Refuse;
    commandLine.problem = problem;
    return commandLine;
}

void Print(std::FILE* stream, const QString& text) {
    if (!text.isEmpty()) {
        // Converted to the local 8-bit encoding, the same one RawArguments decodes from. The flush
        // pushes the text out before the process exits with the returned code.
        const QByteArray bytes = text.toLocal8Bit();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
        std::fflush(stream);
    }
}

}  // namespace

TCommandLine ParseCommandLine(const QStringList& arguments) {
    TCommandLine commandLine;
    // Asked anywhere, help and version answer without looking further, so
    // that a broken start command still shows what the program takes.
    for (const QString& argument : arguments) {
        // Help is searched across all arguments before version is, so "--version --help" shows
        // help.
        if (AsksForHelp(argument)) {
            commandLine.action = TCommandLine::ShowHelp;
            return commandLine;
        }
    }
    for (const QString& argument : arguments) {
        if (AsksForVersion(argument)) {
            commandLine.action = TCommandLine::ShowVersion;
            return commandLine;
        }
    }

    bool homeGiven = false;
    for (qsizetype at = 0; at < arguments.size(); ++at) {
        const QString& argument = arguments[at];
        QString folder;
        if (argument == kHomeOption) {
            // The separate form takes the next argument whatever it is. For example, "--home
            // -platform" uses "-platform" as the folder.
            if (at + 1 >= arguments.size()) {
                return Refused(QStringLiteral("--home needs a folder"));
            }
            folder = arguments[++at];
        } else if (argument.startsWith(kHomeOption + u'=')) {
            folder = argument.mid(kHomeOption.size() + 1);
        } else {
            // Every argument that is not --home is kept in its original order, so Qt's own options
            // reach the application.
            commandLine.startArguments << argument;
            continue;
        }
        if (folder.isEmpty()) {
            return Refused(QStringLiteral("--home needs a folder"));
        }
        // A second --home is refused even when it names the same folder.
        if (homeGiven) {
            return Refused(QStringLiteral("--home is given more than once"));
        }
        homeGiven = true;
        commandLine.home = folder;
    }
    return commandLine;
}

QStringList RawArguments(int argc, char** argv) {
    QStringList arguments;
    // Starts at 1 so the program's own path is left out.
    for (int at = 1; at < argc; ++at) {
        arguments << QString::fromLocal8Bit(argv[at]);
    }
    return arguments;
}

TCommandLineAnswer AnswerCommandLine(const TCommandLine& commandLine) {
    TCommandLineAnswer answer;
    switch (commandLine.action) {
        // Leaves the answer at its defaults, so nothing is printed.
        case TCommandLine::Start:
            break;
        case TCommandLine::ShowVersion:
            answer.standardOutput = VersionText() + u'\n';
            break;
        case TCommandLine::ShowHelp:
            answer.standardOutput = HelpText();
            break;
        case TCommandLine::Refuse:
            answer.exitCode = kExitUsage;
            answer.standardError = QStringLiteral("tallisk: ") + commandLine.problem +
                                   QStringLiteral("\nTry 'tallisk --help' for more information.\n");
            break;
    }
    return answer;
}

int PrintCommandLineAnswer(const TCommandLine& commandLine) {
    const TCommandLineAnswer answer = AnswerCommandLine(commandLine);
    Print(stdout, answer.standardOutput);
    Print(stderr, answer.standardError);
    return answer.exitCode;
}

QString VersionText() {
    return QStringLiteral("tallisk " TALLISK_VERSION);
}

QString HelpText() {
    // The %1 to %4 placeholders are filled in from the restart argument and the exit codes, so the
    // help text follows those constants.
    return QStringLiteral(
               "Usage: tallisk [--home DIR] [Qt options]\n"
               "       tallisk --version | --help\n"
               "\n"
               "The answer-sheet scanning workstation: scans answer sheets, reads them and\n"
               "hands the images and readings to the marking platform.\n"
               "\n"
               "Options:\n"
               "  --home DIR     use DIR as the installation folder (settings, images, the\n"
               "                 local database, logs)\n"
               "  --version      print the version and end\n"
               "  -h, --help     print this help and end\n"
               "  %1            as the first argument: a restart by the program itself,\n"
               "                 which waits for the old instance to end\n"
               "Qt's own options (-platform NAME, -style NAME, ...) are accepted too.\n"
               "\n"
               "The installation folder is --home DIR, else $TALLISK_HOME, else the program's\n"
               "own folder when it holds config.ini (a portable installation), else\n"
               "$XDG_DATA_HOME/tallisk (~/.local/share/tallisk). A folder without config.ini\n"
               "starts from the installed sample settings. One instance runs per folder.\n"
               "\n"
               "Environment:\n"
               "  TALLISK_HOME       the installation folder when --home is not given\n"
               "  QT_LOGGING_RULES   detail per subsystem, e.g. \"tallisk.service.debug=true\";\n"
               "                     categories tallisk.scanner, tallisk.store,\n"
               "                     tallisk.service, tallisk.objectstore, tallisk.pipeline,\n"
               "                     tallisk.update, tallisk.ui\n"
               "\n"
               "Exit status:\n"
               "  %2  a normal end, --version, --help, or another instance already runs on\n"
               "     the installation folder\n"
               "  %3  the installation folder cannot be used, or the program failed\n"
               "  %4  arguments the program cannot use\n")
        .arg(QLatin1String(kRestartArgument))
        .arg(kExitOk)
        .arg(kExitFailure)
        .arg(kExitUsage);
}

}  // namespace tallisk::ui
