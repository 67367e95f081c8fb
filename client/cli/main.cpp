// tallisk-cli: the client's core from the command line, without windows.
//
//   tallisk-cli [200] [--home DIR] settings get SECTION KEY [DEFAULT]
//   tallisk-cli [200] [--home DIR] settings set SECTION KEY VALUE
//   tallisk-cli [200] [--home DIR] db upgrade
//   tallisk-cli [200] [--home DIR] db compact
//   tallisk-cli [200] [--home DIR] code FRONT BACK [--only-code]
//   tallisk-cli [200] [--home DIR] oss put|get FOLDER FILE
//   tallisk-cli [200] [--home DIR] call OPERATION [NAME=VALUE ...] [--user NAME] [--password PW]
//   tallisk-cli [200] [--home DIR] sync students [--user NAME] [--password PW]
//   tallisk-cli [200] [--home DIR] roster import FILE
//   tallisk-cli [200] [--home DIR] process --exam-type N [--exam ID] [--course ID]
//               [--paper ID] [--no-upload] [--new-batch] [--readings DIR] [--user NAME]
//               [--password PW] FOLDER
//   tallisk-cli [200] [--home DIR] retry [--no-upload] [--readings DIR] [--user NAME]
//               [--password PW] BATCH
//   tallisk-cli --help | --version, tallisk-cli COMMAND --help
//   tallisk-cli [200] [--home DIR] tickets --room R | --class C | --number N | --all
//               --pdf OUT.pdf
//
// "call", "sync" and "process" sign in as --user with --password or, better,
// the password in TALLISK_PASSWORD; "call" prints the answer as JSON.
// "roster import" replaces the local roster (tStudent) with a school's roster
// spreadsheet (.xls, .et, .xlsx or .csv) once the whole file has been read;
// a file that cannot be read keeps the previous roster.
// "process" stores the scanner-named pages of FOLDER as a batch (the one fed
// from FOLDER before goes on), detects and uploads every sheet and prints a
// summary; Ctrl-C saves the waiting tasks to Task.json, and the next run
// picks them up first, with the sheets a killed run left waiting. "retry"
// queues a batch's unfinished sheets again ("一键重试").
// "tickets" writes the admission tickets of the local store's students as a
// PDF of labels laid out by Report/Zkz.json: one room by seat (empty and
// missing rooms are one room), one class (id or name) by admission number,
// one admission number, or everyone by grade, class and name.
//
// Exit status: 0 on success, 1 when the command failed, 2 for a usage error,
// 3 when another client runs on the same installation folder, 4 when sheets
// wait for a retry, 5 when a feed stopped early (ProgramHelp lists them).
#include "cli/cli_common.h"
#include "cli/command_help.h"
#include "cli/process_command.h"
#include "cli/retry_command.h"
#include "cli/roster_command.h"
#include "cli/tickets_command.h"
#include "foundation/codes.h"
#include "foundation/common.h"
#include "foundation/errors.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/startup.h"
#include "objectstore/oss_files.h"
#include "pipeline/paper_code.h"
#include "service/operation_table.h"
#include "service/sync_student.h"
#include "service/web_service.h"
#include "store/data_module.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace tallisk;

