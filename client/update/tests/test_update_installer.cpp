// The update run against platform-sim's object store, on a fresh
// installation folder per test.
#include "foundation/common.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "objectstore/oss_files.h"
#include "platform_sim_suite.h"
#include "service/web_service.h"
#include "test_support.h"
#include "update/update_backups.h"
#include "update/update_check.h"
#include "update/update_installer.h"
#include "update/update_journal.h"
#include "update/update_replacement.h"
#include "update_store_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <filesystem>

namespace tallisk {
namespace {

class UpdateRunTest : public testing::PlatformSimSuite<testing::InstallFolderTest> {
  public:  // the table of refused entries publishes through the fixture
    // Each test gets a fresh installation folder whose config records version 3.2.01, and an
    // emptied store folder.
    void SetUp() override {
        PlatformSimSuite::SetUp();
        // With 3.2.01 installed, version() shows whether a run wrote the new 3.2.10 or kept the
        // old value.
        writeConfig(sim_->clientConfig() + "[VERSION]\nMAIN=3.2.01\n");
        // sim_ is static, so objects published by an earlier test are removed before each test.
        QDir(storeFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(storeFolder()));
    }

    static QString storeFolder() { return testing::UpdateStoreFolder(sim_->dataFolder()); }
    static void writeFile(const QString& path, const QByteArray& content) {
        testing::WriteUpdateFile(path, content);
    }

    // The object the list names by its file name, and its list line.
    QByteArray publish(const QString& path, const QByteArray& content, bool forced) {
        // The object is stored under the path's file name only, so "lib/added.so" becomes the
        // object "added.so". The list line carries the full path, and the size and hash of the
        // same content.
        writeFile(storeFolder() + QFileInfo(path).fileName(), content);
        return line(path, content.size(), forced, content);
    }
    static QByteArray line(const QString& path, qint64 size, bool forced,
                           const QByteArray& hashedContent) {
        return testing::UpdateListLine("f", path, size, forced, hashedContent);
    }
    void publishList(const QByteArray& lines) {
        writeFile(storeFolder() + QStringLiteral("UpdateList.ini"), "[FILELIST]\n" + lines);
    }

    TUpdateResult run() {
        // Cleared so each assertion sees only this run's messages.
        messages_.clear();
        // No pause between the store's attempts at a missing object.
        TUpdateJob job{home(), QStringLiteral("tallisk"), QStringLiteral("3.2.10"),
                       [](const QString& file) {
                           // The no-op callback takes the store's pause between attempts, so a
                           // missing object fails at once.
                           return AliOssGetFile(QLatin1String(kOssUpdateFolder), file, [](int) {});
                       }};
        TUpdateObserver observer;
        observer.message = [this](const QString& text) { messages_ << text; };
        return RunUpdate(job, observer);
    }

    QByteArray installed(const QString& path) const { return readFile(home() + path); }
    QString version() const {
        ClearSettingsCache();
        return ReadString(QStringLiteral("VERSION"), QStringLiteral("MAIN"), QString());
    }
    // Every file of the installation but the download folder, the log and the
    // settings, with its content.
    QMap<QString, QByteArray> installation() const {
        QMap<QString, QByteArray> files;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(home().toStdString())) {
            // The key is made relative to home(), so home()+"lib/added.so" becomes "lib/added.so"
            // and snapshots from different runs compare equal.
            const QString path = QString::fromStdString(entry.path().string()).mid(home().size());
            // Links are skipped, so a link leading outside does not pull outside files into the
            // snapshot. The download folder, the log and config.ini change on every run and are
            // left out.
            if (!entry.is_symlink() && entry.is_regular_file() && !path.startsWith("DOWNLOADS/") &&
                !path.startsWith("ZELK_Log/") && path != "config.ini") {
                files.insert(path, installed(path));
            }
        }
        return files;
    }

