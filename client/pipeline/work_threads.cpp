/*
 * Keeps the worker pools: one detection thread and a settings-driven number of upload threads, all
 * built from the host, detector factory, upload options and context given at construction. Threads
 * leaving a pool are told to stop and parked in stopping_, and ReleaseEnded frees only those that
 * have finished. No call here therefore blocks the host's thread on a thread that may still need
 * it. WaitForStopped and the destructor pump the host's events until the parked threads end.
 */
#include "pipeline/work_threads.h"

#include "foundation/settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <algorithm>

namespace tallisk {

TWorkThreads::TWorkThreads(TPipelineHost& host, TDetectorFactory detectorFactory,
                           TUploadThreadOptions uploadOptions, TPipelineContext context)
    : host_(host),
      detectorFactory_(std::move(detectorFactory)),
      uploadOptions_(std::move(uploadOptions)),
      context_(context) {}

TWorkThreads::~TWorkThreads() {
    FreeWorkThreads();
    WaitForStopped();
}

int TWorkThreads::ThreadCountOf(const QString& setting) {
    bool ok = false;
    // Example: " 4 " gives 4, while "7", "-1" and "abc" all give 3.
    const int count = setting.trimmed().toInt(&ok);
    // A setting that is no number falls back like one out of range instead of
    // ending the start-up with no worker at all.
    return ok && count >= 0 && count <= kMaxThreads ? count : kDefaultThreads;
}

int TWorkThreads::CreateWorkThreads() {
    // DECOUNT is read for its cache entry only: the client runs one detection
    // thread whatever it says.
    ReadString(QStringLiteral("THREAD"), QStringLiteral("DECOUNT"), QStringLiteral("3"));
    const int uploads = ThreadCountOf(ReadString(
        QStringLiteral("THREAD"), QStringLiteral("UPCOUNT"), QString::number(kDefaultThreads)));
    // Only adds a detection thread when none runs, so calling this again only resizes the upload
    // pool.
    if (detectThreads_.empty()) {
        detectThreads_.push_back(
            std::make_unique<TDetectThread>(host_, detectorFactory_, context_));
    }
    ResizeUploadPool(uploads);
    return uploads;
}

void TWorkThreads::ResizeUploadPool(int count) {
    count = std::clamp(count, 0, kMaxThreads);
    while (int(uploadThreads_.size()) < count) {
        uploadThreads_.push_back(std::make_unique<TUploadThread>(host_, uploadOptions_, context_));
    }
    // Stopped threads are parked, not destroyed here, since destroying one waits for it while it
    // may need this thread to store its paper.
    while (int(uploadThreads_.size()) > count) {
        uploadThreads_.back()->Stop();
        stopping_.push_back(std::move(uploadThreads_.back()));
        uploadThreads_.pop_back();
    }
    ReleaseEnded();
}

void TWorkThreads::FreeWorkThreads() {
    for (auto& thread : detectThreads_) {
        thread->Stop();
        stopping_.push_back(std::move(thread));
    }
    detectThreads_.clear();
    for (auto& thread : uploadThreads_) {
        thread->Stop();
        stopping_.push_back(std::move(thread));
    }
    uploadThreads_.clear();
    ReleaseEnded();
}

void TWorkThreads::ReleaseEnded() {
    std::erase_if(stopping_, [](const std::unique_ptr<QThread>& thread) {
        if (!thread->isFinished()) {
            return false;
        }
        // The thread has finished, so this wait returns at once before the thread is freed.
        thread->wait();
        return true;
    });
}

int TWorkThreads::StoppingThreadCount() {
    ReleaseEnded();
    return int(stopping_.size());
}

bool TWorkThreads::WaitForStopped(int timeoutMs) {
    const QDeadlineTimer deadline =
        timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    for (;;) {
        ReleaseEnded();
        if (stopping_.empty()) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        // A stopping thread may be waiting for this thread to store its paper.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Waits briefly on the first parked thread between event rounds, so the loop neither spins
        // nor misses the deadline by much.
        stopping_.front()->wait(5);
    }
}

}  // namespace tallisk
