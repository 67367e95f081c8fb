// The workstation program's own arguments. They are read twice: once from
// the raw argv before any window system is touched (so that --version and
// --help answer without a display), and again from
// QCoreApplication::arguments() once Qt has taken its own options away.
//
//   tallisk [--home DIR] [200]   start; "200" marks a restart by the program
//   tallisk --version            print "tallisk X.Y.Z"
//   tallisk --help               print the usage
//
// Exit codes: kExitOk (a normal end, a second instance that steps aside,
// --version, --help), kExitFailure (the installation folder cannot be used,
// the program failed), kExitUsage (arguments it cannot use).
#pragma once

#include <QString>
#include <QStringList>

namespace tallisk::ui {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct TCommandLine {
    enum Action { Start, ShowVersion, ShowHelp, Refuse };

    Action action = Start;
    // The folder of --home DIR or --home=DIR; empty when not given.
    QString home;
    // What start-up reads besides the options above, in their order
    // (the restart argument "200" first when there is one).
    QStringList startArguments;
    // Why the arguments were refused.
    QString problem;
};

// `arguments` without the program name. --help and --version win wherever
// they stand; other arguments are left to Qt and to start-up.
TCommandLine ParseCommandLine(const QStringList& arguments);

// argv[1..argc-1] as the system's 8-bit text.
QStringList RawArguments(int argc, char** argv);

// What the program prints for a command line that does not start it.
struct TCommandLineAnswer {
    int exitCode = kExitOk;
    QString standardOutput;
    QString standardError;
};

// The answer to --version, --help or refused arguments; a command line that
// starts the program gets an empty answer with kExitOk.
TCommandLineAnswer AnswerCommandLine(const TCommandLine& commandLine);

// Prints the answer to stdout and stderr and returns its exit code.
int PrintCommandLineAnswer(const TCommandLine& commandLine);

// "tallisk 0.1.0".
QString VersionText();

// The usage, the options, the environment and the exit codes.
QString HelpText();

}  // namespace tallisk::ui
