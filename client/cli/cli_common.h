// What the commands of tallisk-cli share: exit statuses, printing, usage and
// failure messages, and signing in to the platform.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

namespace tallisk {
class TWebServiceClass;
}

namespace tallisk::cli {

enum ExitStatus { kOk = 0, kFailed = 1, kUsage = 2, kBusy = 3 };

void printLine(FILE* stream, const QString& text);
// Prints the problem and the usage; returns kUsage.
int usage(const QString& problem);
// Prints the message; returns kFailed.
int fail(const QString& message);

struct SignInOptions {
    QString user;
    QString password;
};

// Takes --user and --password out of `args`; the password may also come
// from TALLISK_PASSWORD, which keeps it out of the process list.
bool takeSignInOptions(QStringList& args, SignInOptions& options, QString& problem);

qsizetype errorLineCount();
// The log's error lines written since `before` error lines were pending.
QStringList newErrorLines(qsizetype before);
// Prints the log's error lines written since `errorsBefore`, then fails.
int failWithLoggedErrors(const QString& message, qsizetype errorsBefore);

// Signs in as the options' user; kOk, or the status to end with.
int signIn(TWebServiceClass& service, const SignInOptions& options);

}  // namespace tallisk::cli
