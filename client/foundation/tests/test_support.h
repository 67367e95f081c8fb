// Helpers shared by the core's tests: a fresh installation folder per test
// and the process-wide state reset around it.
#pragma once

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tallisk::testing {

// Every test gets an empty installation folder as SysPath, an empty settings
// cache and an empty log buffer.
class InstallFolderTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    QString home() const;
    // Writes `text` as the installation's config.ini.
    void writeConfig(const QByteArray& text) const;
    QByteArray readFile(const QString& path) const;
    // Buffered log lines that contain `fragment`.
    QStringList loggedLines(const QString& fragment) const;

  private:
    QTemporaryDir dir_;
};

// What one run of tallisk-cli printed and how it ended.
struct CliOutcome {
    int status = -1;
    QString out;
    QString err;
    bool timedOut = false;  // killed after outliving its time
};

// Runs tallisk-cli (`program`) with `--home home` and `args`.
CliOutcome runCli(const QString& program, const QString& home, const QStringList& args,
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                  int timeoutMs = 120000);

}  // namespace tallisk::testing
