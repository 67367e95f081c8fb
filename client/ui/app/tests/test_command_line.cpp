/*
 * Checks the argument reader case by case: which action, folder and start arguments come out,
 * which lists are refused with a usage exit, what each answer prints on which stream, and how raw
 * argv becomes text. The last test starts the built program as a child process and checks that
 * --version and a broken --home are answered before any window opens. Table rows run under
 * SCOPED_TRACE, so a failure names its row.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace tallisk::ui {
namespace {

// Each row is the input without the program name and the expected action, folder and remaining
// start arguments. For ShowVersion and ShowHelp the folder and start arguments stay empty even
// when --home was given, as in versionAfterHome.
TEST(CommandLine, ReadsHomeAndStartArguments) {
    struct Case {
        const char* name;
        QStringList arguments;
        TCommandLine::Action action;
        QString home;
        QStringList startArguments;
    } const cases[] = {
        {"nothing", {}, TCommandLine::Start, "", {}},
        {"home", {"--home", "/srv/t"}, TCommandLine::Start, "/srv/t", {}},
        {"homeWithEquals", {"--home=/srv/t"}, TCommandLine::Start, "/srv/t", {}},
        {"restartBeforeHome", {"200", "--home", "/srv/t"}, TCommandLine::Start, "/srv/t", {"200"}},
        {"restartAfterHome", {"--home", "/srv/t", "200"}, TCommandLine::Start, "/srv/t", {"200"}},
        {"folderNamedLikeAnOption", {"--home", "-x"}, TCommandLine::Start, "-x", {}},
        {"othersKeptInOrder", {"200", "1", "--home", "h"}, TCommandLine::Start, "h", {"200", "1"}},
        {"version", {"--version"}, TCommandLine::ShowVersion, "", {}},
        {"versionAfterHome", {"--home", "/srv/t", "--version"}, TCommandLine::ShowVersion, "", {}},
        {"help", {"--help"}, TCommandLine::ShowHelp, "", {}},
        {"shortHelp", {"-h"}, TCommandLine::ShowHelp, "", {}},
        {"helpWinsOverVersion", {"--version", "--help"}, TCommandLine::ShowHelp, "", {}},
        {"helpWinsOverBrokenHome", {"--home", "--help"}, TCommandLine::ShowHelp, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TCommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.home, c.home);
        EXPECT_EQ(line.startArguments, c.startArguments);
    }
}

// Every row misuses --home: a missing folder at the end, an empty folder in either spelling, or
// the option given twice in any mix of spellings. Each must be refused with kExitUsage, nothing on
// stdout and an error text that begins "tallisk: --home ".
TEST(CommandLine, RefusesWhatItCannotUse) {
    const QStringList cases[] = {
        {"--home"},
        {"200", "--home"},
        {"--home="},
        {"--home", ""},
        {"--home", "a", "--home", "b"},
        {"--home=a", "--home", "b"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const TCommandLine line = ParseCommandLine(arguments);
        EXPECT_EQ(line.action, TCommandLine::Refuse);
        const TCommandLineAnswer answer = AnswerCommandLine(line);
        EXPECT_EQ(answer.exitCode, kExitUsage);
        EXPECT_TRUE(answer.standardOutput.isEmpty());
        EXPECT_TRUE(answer.standardError.startsWith("tallisk: --home "))
            << answer.standardError.toStdString();
    }
}

TEST(CommandLine, AnswersVersionAndHelpOnStandardOutput) {
    const TCommandLineAnswer version = AnswerCommandLine(ParseCommandLine({"--version"}));
    EXPECT_EQ(version.exitCode, kExitOk);
    // The version answer is the program name, the build's TALLISK_VERSION and exactly one newline.
    EXPECT_EQ(version.standardOutput, QStringLiteral("tallisk " TALLISK_VERSION "\n"));
    EXPECT_TRUE(version.standardError.isEmpty());

    const TCommandLineAnswer help = AnswerCommandLine(ParseCommandLine({"--help"}));
    EXPECT_EQ(help.exitCode, kExitOk);
    EXPECT_TRUE(help.standardError.isEmpty());
    // The help documents every option and every exit code the program uses.
    for (const QString& fragment :
         {QStringLiteral("--home DIR"), QStringLiteral("--version"), QStringLiteral("--help"),
          QStringLiteral("TALLISK_HOME"), QStringLiteral("XDG_DATA_HOME"),
          QStringLiteral("tallisk.objectstore"), QStringLiteral("\n  0  "),
          QStringLiteral("\n  1  "), QStringLiteral("\n  2  ")}) {
        // Fragments such as "\n  0  " require each exit code to begin its own indented line of the
        // help, not merely to appear somewhere in it.
        EXPECT_TRUE(help.standardOutput.contains(fragment)) << fragment.toStdString();
    }

    // A command line that starts the program gets no answer: kExitOk with both streams empty.
    const TCommandLineAnswer start = AnswerCommandLine(ParseCommandLine({"--home", "h"}));
    EXPECT_EQ(start.exitCode, kExitOk);
    EXPECT_TRUE(start.standardOutput.isEmpty());
    EXPECT_TRUE(start.standardError.isEmpty());
}

TEST(CommandLine, RawArgumentsSkipTheProgramName) {
    char program[] = "tallisk";
    char home[] = "--home";
    // The bytes are UTF-8, and RawArguments reads the system's 8-bit text, so the comparison with
    // fromUtf8 holds where that encoding is UTF-8; the count 3 leaves out the trailing nullptr.
    char folder[] = "/srv/\xe5\xad\xa6\xe6\xa0\xa1";  // a UTF-8 folder name
    char* argv[] = {program, home, folder, nullptr};
    EXPECT_EQ(RawArguments(3, argv), (QStringList{"--home", QString::fromUtf8(folder)}));
}

// The built program answers --version and refuses a --home without its
// folder before it opens any window.
TEST(CommandLine, ProgramAnswersWithoutStarting) {
    // The child inherits this environment with QT_QPA_PLATFORM set to offscreen, so its Qt
    // application could start even without a display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("OMP_THREAD_LIMIT", "1");
    struct Case {
        QStringList arguments;
        int exitCode;
        QString firstLine;
        QString errorLine;
    } const cases[] = {
        {{"--version"}, kExitOk, QStringLiteral("tallisk " TALLISK_VERSION), ""},
        {{"--home"}, kExitUsage, "", "tallisk: --home needs a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(TALLISK_PROGRAM_PATH, c.arguments);
        // The child gets up to a minute to end; a timeout fails and stops only this case.
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode);
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        // Only the first line of stdout is compared; for the refused case it must be empty.
        EXPECT_EQ(out.section(u'\n', 0, 0), c.firstLine) << out.toStdString();
        // Qt may add its own notes on stderr.
        const QStringList err = QString::fromLocal8Bit(program.readAllStandardError()).split(u'\n');
        // An empty errorLine leaves stderr unchecked; otherwise the expected text must be one
        // whole line of stderr, not part of one.
        EXPECT_TRUE(c.errorLine.isEmpty() || err.contains(c.errorLine))
            << err.join(u'\n').toStdString();
    }
}

}  // namespace
}  // namespace tallisk::ui