namespace {

using namespace tallisk::cli;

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
            return fail(DatabaseOpenProblem(dm));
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

// Puts or gets one file under "score/" + FOLDER with the OSS settings.
int runOss(const QStringList& args) {
    if (args.size() != 3 ||
        (args[0] != QStringLiteral("put") && args[0] != QStringLiteral("get"))) {
        return usage(QStringLiteral("oss needs put FOLDER FILE or get FOLDER FILE"));
    }
    const QString key = OssObjectKey(args[1], args[2]);
    if (args[0] == QStringLiteral("put")) {
        if (!QFileInfo(args[2]).isFile()) {
            return fail(QStringLiteral("cannot read ") + args[2]);
        }
        if (!AliOssPutFile(args[1], args[2])) {
            return fail(QStringLiteral("upload of ") + key +
                        QStringLiteral(" failed, see the log"));
        }
        printLine(stdout, QStringLiteral("uploaded ") + key);
        return kOk;
    }
    if (!AliOssGetFile(args[1], args[2])) {
        return fail(QStringLiteral("download of ") + key + QStringLiteral(" failed"));
    }
    printLine(stdout, QStringLiteral("downloaded ") + key);
    return kOk;
}

// ---------------------------------------------------------------------------
// Platform service commands: "call OPERATION [NAME=VALUE ...]" and
// "sync students". Both sign in first when the operation needs a token.

void printJson(const QJsonValue& value) {
    const QByteArray text = value.isObject()
                                ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented)
                                : QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    std::fputs(value.isObject() ? text.constData() : text.mid(1, text.size() - 2).constData(),
               stdout);
    if (!value.isObject()) {
        std::fputc('\n', stdout);
    }
}

// The operations "call" can make, one line each with its arguments.
QString callableOperations() {
    QStringList lines;
    for (const TServiceOperation& operation : ServiceOperations()) {
        if (!operation.call) {
            continue;
        }
        QString line = QStringLiteral("  ") + operation.name;
        if (!operation.record.isEmpty()) {
            line += QStringLiteral(" FIELD=VALUE ... (the fields of ") + operation.record + u')';
        } else {
            for (const QString& argument : operation.arguments) {
                line += u' ' + argument + QStringLiteral("=...");
            }
        }
        if (!operation.needsToken) {
            line += QStringLiteral("  (no sign-in)");
        }
        lines << line;
    }
    return lines.join(u'\n');
}

int runCall(QStringList args) {
    SignInOptions options;
    QString problem;
    if (!takeSignInOptions(args, options, problem)) {
        return usage(problem);
    }
    if (args.isEmpty()) {
        return usage(QStringLiteral("call needs OPERATION [NAME=VALUE ...], OPERATION one of\n") +
                     callableOperations());
    }
    const QString operation = args.takeFirst();
    const TServiceOperation* entry = FindServiceOperation(operation);
    if (entry == nullptr || !entry->call) {
        return usage(QStringLiteral("unknown operation: ") + operation +
                     QStringLiteral("; one of\n") + callableOperations());
    }
    const QStringList& allowed = entry->arguments;
    QJsonObject named;
    for (const QString& argument : args) {
        const qsizetype equals = argument.indexOf(u'=');
        const QString name = argument.left(equals);
        if (equals <= 0 || !allowed.contains(name)) {
            return usage(operation + QStringLiteral(" takes ") +
                         (allowed.isEmpty() ? QStringLiteral("no arguments")
                                            : allowed.join(QStringLiteral("=..., ")) + u'=') +
                         QStringLiteral(", not ") + argument);
        }
        named.insert(name, argument.mid(equals + 1));
    }
    if (operation == QLatin1String("userLogin") &&
        !named.contains(QStringLiteral("loginPassword"))) {
        named.insert(QStringLiteral("loginPassword"), options.password);
    }

    TWebServiceClass service;
    ZELK_WebService = &service;
    const auto release = qScopeGuard([] { ZELK_WebService = nullptr; });
    const qsizetype errorsBefore = errorLineCount();

    if (entry->needsToken) {
        const int signedIn = signIn(service, options);
        if (signedIn != kOk) {
            return signedIn;
        }
    }
    const std::optional<QJsonValue> answer = entry->call(service, named);
    if (!answer) {
        return failWithLoggedErrors(operation + QStringLiteral(": no answer"), errorsBefore);
    }
    printJson(*answer);
    if (!answer->isObject()) {
        // The one text answer, the platform's time, falls back to the local
        // time when the platform cannot be asked; the log tells.
        return newErrorLines(errorsBefore).isEmpty()
                   ? kOk
                   : failWithLoggedErrors(QStringLiteral("the platform's time could not be read; "
                                                         "the local time is shown"),
                                          errorsBefore);
    }
    if (answer->toObject().value(QStringLiteral("result")).toString() != QLatin1String("00")) {
        return failWithLoggedErrors(operation + QStringLiteral(" was refused"), errorsBefore);
    }
    return kOk;
}

