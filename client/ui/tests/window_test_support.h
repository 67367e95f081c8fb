// What the window tests share: a fresh installation folder per test, one
// platform-sim per suite, an operator who answers every question and keeps
// what was asked, and a wait that runs the event loop.
#pragma once

#include "common/operator_dialogs.h"
#include "platform_sim_suite.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace tallisk::testing {

// Answers Confirm with `confirm`, Choose with `choice` (-1: the default
// choice) and records every question and notice as "confirm: ...",
// "choose: ... [a|b]", "inform: ...", "warn: ...", "error: ...".
class RecordingDialogs : public ui::TOperatorDialogs {
  public:
    bool confirm = true;
    int choice = -1;
    QStringList asked;
    bool Confirm(QWidget*, const QString& text) override;
    void Inform(QWidget*, const QString& text) override;
    void Warn(QWidget*, const QString& text) override;
    void Error(QWidget*, const QString& text) override;
    int Choose(QWidget*, const QString& text, const QStringList& choices, int defaultChoice,
               int escapeChoice = -1) override;
    QStringList matching(const QString& fragment) const { return asked.filter(fragment); }
};

// With TALLISK_SHOTS set, saves the window as /tmp/shots-<topic>/<name>.png.
void SaveScreenshot(QWidget* window, const QString& topic, const QString& name);

// Runs the event loop until `done` holds; false after `timeoutMs`.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 60000);

class InstallFolder : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    QString home() const;
    QString scratch() const { return scratch_.path(); }
    // Writes the installation's config.ini and reads it as a start does.
    void configure(const QByteArray& text);

  private:
    QTemporaryDir dir_;
    QTemporaryDir scratch_;
};

}  // namespace tallisk::testing
