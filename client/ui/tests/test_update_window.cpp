// The update window against platform-sim's object store: a whole update up
// to the result that restarts the program, a failed run and a missing list
// that let the operator go on, and the start-up's update step.
#include "foundation/globals.h"
#include "foundation/log.h"
#include "objectstore/oss_files.h"
#include "service/web_service.h"
#include "update/frm_update.h"
#include "update/update_handoff.h"
#include "update_store_files.h"
#include "window_test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

namespace tallisk {
namespace {

using ui::TfrmUpdate;

class UpdateWindowTest : public testing::PlatformSimSuite<testing::InstallFolder> {
  protected:
    void SetUp() override {
        PlatformSimSuite::SetUp();
        configure(sim_->clientConfig() + "[VERSION]\nMAIN=3.2.01\n");
        QDir(storeFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(storeFolder()));
    }

    static QString storeFolder() { return testing::UpdateStoreFolder(sim_->dataFolder()); }
    static void writeFile(const QString& path, const QByteArray& content) {
        testing::WriteUpdateFile(path, content);
    }
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Puts the files into the store and lists them, each with the hash of
    // its `listed` content (the published one unless given).
    static void publish(const QList<std::tuple<QString, QByteArray, bool>>& files,
                        const QByteArray& tamperedHashOf = QByteArray()) {
        QByteArray list = "[FILELIST]\n";
        int n = 0;
        for (const auto& [path, content, forced] : files) {
            writeFile(storeFolder() + QFileInfo(path).fileName(), content);
            const QByteArray hashed = tamperedHashOf.isEmpty() ? content : tamperedHashOf;
            list += testing::UpdateListLine("File" + QByteArray::number(++n), path, content.size(),
                                            forced, hashed);
        }
        writeFile(storeFolder() + QStringLiteral("UpdateList.ini"), list);
    }

