// tallisk-cli: the client's core from the command line, without windows.
//
//   tallisk-cli [200] [--home DIR] settings get SECTION KEY [DEFAULT]
//   tallisk-cli [200] [--home DIR] settings set SECTION KEY VALUE
//   tallisk-cli [200] [--home DIR] db upgrade
//   tallisk-cli [200] [--home DIR] db compact
//   tallisk-cli [200] [--home DIR] code FRONT BACK [--only-code]
//
// Exit status: 0 on success, 1 when the command failed, 2 for a usage error,
// 3 when another client runs on the same installation folder.
#include "foundation/codes.h"
#include "foundation/common.h"
#include "foundation/errors.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/startup.h"
#include "store/data_module.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

using namespace tallisk;

namespace {

enum ExitStatus { kOk = 0, kFailed = 1, kUsage = 2, kBusy = 3 };

void printLine(FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
}

int usage(const QString& problem) {
    printLine(stderr, QStringLiteral("tallisk-cli: ") + problem);
    printLine(stderr,
              QStringLiteral("usage: tallisk-cli [--home DIR] settings get SECTION KEY [DEFAULT]\n"
                             "       tallisk-cli [--home DIR] settings set SECTION KEY VALUE\n"
                             "       tallisk-cli [--home DIR] db upgrade|compact\n"
                             "       tallisk-cli [--home DIR] code FRONT BACK [--only-code]"));
    return kUsage;
}

int fail(const QString& message) {
    printLine(stderr, QStringLiteral("tallisk-cli: ") + message);
    return kFailed;
}

int runSettings(const QStringList& args) {
    if (args.value(0) == QStringLiteral("get") && (args.size() == 3 || args.size() == 4)) {
        printLine(stdout, ReadString(args[1], args[2], args.value(3)));
        return kOk;
    }
    if (args.value(0) == QStringLiteral("set") && args.size() == 4) {
        if (!WriteString(args[1], args[2], args[3])) {
            return fail(QStringLiteral("cannot write ") + SettingsFileName());
        }
        return kOk;
    }
    return usage(
        QStringLiteral("settings needs get SECTION KEY [DEFAULT] or set SECTION KEY VALUE"));
}

int runDb(const QStringList& args) {
    if (args.size() != 1) {
        return usage(QStringLiteral("db needs upgrade or compact"));
    }
    if (args[0] == QStringLiteral("upgrade")) {
        TDM dm;
        if (!dm.connected()) {
            return fail(QStringLiteral("cannot open the database ") + LoginInfo.AdoConnStr);
        }
        const qsizetype errorsBefore = PendingLogLines().filter(QStringLiteral("[Error]")).size();
        dm.UpdateDBBySQL();
        const qsizetype errors =
            PendingLogLines().filter(QStringLiteral("[Error]")).size() - errorsBefore;
        printLine(
            stdout,
            errors == 0
                ? QStringLiteral("database upgraded")
                : QStringLiteral("database upgraded; %1 step(s) failed, see the log").arg(errors));
        return kOk;
    }
    if (args[0] == QStringLiteral("compact")) {
        if (!CompactDatabase(LoginInfo.AdoConnStr, QString())) {
            return fail(QStringLiteral("compaction failed (missing or in use): ") +
                        LoginInfo.AdoConnStr);
        }
        printLine(stdout, QStringLiteral("database compacted"));
        return kOk;
    }
    return usage(QStringLiteral("unknown db command: ") + args[0]);
}

int runCode(const QStringList& args) {
    const bool onlyCode = args.contains(QStringLiteral("--only-code"));
    QStringList paths = args;
    paths.removeAll(QStringLiteral("--only-code"));
    if (paths.size() != 2) {
        return usage(QStringLiteral("code needs FRONT BACK [--only-code]"));
    }
    for (const QString& path : paths) {
        if (!QFileInfo(path).isFile()) {
            return fail(QStringLiteral("cannot read ") + path);
        }
    }
    const QString code = ReadPaperCode(paths[0], paths[1], onlyCode);
    if (code.isEmpty()) {
        return fail(QStringLiteral("no paper code found"));
    }
    printLine(stdout, code);
    return kOk;
}

int run(QStringList args) {
    const bool restarted = !args.isEmpty() && args.front() == QLatin1String(kRestartArgument);
    if (restarted) {
        args.removeFirst();
    }
    QString home;
    const qsizetype homeAt = args.indexOf(QStringLiteral("--home"));
    if (homeAt >= 0) {
        if (homeAt + 1 >= args.size()) {
            return usage(QStringLiteral("--home needs a folder"));
        }
        home = args[homeAt + 1];
        args.remove(homeAt, 2);
    }
    if (args.isEmpty()) {
        return usage(QStringLiteral("no command"));
    }

    TStartUp startUp;
    switch (startUp.run(restarted ? QStringList{QLatin1String(kRestartArgument)} : QStringList{},
                        home)) {
        case TStartUp::Admitted:
            break;
        case TStartUp::AlreadyRunning:
            printLine(stderr, QStringLiteral("tallisk-cli: another client is running on ") +
                                  LoginInfo.SysPath);
            return kBusy;
        case TStartUp::FolderUnusable:
            return fail(QStringLiteral("cannot create the installation folder ") +
                        LoginInfo.SysPath);
    }

    const QString command = args.takeFirst();
    int status = kUsage;
    if (command == QStringLiteral("settings")) {
        status = runSettings(args);
    } else if (command == QStringLiteral("db")) {
        status = runDb(args);
    } else if (command == QStringLiteral("code")) {
        status = runCode(args);
    } else {
        status = usage(QStringLiteral("unknown command: ") + command);
    }
    try {
        FlushLog();
    } catch (const EInOutError& error) {
        printLine(stderr, QStringLiteral("tallisk-cli: cannot write the log: ") + error.message());
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The application name stays the executable's name: the instance lock
    // recognises a living holder by it.
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return run(args);
}
