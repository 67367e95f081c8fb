// The update window "更新升级": runs the self-update (RunUpdate) on a pool
// thread 100 ms after it is shown, and again on "重试", and lists what
// happens as ">>> " lines. It has no close button: it ends with 4 once the
// update is installed (after a 3-second pause, so the messages can be read),
// or with Rejected when the operator goes on to the sign-in ("继续登录",
// offered when there was nothing to install or the run failed; a failed run
// leaves the installed files as they were).
#pragma once

#include "update/update_installer.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tallisk::ui {

class TfrmUpdate : public QDialog {
    Q_OBJECT
  public:
    // The modal result of an installed update: the start-up restarts.
    static constexpr int kInstalled = 4;

    // `job.newVersion` is shown in the caption.
    explicit TfrmUpdate(TUpdateJob job, QWidget* parent = nullptr);
    ~TfrmUpdate() override;

    // The pause between an installed update and the window's end.
    void setClosingPause(int milliseconds) { closingPauseMs_ = milliseconds; }

    // Starts a run unless one is under way ("重试").
    void StartRun();
    bool running() const { return running_; }

    QPlainTextEdit* messageBox() const { return memMessages_; }
    QProgressBar* progressBar() const { return progress_; }
    QPushButton* retryButton() const { return btnRetry_; }
    QPushButton* goOnButton() const { return btnGoOn_; }

  signals:
    // A run ended (tests wait for it).
    void runFinished(tallisk::TUpdateOutcome outcome);

  public slots:
    // Escape does not end the window; only the operator's "继续登录" does.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void AddMessage(const QString& text);
    void FinishRun(const TUpdateResult& result);

    TUpdateJob job_;
    int closingPauseMs_ = 3000;
    bool running_ = false;
    bool started_ = false;
    bool mayEnd_ = false;
    QProgressBar* progress_ = nullptr;
    QLabel* lblWait_ = nullptr;
    QPlainTextEdit* memMessages_ = nullptr;
    QPushButton* btnRetry_ = nullptr;
    QPushButton* btnGoOn_ = nullptr;
};

}  // namespace tallisk::ui
