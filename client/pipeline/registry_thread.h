// A worker thread that serves one of the work registries until it is asked to
// stop, logging its start and its end with its thread id.
//
// A subclass starts the thread at the end of its constructor and calls
// StopAndWait() first in its destructor: the thread runs the subclass's code,
// so it may only run while the subclass exists.
#pragma once

#include "pipeline/pipeline_host.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

namespace tallisk {

class TRegistryThread : public QThread {
  public:
    ~TRegistryThread() override;

    // Asks the thread to end after its current entry; an entry it has taken
    // is not handed back.
    void Stop() { stop_.store(true); }
    bool Stopping() const { return stop_.load(); }

  protected:
    // `source` names the thread in the log ("TDetectThread"), `role` in its
    // start and end lines ("识别线程").
    TRegistryThread(TPipelineHost& host, QString source, QString role);

    void StopAndWait();

    // The thread's work until Stopping(); runs between the start and end
    // lines, so whatever it opens is closed before the end is logged.
    virtual void Work() = 0;

    // Calls `takeOne` until Stopping(), pausing a moment after each call that
    // found nothing to do (it returns false then).
    void TakeUntilStopped(const std::function<bool()>& takeOne);

    TPipelineHost& host_;

  private:
    void run() final;

    const QString source_;
    const QString role_;
    std::atomic<bool> stop_{false};
};

}  // namespace tallisk
