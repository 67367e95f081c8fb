// What the commands of tallisk-cli share: exit statuses, printing, usage and
// failure messages, and signing in to the platform.
#pragma once

#include "service/web_service.h"
#include "store/data_module.h"

#include <QString>
#include <QStringList>

#include <cstdio>

namespace tallisk::cli {

// Listed for the user in ProgramHelp (command_help.cpp).
enum ExitStatus {
    kOk = 0,
    kFailed = 1,
    kUsage = 2,
    kBusy = 3,
    kWaitsForRetry = 4,  // stored sheets wait for "retry"
    kStopped = 5,        // the feed stopped before the folder's end
};

void printLine(FILE* stream, const QString& text);
// Prints the problem and the usage; returns kUsage.
int usage(const QString& problem);
// Prints the message; returns kFailed.
int fail(const QString& message);

// Why the data module has no connection: the damaged file and what to do
// when it says so, else the database that could not be opened.
QString DatabaseOpenProblem(const TDM& dm);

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

// What the commands that talk to the platform start with, as the client's
// start does: the local store opened and its schema brought up to date, and a
// platform client signed in and installed as ZELK_WebService while this lives.
class SignedInClient {
  public:
    explicit SignedInClient(const SignInOptions& options);
    ~SignedInClient();
    SignedInClient(const SignedInClient&) = delete;
    SignedInClient& operator=(const SignedInClient&) = delete;

    // kOk, or the exit status to end with (a message was printed).
    int status() const { return status_; }
    TDM& dm() { return dm_; }
    TWebServiceClass& service() { return service_; }

  private:
    TDM dm_;
    TWebServiceClass service_;
    int status_ = kOk;
};

}  // namespace tallisk::cli