    QStringList messages_;
};

TEST_F(UpdateRunTest, SkipsTheCurrentFileReplacesTheForcedOneAndAddsTheNewOne) {
    // Same size as listed (8 bytes) and not forced, so DecideFetch skips it.
    writeFile(home() + "current.dat", "old-same");  // listed size, not forced
    // Also the listed size, but the forced flag makes it fetched anyway.
    writeFile(home() + "forced.dat", "old-size");   // listed size, forced
    // The skipped file is not in the store at all: fetching it would fail.
    publishList(line("current.dat", 8, false, "new-same") +
                publish("forced.dat", "new-size", true) +
                publish("lib/added.so", "a new library", false));

    const TUpdateResult result = run();

    ASSERT_EQ(result.outcome, TUpdateOutcome::Installed) << result.error.toStdString();
    EXPECT_EQ(installed("current.dat"), "old-same");
    EXPECT_EQ(installed("forced.dat"), "new-size");
    // The replaced file's old content stays as a .bak copy. A file that did not exist before gets
    // none, as the check on lib/added.so.bak shows.
    EXPECT_EQ(installed("forced.dat.bak"), "old-size");
    EXPECT_EQ(installed("lib/added.so"), "a new library");
    // After success the journal folder is gone, so the next start has nothing to recover.
    EXPECT_FALSE(QFileInfo::exists(home() + kUpdateJournalFolder));
    EXPECT_FALSE(QFileInfo::exists(home() + "lib/added.so.bak"));
    EXPECT_EQ(version(), "3.2.10");
    // Two files were replaced, forced.dat and lib/added.so; the skipped current.dat is not
    // counted.
    EXPECT_EQ(loggedLines("更新到版本3.2.10：替换2个文件").size(), 1);
    // Every download message comes before any copy message: all entries are fetched and checked
    // before the first file is put in place.
    EXPECT_EQ(
        messages_,
        (QStringList{"正在下载任务文件...", "下载任务数量为3...", "跳过下载文件：current.dat...",
                     "正在下载文件：forced.dat...", "正在下载文件：lib/added.so...",
                     "正在复制文件：forced.dat...", "正在复制文件：lib/added.so...",
                     "程序更新升级完成!", "程序稍后重新启动!"}));

    // The next start removes exactly the recorded copies.
    writeFile(home() + "operator.bak", "not the update's");
    // A folder, a path with "..", and an absolute path are appended to the record.
    // RemoveRecordedUpdateBackups must skip all three, so only forced.dat.bak is removed and the
    // count is 1. operator.bak is not in the record and stays.
    ASSERT_TRUE(QDir().mkpath(home() + "folder.bak"));
    writeFile(home() + kUpdateBackupsRecord,
              readFile(home() + kUpdateBackupsRecord) + "folder.bak\n../outside.bak\n/etc/x.bak\n");
    EXPECT_EQ(RemoveRecordedUpdateBackups(home()), 1);
    EXPECT_FALSE(QFileInfo::exists(home() + "forced.dat.bak"));
    EXPECT_TRUE(QFileInfo::exists(home() + "operator.bak"));
    EXPECT_TRUE(QFileInfo(home() + "folder.bak").isDir());
    // The record is removed after the sweep, so a second call finds nothing to open and returns 0.
    EXPECT_FALSE(QFileInfo::exists(home() + kUpdateBackupsRecord));
}

TEST_F(UpdateRunTest, AReplacedFileKeepsItsModeAndANewProgramBecomesExecutable) {
    writeFile(home() + "tallisk", "old program");
    // Owner-only mode 0700. The permissions comparison with owner_all below checks that the
    // replacement keeps exactly this mode.
    QFile(home() + "tallisk")
        .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // "\x7f" and "ELF" are separate literals so the hex escape does not take in the 'E'. The test
    // expects a new file starting with the ELF header to become executable, and plain text not to.
    publishList(publish("tallisk",
                        "\x7f"
                        "ELF new program",
                        true) +
                publish("tools/helper",
                        "\x7f"
                        "ELF helper",
                        false) +
                publish("data.txt", "plain", false));

    ASSERT_EQ(run().outcome, TUpdateOutcome::Installed);
    EXPECT_EQ(std::filesystem::status((home() + "tallisk").toStdString()).permissions(),
              std::filesystem::perms::owner_all);
    EXPECT_TRUE(QFileInfo(home() + "tools/helper").isExecutable());
    EXPECT_FALSE(QFileInfo(home() + "data.txt").isExecutable());
}

TEST_F(UpdateRunTest, AnEntryThatFailsItsCheckStopsTheUpdateBeforeAnythingIsReplaced) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    writeFile(outside.path() + "/victim.dat", "outside");
    // Two links inside the folder lead outside, one through a folder and one to a file. Writing
    // through either would change victim.dat outside the installation.
    ASSERT_TRUE(QFile::link(outside.path(), home() + "linked"));
    ASSERT_TRUE(QFile::link(outside.path() + "/victim.dat", home() + "victim.dat"));

