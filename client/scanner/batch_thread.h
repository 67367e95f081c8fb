// The worker thread of a batch scan, shared by both scanners: it runs one
// job at a time, hands every written page to the owner's thread in order and
// ends with one Finished there.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class QThread;

namespace tallisk {

struct TBatchOutcome {
    bool cancelled = false;
    QString problem;  // empty unless the device stopped the batch
};

// What a job sees of its thread.
class TBatchRun {
  public:
    virtual ~TBatchRun() = default;
    virtual bool CancelRequested() const = 0;
    // Queues PageScanned for the owner's thread.
    virtual void PageWritten(int pageNumber, const QString& fileName) = 0;
};

class TBatchThread : public QObject, private TBatchRun {
    Q_OBJECT
  public:
    using Job = std::function<TBatchOutcome(TBatchRun&)>;

    explicit TBatchThread(QObject* parent = nullptr);
    // Requests the end and waits for the worker.
    ~TBatchThread() override;

    // False while a job runs (until Finished has been emitted).
    bool Start(Job job);
    bool IsRunning() const { return running_; }
    // Asks the job to stop; Finished reports it as cancelled.
    void RequestCancel() { cancel_ = true; }
    // Requests the end and waits for the worker; no Finished follows.
    void Stop();

  signals:
    void PageScanned(int pageNumber, const QString& fileName);
    void Finished(bool cancelled, const QString& problem);

  private:
    bool CancelRequested() const override { return cancel_; }
    void PageWritten(int pageNumber, const QString& fileName) override;
    void Finish(int run, TBatchOutcome outcome);

    QThread* thread_ = nullptr;
    bool running_ = false;
    // Counts the jobs, so that what a stopped job queued is not taken for
    // news of the next.
    std::atomic_int run_ = 0;
    std::atomic_bool cancel_ = false;
};

}  // namespace tallisk
