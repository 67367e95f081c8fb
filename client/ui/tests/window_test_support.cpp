/*
 * Holds the shared machinery of the window tests: a scripted operator, a wait that runs the event
 * loop, and an installation fixture that resets the process-wide state between tests.
 * RecordingDialogs logs every question with a kind prefix and returns its preset answers.
 * InstallFolder points the installation at a fresh temporary folder and empties the task lists,
 * caches, messages and business info, so no test sees another's leftovers. main forces offscreen
 * rendering before running every registered test.
 */
#include "window_test_support.h"

#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/startup.h"
#include "main/message_list.h"
#include "pipeline/lookup_caches.h"
#include "pipeline/task_list.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QWidget>

namespace tallisk::testing {

bool RecordingDialogs::Confirm(QWidget*, const QString& text) {
    asked.append(QStringLiteral("confirm: ") + text);
    return confirm;
}

void RecordingDialogs::Inform(QWidget*, const QString& text) {
    asked.append(QStringLiteral("inform: ") + text);
}

void RecordingDialogs::Warn(QWidget*, const QString& text) {
    asked.append(QStringLiteral("warn: ") + text);
}

void RecordingDialogs::Error(QWidget*, const QString& text) {
    asked.append(QStringLiteral("error: ") + text);
}

int RecordingDialogs::Choose(QWidget*, const QString& text, const QStringList& choices,
                             int defaultChoice, int) {
    asked.append(QStringLiteral("choose: ") + text + QStringLiteral(" [") + choices.join(u'|') +
                 u']');
    // A choice outside the list, including the -1 default, falls back to defaultChoice. The escape
    // choice is ignored.
    return choice >= 0 && choice < choices.size() ? choice : defaultChoice;
}

void SaveScreenshot(QWidget* window, const QString& topic, const QString& name) {
    if (qEnvironmentVariableIsEmpty("TALLISK_SHOTS")) {
        return;
    }
    const QString folder = QStringLiteral("/tmp/shots-") + topic;
    QDir().mkpath(folder);
    EXPECT_TRUE(window->grab().save(folder + u'/' + name + QStringLiteral(".png")));
}

// done is checked before the deadline, so a condition that already holds returns true even when
// the timeout has passed. Each round runs events for up to 20 ms and then sleeps 2 ms.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void InstallFolder::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    // The folder is set before the settings cache is cleared, so the next settings read uses this
    // test's folder.
    SetInstallFolder(dir_.path());
    ClearSettingsCache();
    DiscardPendingLog();
    DetectTaskList.Clear();
    UploadTaskList.Clear();
    DropLabelModel();
    DropLocalTemplate();
    // Types "0" and "1" are the message types the tests add, and the list is shared across tests.
    ui::Messages().RemoveType(QStringLiteral("0"));
    ui::Messages().RemoveType(QStringLiteral("1"));
    PubBusinessInfo = TPubBusinessInfo{};
}

void InstallFolder::TearDown() {
    DetectTaskList.Clear();
    UploadTaskList.Clear();
    ClearSettingsCache();
    DiscardPendingLog();
}

// Callers append names straight onto this value, such as config.ini or Image.
QString InstallFolder::home() const {
    return LoginInfo.SysPath;
}

void InstallFolder::configure(const QByteArray& text) {
    QFile config(home() + QStringLiteral("config.ini"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(text);
    config.close();
    ClearSettingsCache();
    ReadStartupSettings();
}

}  // namespace tallisk::testing

int main(int argc, char** argv) {
    // The platform plugin is chosen when QApplication is constructed, so the variable has to be
    // set before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
