#include "scanner/batch_thread.h"

#include "foundation/log_categories.h"

#include <QThread>

namespace tallisk {

TBatchThread::TBatchThread(QObject* parent) : QObject(parent) {}

TBatchThread::~TBatchThread() {
    Stop();
}

bool TBatchThread::Start(Job job) {
    if (running_) {
        return false;
    }
    running_ = true;
    cancel_ = false;
    const int run = ++run_;
    thread_ = QThread::create([this, run, job = std::move(job)] {
        TBatchOutcome outcome = job(*this);
        // Queued behind every page of the batch; dropped with this object.
        QMetaObject::invokeMethod(
            this, [this, run, outcome] { Finish(run, outcome); }, Qt::QueuedConnection);
    });
    thread_->start();
    return true;
}

void TBatchThread::Stop() {
    if (thread_) {
        cancel_ = true;
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
        ++run_;
    }
    running_ = false;
}

void TBatchThread::PageWritten(int pageNumber, const QString& fileName) {
    const int run = run_;
    QMetaObject::invokeMethod(
        this,
        [this, run, pageNumber, fileName] {
            if (run == run_) {
                emit PageScanned(pageNumber, fileName);
            }
        },
        Qt::QueuedConnection);
}

void TBatchThread::Finish(int run, TBatchOutcome outcome) {
    if (run != run_ || !thread_) {
        return;  // stopped meanwhile: that batch ends unannounced
    }
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    // A cancel that crossed the worker's own end still ends as cancelled,
    // as the operator asked.
    const bool cancelled = outcome.cancelled || cancel_;
    qCDebug(lcScanner) << "batch finished:"
                       << (cancelled                   ? QStringLiteral("cancelled")
                           : outcome.problem.isEmpty() ? QStringLiteral("complete")
                                                       : outcome.problem);
    running_ = false;
    emit Finished(cancelled, cancelled ? QString() : outcome.problem);
}

}  // namespace tallisk
