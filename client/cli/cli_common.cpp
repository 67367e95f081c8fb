#include "cli/cli_common.h"

#include "cli/command_help.h"

#include "foundation/globals.h"
#include "foundation/log.h"

namespace tallisk::cli {

void printLine(FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
}

int usage(const QString& problem) {
    printLine(stderr, QStringLiteral("tallisk-cli: ") + problem);
    // The first lines of the help: the commands and their arguments.
    printLine(stderr, ProgramHelp().section(QStringLiteral("\n\nExit status"), 0, 0));
    return kUsage;
}

int fail(const QString& message) {
    printLine(stderr, QStringLiteral("tallisk-cli: ") + message);
    return kFailed;
}

bool takeSignInOptions(QStringList& args, SignInOptions& options, QString& problem) {
    options.password = qEnvironmentVariable("TALLISK_PASSWORD");
    for (const QString& name : {QStringLiteral("--user"), QStringLiteral("--password")}) {
        const qsizetype at = args.indexOf(name);
        if (at < 0) {
            continue;
        }
        if (at + 1 >= args.size()) {
            problem = name + QStringLiteral(" needs a value");
            return false;
        }
        (name == QLatin1String("--user") ? options.user : options.password) = args[at + 1];
        args.remove(at, 2);
    }
    return true;
}

QStringList newErrorLines(qsizetype before) {
    return PendingLogLines().filter(QStringLiteral("[Error]")).mid(before);
}

qsizetype errorLineCount() {
    return PendingLogLines().filter(QStringLiteral("[Error]")).size();
}

int failWithLoggedErrors(const QString& message, qsizetype errorsBefore) {
    for (const QString& line : newErrorLines(errorsBefore)) {
        printLine(stderr, line);
    }
    return fail(message);
}

int signIn(TWebServiceClass& service, const SignInOptions& options) {
    if (options.user.isEmpty()) {
        return usage(QStringLiteral("signing in needs --user NAME"));
    }
    const qsizetype errorsBefore = errorLineCount();
    const auto answer =
        service.userLogin(options.user, options.password, QString::number(LoginInfo.ClientType));
    if (!answer || answer->result != QLatin1String("00")) {
        return failWithLoggedErrors(QStringLiteral("sign-in failed"), errorsBefore);
    }
    return kOk;
}

QString DatabaseOpenProblem(const TDM& dm) {
    return dm.openError().isEmpty()
               ? QStringLiteral("cannot open the database ") + LoginInfo.AdoConnStr
               : dm.openError();
}

SignedInClient::SignedInClient(const SignInOptions& options) {
    if (!dm_.connected()) {
        status_ = fail(DatabaseOpenProblem(dm_));
        return;
    }
    dm_.UpdateDBBySQL();
    ZELK_WebService = &service_;
    status_ = signIn(service_, options);
}

SignedInClient::~SignedInClient() {
    if (ZELK_WebService == &service_) {
        ZELK_WebService = nullptr;
    }
}

}  // namespace tallisk::cli
