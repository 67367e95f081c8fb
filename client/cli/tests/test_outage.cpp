// Outages and a full disk under the headless job: the platform or the object
// store failing mid-run leaves every sheet stored in a designed failure state,
// the exit status and the summary say that sheets wait, and one "retry" once
// the fault is gone uploads each of them exactly once. A disk that fills
// during the feed stops it with a message, registers no sheet with missing
// or cut pages, and a run with room again finishes the batch.
#include "process_fixture.h"

#include <QDirIterator>
#include <QElapsedTimer>

#include <sys/mount.h>
#include <unistd.h>

#include <functional>

namespace tallisk {
namespace {

class Outage : public Process {
  protected:
    // The batch id of the summary's "batch ID:" line.
    static QString batchOf(const QString& out) {
        const qsizetype at = out.indexOf("batch ");
        return at < 0 ? QString() : out.mid(at + 6, out.indexOf(u':', at) - at - 6);
    }
    // Receipts by student number since the platform started.
    static QMap<QString, int> receiptCounts() {
        QMap<QString, int> counts;
        for (const QJsonObject& info : sim_->receivedScores()) {
            ++counts[info.value("studentNumber").toString()];
        }
        return counts;
    }
};

// Runs the job; `fault` is applied once the batch exists (after sign-in, so
// that the run gets under way), `repair` after the job ended.
CliOutcome runWithFault(const QString& home, const QStringList& args,
                        const QProcessEnvironment& environment,
                        const std::function<void()>& fault) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(TALLISK_CLI_PATH, QStringList{"--home", home} + args);
    CliOutcome outcome;
    if (!child.waitForStarted()) {
        return outcome;
    }
    QElapsedTimer guard;
    guard.start();
    bool applied = false;
    while (child.state() == QProcess::Running && guard.elapsed() < 300000) {
        if (!applied &&
            QDir(home + "/Image").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() > 0) {
            fault();
            applied = true;
        }
        child.waitForFinished(5);
    }
    if (child.state() == QProcess::Running) {
        child.kill();
        child.waitForFinished();
        outcome.timedOut = true;
    }
    outcome.status = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    outcome.out = QString::fromUtf8(child.readAllStandardOutput());
    outcome.err = QString::fromUtf8(child.readAllStandardError());
    return outcome;
}

TEST_F(Outage, SheetsWaitThroughAnOutageAndOneRetryUploadsEachOnce) {
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::function<void()> repair;
    };
    const Case cases[] = {
        {"the platform and the store refuse connections", [] { sim_->stop(); },
         [] { ASSERT_TRUE(sim_->restart()); }},
        {"the platform answers 500", [] { sim_->failSoapCalls(100000); },
         [] { sim_->failSoapCalls(0); }},
        {"the object store answers 500", [] { sim_->failStoreRequests(100000); },
         [] { sim_->failStoreRequests(0); }},
    };
    const Stack stack = makeStack(5, 51);
    std::uint64_t round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh installation per case; the platform keeps its receipts.
        const QString caseHome = home() + QString::number(++round);
        ASSERT_TRUE(QDir().mkpath(caseHome));
        ASSERT_TRUE(QFile::copy(home() + "/config.ini", caseHome + "/config.ini"));
        const QMap<QString, int> before = receiptCounts();

        const CliOutcome first =
            runWithFault(caseHome, processArgs(stack, stack.folder), environment(), c.fault);
        c.repair();
        ASSERT_FALSE(first.timedOut);
        const QString batch = batchOf(first.out);
        ASSERT_FALSE(batch.isEmpty()) << first.out.toStdString() << first.err.toStdString();
        // Nothing is lost: every sheet has its row; those not uploaded wait,
        // and the summary and the exit status say so.
        EXPECT_TRUE(first.out.contains("batch " + batch + ": 5 sheets")) << first.out.toStdString();
        if (first.status != 0) {
            EXPECT_EQ(first.status, 4) << first.out.toStdString() << first.err.toStdString();
            EXPECT_TRUE(first.out.contains("wait for a retry (\"tallisk-cli retry " + batch))
                << first.out.toStdString();
        }

        const CliOutcome retried = testing::runCli(
            TALLISK_CLI_PATH, caseHome, {"retry", "--user", "demo", batch}, environment());
        EXPECT_EQ(retried.status, 0) << retried.out.toStdString() << retried.err.toStdString();
        EXPECT_TRUE(retried.out.contains("5 sheets, 5 recognised, 5 uploaded"))
            << retried.out.toStdString();

        // Each sheet reached the platform once in this case.
        const QMap<QString, int> after = receiptCounts();
        for (auto it = stack.truths.cbegin(); it != stack.truths.cend(); ++it) {
            const QString number = QString::fromStdString(it->plan.admission);
            EXPECT_EQ(after.value(number) - before.value(number), 1) << number.toStdString();
        }
    }
}