    const struct {
        const char* what;
        std::function<QByteArray(UpdateRunTest&)> entry;
        const char* error;
    } cases[] = {
        {"wrong size",
         [](UpdateRunTest& t) {
             t.publish("sized.dat", "12345", false);
             // The store object has 5 bytes but the list says 4, so the size check fails after the
             // fetch.
             return line("sized.dat", 4, false, "12345");
         },
         "核验文件失败：sized.dat"},
        {"wrong hash",
         [](UpdateRunTest& t) {
             t.publish("hashed.dat", "tampered", false);
             // Size 8 matches "tampered", but the hash is of "intended", so only the hash check
             // fails.
             return line("hashed.dat", 8, false, "intended");
         },
         "核验文件失败：hashed.dat"},
        {"parent segment",
         [](UpdateRunTest& t) { return t.publish("lib/../../escape.dat", "x", true); },
         "路径不在安装文件夹内：lib/../../escape.dat"},
        {"absolute path",
         [&](UpdateRunTest& t) { return t.publish(outside.path() + "/abs.dat", "x", true); },
         "路径不在安装文件夹内："},
        {"linked folder leading out",
         [](UpdateRunTest& t) { return t.publish("linked/victim.dat", "x", true); },
         "文件路径不在安装文件夹内：linked/victim.dat"},
        {"linked file leading out",
         [](UpdateRunTest& t) { return t.publish("victim.dat", "x", true); },
         "文件路径不在安装文件夹内：victim.dat"},
        {"missing in the store", [](UpdateRunTest&) { return line("absent.dat", 1, true, "x"); },
         "核验文件失败：absent.dat"},
    };
    writeFile(home() + "first.dat", "first, old");
    // The snapshot is taken once. Every case must leave the installation exactly like it,
    // including first.dat, whose new copy was fetched.
    const auto before = installation();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A good entry first: it is fetched, but never put in place.
        publishList(publish("first.dat", "first, new", true) + c.entry(*this));
        const TUpdateResult result = run();
        EXPECT_EQ(result.outcome, TUpdateOutcome::Failed);
        // The "absolute path" case matches only the prefix, since the path contains the temporary
        // folder's name.
        EXPECT_TRUE(result.error.contains(QString::fromUtf8(c.error)))
            << result.error.toStdString();
        EXPECT_EQ(installation(), before);
        EXPECT_EQ(version(), "3.2.01");
        EXPECT_EQ(readFile(outside.path() + "/victim.dat"), "outside");
        EXPECT_FALSE(QFileInfo::exists(outside.path() + "/abs.dat"));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(home()).path() + "/escape.dat"));
        // No "正在复制文件" message means the replace pass never started.
        EXPECT_TRUE(messages_.filter("正在复制文件").isEmpty());
    }
    // The test expects one "TfrmUpdate.HttpDownloadFile" log line for each refused case.
    EXPECT_EQ(loggedLines("TfrmUpdate.HttpDownloadFile").size(), qsizetype(std::size(cases)));
}

TEST_F(UpdateRunTest, AFailureDuringTheReplacePassPutsEveryReplacedFileBack) {
    writeFile(home() + "one.dat", "one, old");
    // An earlier update's copy of one.dat. The expected snapshot below drops it, as a successful
    // run would.
    writeFile(home() + "one.dat.bak", "backup of an earlier update");
    writeFile(home() + "bin/two", "two, old");
    // A file where the last entry needs a folder: its replacement fails.
    writeFile(home() + "blocker", "a file, not a folder");
    publishList(publish("one.dat", "one, new", true) + publish("bin/two", "two, new", true) +
                publish("three.dat", "three, new", false) +
                publish("blocker/four.dat", "four, new", false));
    // This snapshot still holds one.dat.bak, which the expected map removes.
    const auto before = installation();

    const TUpdateResult result = run();

    EXPECT_EQ(result.outcome, TUpdateOutcome::Failed);
    // The error names the entry that failed, the last one of four. The three before it were
    // already replaced and must be put back.
    EXPECT_TRUE(result.error.contains("blocker/four.dat")) << result.error.toStdString();
    auto expected = before;
    expected.remove("one.dat.bak");  // an earlier update's copy goes, as it would on success
    EXPECT_EQ(installation(), expected);
    EXPECT_EQ(version(), "3.2.01");
    // The run tells the operator that the earlier files are back.
    EXPECT_TRUE(messages_.contains("已恢复更新前的文件"));
    EXPECT_FALSE(QFileInfo::exists(home() + kUpdateBackupsRecord));
}

TEST_F(UpdateRunTest, AMissingOrEmptyListEndsTheRunWithNothingToDo) {
    // A list left in the download folder by an earlier run does not count.
    writeFile(home() + "DOWNLOADS/UpdateList.ini", "[FILELIST]\n" + line("x", 1, true, "x"));
    // Only the list in the store counts; with none there, the outcome is NoList.
    EXPECT_EQ(run().outcome, TUpdateOutcome::NoList);
    // An existing [FILELIST] section with no entries also gives NoList, and neither case writes a
    // version.
    publishList("; no files this time\n");
    EXPECT_EQ(run().outcome, TUpdateOutcome::NoList);
    EXPECT_EQ(version(), "3.2.01");
}

