/*
 * Shows a modal update run: the job runs off the window's thread through RunAsync, and its
 * messages and progress come back through a relay object. The run starts 100 ms after the dialog
 * is first shown. While mayEnd_ is false, Escape and closing are refused, so the dialog ends only
 * through "继续登录" after a failed run, or with kInstalled after closingPauseMs_ once the install
 * succeeds. The wait cursor is pushed when a run starts and popped when it finishes, or in the
 * destructor if a run is still going.
 */
#include "update/frm_update.h"

#include "common/async_call.h"
#include "foundation/log_categories.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace tallisk::ui {

namespace {

// Carries the run's messages from the pool thread to the window's thread. It
// lives on the window's thread until the run lets go of it, so a run that
// outlives the window posts to nothing.
class TUpdateRelay : public QObject {
    Q_OBJECT
  signals:
    void message(const QString& text);
    void started(int count);
    void progress(int number);
};

}  // namespace

TfrmUpdate::TfrmUpdate(TUpdateJob job, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      job_(std::move(job)) {
    setWindowTitle(QStringLiteral("%1%2】").arg(tr("更新升级-->【"), job_.newVersion));
    setModal(true);
    resize(560, 360);

    progress_ = new QProgressBar(this);
    // The range of 0 to 1 is a placeholder until the run's started signal supplies the real count.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setAccessibleName(tr("进度"));
    lblWait_ = new QLabel(tr("系统更新升级中，请静心等待几分钟..."), this);
    memMessages_ = new QPlainTextEdit(this);
    memMessages_->setReadOnly(true);
    memMessages_->setAccessibleName(tr("消息"));
    // The viewport receives the mouse events, so double-click-to-select-all is filtered there
    // rather than on the text edit itself.
    memMessages_->viewport()->installEventFilter(this);
    btnRetry_ = new QPushButton(tr("重试"), this);
    btnRetry_->setEnabled(false);
    btnGoOn_ = new QPushButton(tr("继续登录"), this);
    btnGoOn_->setEnabled(false);
    connect(btnRetry_, &QPushButton::clicked, this, &TfrmUpdate::StartRun);
    connect(btnGoOn_, &QPushButton::clicked, this, [this] {
        mayEnd_ = true;
        done(QDialog::Rejected);
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnRetry_);
    buttons->addWidget(btnGoOn_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(progress_);
    layout->addWidget(lblWait_);
    layout->addWidget(memMessages_, 1);
    layout->addLayout(buttons);
}

TfrmUpdate::~TfrmUpdate() {
    if (running_) {
        QApplication::restoreOverrideCursor();
    }
}

void TfrmUpdate::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // started_ keeps later show events, for example after minimising, from starting a second run.
    if (!started_) {
        started_ = true;
        QTimer::singleShot(100, this, &TfrmUpdate::StartRun);
    }
}

// Escape goes through reject, so it does nothing until mayEnd_ allows ending.
void TfrmUpdate::reject() {
    if (mayEnd_) {
        QDialog::reject();
    }
}

void TfrmUpdate::closeEvent(QCloseEvent* event) {
    if (!mayEnd_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool TfrmUpdate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == memMessages_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        memMessages_->selectAll();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmUpdate::AddMessage(const QString& text) {
    memMessages_->appendPlainText(QStringLiteral(">>> %1").arg(text));
}

void TfrmUpdate::StartRun() {
    // The Retry button and the first-show timer can both reach this point, and the guard keeps
    // only one run going.
    if (running_) {
        return;
    }
    running_ = true;
    btnRetry_->setEnabled(false);
    btnGoOn_->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);

    // The relay is created on the window's thread, so emits from the pool thread reach the
    // window's slots as queued calls. The deleteLater deleter lets the last owner release it from
    // any thread.
    std::shared_ptr<TUpdateRelay> relay(new TUpdateRelay,
                                        [](TUpdateRelay* r) { r->deleteLater(); });
    connect(relay.get(), &TUpdateRelay::message, this, &TfrmUpdate::AddMessage);
    connect(relay.get(), &TUpdateRelay::started, this, [this](int count) {
        progress_->setRange(0, count);
        progress_->setValue(0);
    });
    connect(relay.get(), &TUpdateRelay::progress, progress_, &QProgressBar::setValue);

    // The job is copied into the task, so the run never reads the window's members.
    RunAsync(
        this,
        [job = job_, relay]() {
            TUpdateObserver observer;
            observer.message = [relay](const QString& text) { emit relay->message(text); };
            observer.started = [relay](int count) { emit relay->started(count); };
            observer.progress = [relay](int number) { emit relay->progress(number); };
            return RunUpdate(job, observer);
        },
        [this](const TUpdateResult& result) { FinishRun(result); });
}

void TfrmUpdate::FinishRun(const TUpdateResult& result) {
    running_ = false;
    QApplication::restoreOverrideCursor();
    // Only a failed run or a missing file list re-enables the buttons. A successful install closes
    // itself after the pause.
    switch (result.outcome) {
        case TUpdateOutcome::Installed:
            qCInfo(lcUpdate) << "update installed, restarting in" << closingPauseMs_ << "ms";
            QTimer::singleShot(closingPauseMs_, this, [this] {
                mayEnd_ = true;
                done(kInstalled);
            });
            break;
        case TUpdateOutcome::NoList:
            AddMessage(tr("没有找到需要更新的文件，可重试或继续登录"));
            btnRetry_->setEnabled(true);
            btnGoOn_->setEnabled(true);
            break;
        case TUpdateOutcome::Failed:
            AddMessage(tr("升级失败：") + result.error);
            btnRetry_->setEnabled(true);
            btnGoOn_->setEnabled(true);
            break;
    }
    // runFinished is emitted for every outcome. For an install it fires before the delayed close.
    emit runFinished(result.outcome);
}

}  // namespace tallisk::ui

#include "frm_update.moc"