int runSync(QStringList args) {
    SignInOptions options;
    QString problem;
    if (!takeSignInOptions(args, options, problem)) {
        return usage(problem);
    }
    if (args != QStringList{QStringLiteral("students")}) {
        return usage(QStringLiteral("sync needs students"));
    }
    SignedInClient client(options);
    if (client.status() != kOk) {
        return client.status();
    }
    TDM& dm = client.dm();
    const qsizetype errorsBefore = errorLineCount();
    TTipsList tips;
    TSyncDBThread thread(&client.service(), dm.connection(), &tips);
    QEventLoop loop;
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread.start();
    loop.exec();
    thread.wait();
    if (tips.lines().isEmpty()) {
        return failWithLoggedErrors(QStringLiteral("student synchronisation failed"), errorsBefore);
    }
    printLine(
        stdout,
        QStringLiteral("%1 students in tStudent")
            .arg(dm.ReturnFirstFields(QStringLiteral("select count(*) from tStudent")).toString()));
    for (const QString& line : tips.lines()) {
        printLine(stdout, line);
    }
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
    // Help and version need no installation folder.
    if (args.front() == QLatin1String("--help") || args.front() == QLatin1String("-h")) {
        std::fputs(ProgramHelp().toUtf8().constData(), stdout);
        return kOk;
    }
    if (args.front() == QLatin1String("--version")) {
        printLine(stdout, VersionText());
        return kOk;
    }
    if (args.size() >= 2 &&
        (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")))) {
        const QString help = CommandHelp(args.front());
        if (help.isEmpty()) {
            return usage(QStringLiteral("unknown command: ") + args.front());
        }
        std::fputs(help.toUtf8().constData(), stdout);
        return kOk;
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

    // A damaged config.ini is told, and what it can be read for is used.
    for (const QString& problem : SettingsFileProblems()) {
        printLine(stderr, QStringLiteral("tallisk-cli: ") + problem);
    }

    const QString command = args.takeFirst();
    int status = kUsage;
    if (command == QStringLiteral("settings")) {
        status = runSettings(args);
    } else if (command == QStringLiteral("db")) {
        status = runDb(args);
    } else if (command == QStringLiteral("code")) {
        status = runCode(args);
    } else if (command == QStringLiteral("oss")) {
        status = runOss(args);
    } else if (command == QStringLiteral("call")) {
        status = runCall(args);
    } else if (command == QStringLiteral("sync")) {
        status = runSync(args);
    } else if (command == QStringLiteral("roster")) {
        status = runRoster(args);
    } else if (command == QStringLiteral("process")) {
        status = runProcess(args);
    } else if (command == QStringLiteral("retry")) {
        status = runRetry(args);
    } else if (command == QStringLiteral("tickets")) {
        status = runTickets(args);
    } else {
        status = usage(QStringLiteral("unknown command: ") + command);
    }
    try {
        FlushLog();
    } catch (const EInOutError& error) {
        printLine(stderr, QStringLiteral("tallisk-cli: cannot write the log: ") + error.message());
        // What went wrong would otherwise be lost with the log.
        const QStringList errors = PendingLogLines().filter(QStringLiteral("[Error]"));
        for (const QString& line : errors.mid(std::max<qsizetype>(0, errors.size() - 20))) {
            printLine(stderr, line);
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    LimitOcrThreads(argv);
    KeepImageMemory();
    // The application name stays the executable's name: the instance lock
    // recognises a living holder by it.
    // Only "tickets" paints, and only it pays for a QGuiApplication.
    const std::unique_ptr<QCoreApplication> app =
        IsTicketsCommand(argc, argv) ? CreateTicketsApplication(argc, argv)
                                     : std::make_unique<QCoreApplication>(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return run(args);
}