using UpdateJournalTest = testing::InstallFolderTest;

TEST_F(UpdateJournalTest, APassCutShortByTheProcesssEndIsUndoneAtTheNextStart) {
    const auto write = [](const QString& path, const QByteArray& content) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    const QStringList paths{"one.dat", "bin/two", "three.dat"};
    // Every cut is tried. At 3 the cut includes three.dat, which had no old copy, so undoing it
    // means removing the file.
    for (const qsizetype cutAfter : {1, 2, 3}) {
        SCOPED_TRACE(cutAfter);
        write(home() + "one.dat", "one, old");
        write(home() + "bin/two", "two, old");
        // three.dat must not exist, so its replacement is an addition.
        QFile::remove(home() + "three.dat");
        for (const QString& path : paths) {
            write(home() + "DOWNLOADS/" + path, path.toUtf8() + ", new");
        }
        {
            // The process ends after `cutAfter` files: neither put back nor
            // closed.
            TReplacementJournal journal(home());
            // The journal and the replacement are destroyed at the closing brace, with no call
            // that commits or rolls back.
            TFileReplacement replacement(home(), home() + "DOWNLOADS/", &journal);
            for (qsizetype i = 0; i < cutAfter; ++i) {
                QString error;
                ASSERT_TRUE(replacement.Replace(paths[i], error)) << error.toStdString();
            }
        }
        // The next start's sweep of the folder's "*.bak" files comes first.
        RunHiddenDelete(home() + "*.bak", false);

        // The count equals the number of replacements cut short: 1, 2 or 3.
        EXPECT_EQ(RecoverInterruptedUpdate(home()), cutAfter);
        EXPECT_EQ(readFile(home() + "one.dat"), "one, old");
        EXPECT_EQ(readFile(home() + "bin/two"), "two, old");
        EXPECT_FALSE(QFileInfo::exists(home() + "three.dat"));
        EXPECT_FALSE(QFileInfo::exists(home() + kUpdateJournalFolder));
        EXPECT_EQ(loggedLines("上次更新未完成").size(), 1);
        // Dropping the pending log lets each pass count its own "上次更新未完成" line once.
        DiscardPendingLog();
    }
    // The journal is gone after recovery, so a further call recovers nothing.
    EXPECT_EQ(RecoverInterruptedUpdate(home()), 0);
}

class UpdateCheckTest : public testing::PlatformSimSuite<testing::InstallFolderTest> {
  protected:
    void SetUp() override {
        PlatformSimSuite::SetUp();
        // LoginInfo is global, so TearDown clears WebWSDL and SysVer to keep them from reaching
        // later tests.
        LoginInfo.WebWSDL = sim_->endpoint();
    }
    void TearDown() override {
        LoginInfo.WebWSDL.clear();
        LoginInfo.SysVer.clear();
        PlatformSimSuite::TearDown();
    }
};

TEST_F(UpdateCheckTest, OffersThePlatformsVersionWhenTheInstalledOneDiffers) {
    TWebServiceClass service;
    // By this test the sim offers 3.2.10. The same installed version gives no offer; "V3.2.01"
    // gets one, and the offered version comes without the "V".
    LoginInfo.SysVer = QStringLiteral("V3.2.10");
    // /proc/self/exe is the test binary itself, a path that exists on Linux.
    EXPECT_FALSE(CheckForUpdate(service, QStringLiteral("/proc/self/exe")));
    LoginInfo.SysVer = QStringLiteral("V3.2.01");
    const auto offer = CheckForUpdate(service, QStringLiteral("/proc/self/exe"));
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->version, "3.2.10");

    // With an endpoint where no service answers, the failed call also gives no offer.
    LoginInfo.WebWSDL = QStringLiteral("http://127.0.0.1:9/webservice/ZelkService?wsdl");
    EXPECT_FALSE(CheckForUpdate(service, QStringLiteral("/proc/self/exe")));
}

TEST(UpdatesInPlace, OnlyAProgramInsideItsInstallationFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/home"));
    // The folder's trailing slash and a program directly inside give true. A program one level up,
    // or in another folder, gives false.
    EXPECT_TRUE(UpdatesInPlace(dir.path() + "/home/", dir.path() + "/home/tallisk"));
    EXPECT_FALSE(UpdatesInPlace(dir.path() + "/home/", dir.path() + "/tallisk"));
    EXPECT_FALSE(UpdatesInPlace(dir.path() + "/home/", "/usr/bin/tallisk"));
}

}  // namespace
}  // namespace tallisk
