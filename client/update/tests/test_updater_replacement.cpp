// The updater replacement of a start with "1": only the recorded updater
// process is stopped, and its new copy is installed only when it is the
// listed one.
#include "test_support.h"
#include "update/update_backups.h"
#include "update/updater_replacement.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace tallisk {
namespace {

// The old updater loops until stopped, so it is still running when the replacement has to stop it.
const QByteArray kOldUpdater = "#!/bin/sh\nwhile true; do sleep 0.1; done\n";
const QByteArray kNewUpdater = "#!/bin/sh\necho new updater\n";

// The process counts as running while its /proc exe link resolves; an ended process has no such
// link.
bool running(qint64 pid) {
    return QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(pid)) &&
           QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() != QString();
}

class UpdaterReplacementTest : public testing::InstallFolderTest {
  protected:
    static void writeFile(const QString& path, const QByteArray& content, bool program = false) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        if (program) {
            // Only the owner's execute bit is added, so the script can be started.
            file.setPermissions(file.permissions() | QFile::ExeOwner);
        }
    }
    // The list line's size and SHA-256 are of listedContent, so staged and listed content can
    // differ when the check is tested.
    void stage(const QByteArray& content, const QByteArray& listedContent) const {
        writeFile(home() + "DOWNLOADS/Brevald", content);
        writeFile(home() + "DOWNLOADS/UpdateList.ini",
                  "[FILELIST]\nu=Brevald " + QByteArray::number(listedContent.size()) + " 1 " +
                      QCryptographicHash::hash(listedContent, QCryptographicHash::Sha256).toHex() +
                      "\n");
    }
    void TearDown() override {
        // Kills every updater the test started, so a looping script does not outlive the test.
        for (const qint64 pid : started_) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        InstallFolderTest::TearDown();
    }
    QList<qint64> started_;
};

TEST_F(UpdaterReplacementTest, StopsOnlyTheRecordedUpdaterAndInstallsItsListedCopy) {
    writeFile(home() + "Brevald", kOldUpdater, true);
    // Another program of the same name, not started for this update.
    QTemporaryDir elsewhere;
    // The same file name run from another folder must keep running, because the stop goes by the
    // recorded process and not by name.
    writeFile(elsewhere.path() + "/Brevald", kOldUpdater, true);
    QProcess other;
    other.start(elsewhere.path() + "/Brevald");
    ASSERT_TRUE(other.waitForStarted());

    const auto pid = StartUpdater(home(), {});
    ASSERT_TRUE(pid);
    // The process id is kept so TearDown can kill it.
    started_ << *pid;
    // Waits up to 50 × 20 ms = 1 s for the process to appear in /proc.
    for (int i = 0; i < 50 && !running(*pid); ++i) {
        QThread::msleep(20);
    }
    ASSERT_TRUE(running(*pid));
    stage(kNewUpdater, kNewUpdater);

    const TUpdaterReplacement result = FinishUpdaterReplacement(home());

    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(result.replaced) << result.error.toStdString();
    EXPECT_FALSE(running(*pid));
    EXPECT_EQ(other.state(), QProcess::Running);
    EXPECT_EQ(readFile(home() + "Brevald"), kNewUpdater);
    EXPECT_TRUE(QFileInfo(home() + "Brevald").isExecutable());
    EXPECT_EQ(readFile(home() + "Brevald.bak"), kOldUpdater);
    // The download folder is removed once the new copy is installed.
    EXPECT_FALSE(QFileInfo::exists(home() + "DOWNLOADS"));
    // The old updater's copy is recorded for the next start's RemoveRecordedUpdateBackups.
    EXPECT_EQ(readFile(home() + kUpdateBackupsRecord), "Brevald.bak\n");
    other.kill();
    other.waitForFinished();
}

TEST_F(UpdaterReplacementTest, ACopyThatIsNotTheListedOneIsNotInstalled) {
    const struct {
        const char* what;
        QByteArray staged;
        QByteArray listed;
        bool listPresent;
    } cases[] = {
        {"tampered", "#!/bin/sh\necho tampered!\n", kNewUpdater, true},
        {"another size", kNewUpdater + "#", kNewUpdater, true},
        {"not listed", kNewUpdater, kNewUpdater, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(home() + "Brevald", kOldUpdater, true);
        stage(c.staged, c.listed);
        if (!c.listPresent) {
            QFile::remove(home() + "DOWNLOADS/UpdateList.ini");
        }
        const TUpdaterReplacement result = FinishUpdaterReplacement(home());
        // In every case the old updater stays as it was, no .bak copy is made, and the download
        // folder is still removed.
        EXPECT_FALSE(result.replaced);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_EQ(readFile(home() + "Brevald"), kOldUpdater);
        EXPECT_FALSE(QFileInfo::exists(home() + "Brevald.bak"));
        EXPECT_FALSE(QFileInfo::exists(home() + "DOWNLOADS"));
    }
}

TEST_F(UpdaterReplacementTest, ARecordedIdNowRunningAnotherProgramIsLeftAlone) {
    writeFile(home() + "Brevald", kOldUpdater, true);
    QProcess unrelated;
    unrelated.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(unrelated.waitForStarted());
    // The recorded id belongs to a process running sleep, not the updater, so it must not be
    // stopped.
    writeFile(home() + "DOWNLOADS/Brevald.pid", QByteArray::number(unrelated.processId()));

    const TUpdaterReplacement result = FinishUpdaterReplacement(home());

    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(unrelated.state(), QProcess::Running);
    unrelated.kill();
    unrelated.waitForFinished();
}

TEST_F(UpdaterReplacementTest, OnlyTheArgumentOneAsksForIt) {
    for (const QStringList& arguments :
         {QStringList{}, QStringList{"200"}, QStringList{"10"}, QStringList{" 1 "}}) {
        writeFile(home() + "DOWNLOADS/left.dat", "x");
        FinishUpdaterReplacementIfAsked(home(), arguments);
        EXPECT_EQ(QFileInfo::exists(home() + "DOWNLOADS"), arguments != QStringList{" 1 "})
            << arguments.join(',').toStdString();
    }
}

}  // namespace
}  // namespace tallisk