TEST_F(Outage, RetryUsage) {
    struct Case {
        QStringList args;
        int status;
    };
    const Case cases[] = {
        {{"retry"}, 2},                                      // no batch
        {{"retry", "--bogus", "20260101000000"}, 2},         // unknown option
        {{"retry", "--user", "demo", "19990101000000"}, 1},  // no such batch
    };
    for (const Case& c : cases) {
        const CliOutcome outcome = testing::runCli(TALLISK_CLI_PATH, home(), c.args, environment());
        EXPECT_EQ(outcome.status, c.status) << c.args.join(' ').toStdString();
    }
}

// A file system of its own for the installation folder: a tmpfs mounted
// for the test (as root only).
class SmallDisk {
  public:
    SmallDisk(const QString& folder, int megabytes) : folder_(folder) {
        QDir().mkpath(folder);
        mounted_ = ::geteuid() == 0 && Mount("size=" + QByteArray::number(megabytes) + "m", 0);
    }
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
        }
    }
    bool mounted() const { return mounted_; }
    bool Grow(int megabytes) {
        return Mount("size=" + QByteArray::number(megabytes) + "m", MS_REMOUNT);
    }

  private:
    bool Mount(const QByteArray& options, unsigned long flags) {
        return ::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", flags,
                       options.constData()) == 0;
    }
    QString folder_;
    bool mounted_ = false;
};

TEST_F(Outage, FullDiskStopsTheFeedAndLosesNothing) {
    // Room for about half the stack's pages: with the default reserve the
    // feed stops for the reserve, with none it meets the full disk itself.
    const Stack stack = makeStack(10, 61);
    qint64 stackBytes = 0;
    for (const QFileInfo& page : QDir(stack.folder).entryInfoList({"*.jpg"}, QDir::Files)) {
        stackBytes += page.size();
    }
    const int half = int(stackBytes / 2 / (1024 * 1024)) + 1;
    struct Case {
        const char* name;
        const char* reserve;  // SYSTEM/MinFreeMB
        int megabytes;
    };
    const Case cases[] = {{"the reserve is reached", "32", 32 + 1 + half},
                          {"the disk is full", "0", 1 + half}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString caseHome = dir_.path() + "/disk" + QString::number(++round);
        SmallDisk disk(caseHome, c.megabytes);
        if (!disk.mounted()) {
            GTEST_SKIP() << "a tmpfs needs root";
        }
        QFile config(home() + "/config.ini");
        ASSERT_TRUE(config.open(QIODevice::ReadOnly));
        QFile copy(caseHome + "/config.ini");
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(config.readAll() + "[SYSTEM]\nMinFreeMB=" + c.reserve + "\n");
        copy.close();

        const CliOutcome first = testing::runCli(TALLISK_CLI_PATH, caseHome,
                                                 processArgs(stack, stack.folder), environment());
        EXPECT_EQ(first.status, 5) << first.out.toStdString() << first.err.toStdString();
        EXPECT_TRUE(first.err.contains("the feed stopped")) << first.err.toStdString();

        // Only whole sheets were registered: both pages there and as scanned
        // (a turned page is still a whole JPEG).
        const QStringList stored = rowsIn(
            caseHome,
            "select ImagePathA || '|' || ImagePathB || '|' || ImageNameA || '|' || ImageNameB "
            "from tScanPaperData");
        EXPECT_GT(stored.size(), 0);
        EXPECT_LT(stored.size(), 10);
        for (const QString& line : stored) {
            const QStringList parts = line.split(u'|');
            for (int side = 0; side < 2; ++side) {
                QFile page(caseHome + "/Image/" + parts[side]);
                ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << parts[side].toStdString();
                EXPECT_TRUE(page.readAll().endsWith("\xFF\xD9")) << parts[side].toStdString();
            }
        }
        EXPECT_EQ(rowsIn(caseHome, "pragma integrity_check"), QStringList{"ok"});

        // With room again the same command finishes the batch.
        ASSERT_TRUE(disk.Grow(200));
        const CliOutcome second = testing::runCli(TALLISK_CLI_PATH, caseHome,
                                                  processArgs(stack, stack.folder), environment());
        EXPECT_EQ(second.status, 0) << second.out.toStdString() << second.err.toStdString();
        EXPECT_TRUE(second.out.contains("10 sheets, 10 recognised, 10 uploaded"))
            << second.out.toStdString();
        EXPECT_EQ(
            rowsIn(caseHome, "select count(*), count(distinct ImageNameA) from tScanPaperData"),
            QStringList{"10|10"});
    }
}

}  // namespace
}  // namespace tallisk
