#include "test_support.h"

#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/startup.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

namespace tallisk::testing {

void InstallFolderTest::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    SetInstallFolder(dir_.path());
    ClearSettingsCache();
    DiscardPendingLog();
}

void InstallFolderTest::TearDown() {
    ClearSettingsCache();
    DiscardPendingLog();
}

QString InstallFolderTest::home() const {
    return LoginInfo.SysPath;
}

void InstallFolderTest::writeConfig(const QByteArray& text) const {
    QFile file(SettingsFileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray InstallFolderTest::readFile(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.readAll();
}

QStringList InstallFolderTest::loggedLines(const QString& fragment) const {
    return PendingLogLines().filter(fragment);
}

CliOutcome runCli(const QString& program, const QString& home, const QStringList& args,
                  const QProcessEnvironment& environment, int timeoutMs) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, QStringList{QStringLiteral("--home"), home} + args);
    CliOutcome outcome;
    if (!process.waitForFinished(timeoutMs)) {
        outcome.timedOut = true;
        process.kill();
        process.waitForFinished();
    }
    outcome.status = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

}  // namespace tallisk::testing

// Qt's SQL drivers and the instance lock expect an application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