    TUpdateJob job() const {
        return TUpdateJob{
            home(), QStringLiteral("tallisk"), QStringLiteral("3.2.10"), [](const QString& file) {
                return AliOssGetFile(QLatin1String(kOssUpdateFolder), file, [](int) {});
            }};
    }
    static QStringList lines(TfrmUpdate& window) {
        return window.messageBox()->toPlainText().split(u'\n');
    }
    static bool waitForRun(QSignalSpy& spy) {
        return testing::WaitFor([&] { return !spy.isEmpty(); });
    }
};

TEST_F(UpdateWindowTest, InstallsTheListedFilesAndEndsWithTheRestartResult) {
    writeFile(home() + "tallisk", "the running build");
    writeFile(home() + "Report/Zkz.json", "{\"label\": 1}");
    publish({{"tallisk", "the next build, larger", true},
             {"Report/Zkz.json", "{\"label\": 2}", false},
             {"lib/libbubblis.so", "a library", false}});

    TfrmUpdate window(job());
    window.setClosingPause(400);
    QSignalSpy finished(&window, &QDialog::finished);
    QSignalSpy runs(&window, &TfrmUpdate::runFinished);
    window.open();
    EXPECT_EQ(window.windowTitle(), "更新升级-->【3.2.10】");
    ASSERT_TRUE(waitForRun(runs));
    EXPECT_EQ(runs.front().front().value<TUpdateOutcome>(), TUpdateOutcome::Installed);
    EXPECT_EQ(window.progressBar()->maximum(), 3);
    EXPECT_EQ(window.progressBar()->value(), 3);
    testing::SaveScreenshot(&window, "update", "installed");
    // Still open during the pause, so the messages can be read.
    EXPECT_TRUE(window.isVisible());
    ASSERT_TRUE(testing::WaitFor([&] { return !finished.isEmpty(); }, 10000));
    EXPECT_EQ(finished.front().front().toInt(), TfrmUpdate::kInstalled);

    EXPECT_EQ(lines(window),
              (QStringList{">>> 正在下载任务文件...", ">>> 下载任务数量为3...",
                           ">>> 正在下载文件：tallisk...", ">>> 跳过下载文件：Report/Zkz.json...",
                           ">>> 正在下载文件：lib/libbubblis.so...", ">>> 正在复制文件：tallisk...",
                           ">>> 正在复制文件：lib/libbubblis.so...", ">>> 程序更新升级完成!",
                           ">>> 程序稍后重新启动!"}));
    EXPECT_EQ(readFile(home() + "tallisk"), "the next build, larger");
    EXPECT_EQ(readFile(home() + "tallisk.bak"), "the running build");
    EXPECT_EQ(LoginInfo.SysPath, home());
    EXPECT_TRUE(readFile(home() + "config.ini").contains("MAIN=3.2.10"));
}

TEST_F(UpdateWindowTest, AFailedRunOffersRetryAndTheWayOnWithTheFilesUntouched) {
    writeFile(home() + "tallisk", "the running build");
    publish({{"tallisk", "the next build", true}}, "what the list promised");

    TfrmUpdate window(job());
    window.setClosingPause(0);
    QSignalSpy finished(&window, &QDialog::finished);
    QSignalSpy runs(&window, &TfrmUpdate::runFinished);
    window.open();
    ASSERT_TRUE(waitForRun(runs));
    EXPECT_EQ(runs.front().front().value<TUpdateOutcome>(), TUpdateOutcome::Failed);
    EXPECT_EQ(lines(window).last(), ">>> 升级失败：核验文件失败：tallisk");
    EXPECT_LT(window.progressBar()->value(), window.progressBar()->maximum())
        << "the one file failed: not done";
    EXPECT_TRUE(window.retryButton()->isEnabled());
    EXPECT_TRUE(window.goOnButton()->isEnabled());
    EXPECT_EQ(readFile(home() + "tallisk"), "the running build");
    EXPECT_EQ(PendingLogLines().filter("TfrmUpdate.HttpDownloadFile").size(), 1);
    testing::SaveScreenshot(&window, "update", "failed");

    // Neither Escape nor the window's close ends it; "重试" runs again and
    // succeeds once the store holds the listed file.
    window.reject();
    window.close();
    EXPECT_TRUE(window.isVisible());
    publish({{"tallisk", "the next build", true}});
    runs.clear();
    window.retryButton()->click();
    EXPECT_FALSE(window.retryButton()->isEnabled());
    ASSERT_TRUE(waitForRun(runs));
    EXPECT_EQ(runs.front().front().value<TUpdateOutcome>(), TUpdateOutcome::Installed);
    ASSERT_TRUE(testing::WaitFor([&] { return !finished.isEmpty(); }, 10000));
    EXPECT_EQ(finished.front().front().toInt(), TfrmUpdate::kInstalled);
    EXPECT_EQ(readFile(home() + "tallisk"), "the next build");
}

TEST_F(UpdateWindowTest, AMissingListLetsTheOperatorGoOnToTheSignIn) {
    TfrmUpdate window(job());
    QSignalSpy finished(&window, &QDialog::finished);
    QSignalSpy runs(&window, &TfrmUpdate::runFinished);
    window.open();
    ASSERT_TRUE(waitForRun(runs));
    EXPECT_EQ(runs.front().front().value<TUpdateOutcome>(), TUpdateOutcome::NoList);
    EXPECT_TRUE(window.retryButton()->isEnabled());
    ASSERT_TRUE(window.goOnButton()->isEnabled());
    testing::SaveScreenshot(&window, "update", "no-list");
    window.goOnButton()->click();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.front().front().toInt(), QDialog::Rejected);
    EXPECT_TRUE(readFile(home() + "config.ini").contains("MAIN=3.2.01"));
}

TEST_F(UpdateWindowTest, TheStartUpStepUpdatesOnlyAProgramInItsInstallationFolder) {
    LoginInfo.WebWSDL = sim_->endpoint();
    TWebServiceClass service;
    publish({{"tallisk", "the next build", true}});

    // A program installed elsewhere (a package) is left to its package.
    EXPECT_FALSE(ui::RunUpdateStep(service, QStringLiteral("/usr/bin/tallisk")));
    EXPECT_FALSE(QFileInfo::exists(home() + "tallisk"));
    EXPECT_EQ(PendingLogLines().filter("由安装它的软件包更新").size(), 1);

    // In place: the window runs modally and ends with the restart result.
    writeFile(home() + "tallisk", "the running build");
    EXPECT_TRUE(ui::RunUpdateStep(service, home() + "tallisk"));
    EXPECT_EQ(readFile(home() + "tallisk"), "the next build");

    // Once the platform's version is installed, nothing is due.
    configure(sim_->clientConfig() + "[VERSION]\nMAIN=3.2.10\n");
    EXPECT_FALSE(ui::RunUpdateStep(service, home() + "tallisk"));
    LoginInfo.WebWSDL.clear();
}

}  // namespace
}  // namespace tallisk
