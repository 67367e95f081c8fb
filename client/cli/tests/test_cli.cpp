/*
 * Runs the built program as a child process to test the commands that need no scanner and no
 * platform: help and version output, reading a damaged config.ini, the settings, db and code
 * commands, compacting with no database, and refusing a second instance. Each test gets its own
 * temporary folder from the fixture, and every check is on the exit status, standard output or
 * standard error.
 */
#include "code_drawing.h"
#include "foundation/startup.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace tallisk {
namespace {

using Outcome = testing::CliOutcome;

// Runs the program on a fresh installation folder (created by its first run).
class Cli : public ::testing::Test {
  protected:
    // Every run in one test uses the same home(), so later runs see the installation folder,
    // config and database that earlier runs created; a timeout fails the test but the outcome is
    // still returned for the other checks.
    Outcome run(const QStringList& args) const {
        Outcome outcome = testing::runCli(TALLISK_CLI_PATH, home(), args);
        EXPECT_FALSE(outcome.timedOut);
        return outcome;
    }
    QString home() const { return dir_.path() + "/fresh"; }
    // Writes a white 700×1000 grey page, with the code for `qr` drawn at scale 5 and placed at
    // (150,150) when `qr` is not null, and returns its path; a repeated name overwrites the same
    // file.
    QString sheet(const char* name, const char* qr) const {
        cv::Mat page(1000, 700, CV_8UC1, cv::Scalar(255));
        if (qr != nullptr) {
            sheetgen::placeCode(page, sheetgen::drawQrCode(qr, 5), {150, 150});
        }
        const QString path = dir_.path() + '/' + name + ".jpg";
        EXPECT_TRUE(cv::imwrite(path.toStdString(), page));
        return path;
    }
    QTemporaryDir dir_;
};

// Help and version need no installation folder; each command has its help,
// and every help names the exit statuses.
TEST_F(Cli, HelpVersionAndExitStatuses) {
    struct Case {
        QStringList args;
        int status;
        // An empty string is contained in any output, so the "bogus" case checks only its status
        // of 2.
        const char* out;  // the output contains it
    } const cases[] = {
        {{"--help"}, 0, "  5  process: the feed stopped"},
        {{"--version"}, 0, "tallisk-cli " TALLISK_VERSION},
        {{"process", "--help"}, 0, "--new-batch"},
        {{"retry", "--help"}, 0, "一键重试"},
        {{"settings", "--help"}, 0, "4  process, retry: some sheets wait"},
        {{"bogus", "--help"}, 2, ""},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(outcome.out.contains(QString::fromUtf8(c.out)))
            << c.args.join(' ').toStdString() << outcome.out.toStdString();
    }
    // Checked once after all the cases, so none of the help or version runs created the folder.
    EXPECT_FALSE(QFileInfo::exists(home())) << "help needs no installation folder";
}

// A config.ini with lines that cannot be read is named on standard error;
// the command goes on with what it can read.
TEST_F(Cli, DamagedConfigIsToldAndTheRestIsUsed) {
    ASSERT_TRUE(QDir().mkpath(home()));
    QFile config(home() + "/config.ini");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The third line holds bytes 1 and 2, and the fourth is a bare word with no trailing newline;
    // the expected messages name these two line numbers.
    config.write("[SYSTEM]\nMatchingThreshold=6\n\x01\x02garbage\nDoubt");
    config.close();
    // The trailing "4" is the default, and the output of "6" shows the line above the damage was
    // still read.
    const Outcome outcome = run({"settings", "get", "SYSTEM", "MatchingThreshold", "4"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "6\n");
    EXPECT_TRUE(outcome.err.contains("line 3: control characters")) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains("line 4: neither a section")) << outcome.err.toStdString();
}

TEST_F(Cli, CommandsOnFreshInstallation) {
    const QString blank = sheet("blank", nullptr);
    const QString back = sheet("back", "2019_1_2_3");
    // The cases run in order on one folder: GetWritten reads the 0 that Set wrote even though
    // section and key differ in case, and UpgradeAgain shows an upgrade can be repeated.
    struct Case {
        const char* name;
        QStringList args;
        int status;
        const char* out;
    } const cases[] = {
        {"GetDefault", {"settings", "get", "SYSTEM", "MatchingThreshold", "4"}, 0, "4\n"},
        {"Set", {"settings", "set", "system", "MatchingThreshold", "0"}, 0, ""},
        {"GetWritten", {"settings", "get", "SYSTEM", "matchingthreshold", "4"}, 0, "0\n"},
        {"GetMissingNoDefault", {"settings", "get", "WEB", "URL"}, 0, "\n"},
        {"Upgrade", {"db", "upgrade"}, 0, "database upgraded\n"},
        {"UpgradeAgain", {"db", "upgrade"}, 0, "database upgraded\n"},
        {"Compact", {"db", "compact"}, 0, "database compacted\n"},
        {"CodeOnBack", {"code", blank, back}, 0, "2019_1_2_3;1;B\n"},
        {"OnlyCode", {"code", blank, back, "--only-code"}, 0, "2019_1_2_3\n"},
        {"NoCode", {"code", blank, blank}, 1, ""},
        {"NoCommand", {}, 2, ""},
        {"SettingsWithoutKey", {"settings", "get", "SYSTEM"}, 2, ""},
        {"UnknownDbCommand", {"db", "repair"}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.status, c.status) << outcome.err.toStdString();
        EXPECT_EQ(outcome.out, c.out);
        // A failing status must come with a reason on standard error, and a success must leave
        // standard error empty.
        EXPECT_EQ(outcome.err.isEmpty(), c.status == 0) << "failures say why";
    }
    EXPECT_TRUE(QFileInfo(home() + "/DB/LocalDB.db").isFile());
    EXPECT_TRUE(QFileInfo(home() + "/config.ini").isFile());
    EXPECT_TRUE(QFileInfo::exists(home() + "/ZELK_Log/" +
                                  QDate::currentDate().toString("yyyy-MM-dd") + ".log"));
}

TEST_F(Cli, CompactWithoutDatabaseFails) {
    // No earlier run has created the folder here, so there is no database to compact and the
    // status is 1.
    const Outcome outcome = run({"db", "compact"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.err.contains("compaction failed"));
}

TEST_F(Cli, SecondInstanceEndsAtOnce) {
    ASSERT_TRUE(QDir().mkpath(home()));
    // The test itself holds the instance lock on the folder, so the child exits with 3, and the
    // missing config.ini shows it ended before writing anything.
    TInstanceLock running(home());
    ASSERT_TRUE(running.acquire(false));
    const Outcome outcome = run({"settings", "set", "SYSTEM", "debug", "1"});
    EXPECT_EQ(outcome.status, 3);
    EXPECT_FALSE(QFileInfo::exists(home() + "/config.ini")) << "nothing was done";
}

}  // namespace
}  // namespace tallisk
