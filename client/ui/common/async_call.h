// Work that must not block the window's thread (platform calls, long store
// walks) runs on a pool thread; its answer comes back on the window's thread
// to a handler that lives only as long as its context object: an answer that
// arrives after the window closed is dropped.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <type_traits>
#include <utility>

namespace tallisk::ui {

// The pool the windows' background work runs on: platform calls wait on the
// network, so it is not the global pool (whose size is the core count).
QThreadPool& BackgroundPool();

// Waits (bounded) for the background work still running, at shut-down.
bool WaitForBackgroundWork(int timeoutMs);

// Runs `work` on the background pool and then `done(result)` on `context`'s
// thread, unless `context` was destroyed in between.
template <class Work, class Done>
void RunAsync(QObject* context, Work work, Done done) {
    using Result = std::invoke_result_t<Work>;
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, context,
                     [watcher, done = std::move(done)]() mutable {
                         watcher->deleteLater();
                         done(watcher->future().result());
                     });
    watcher->setFuture(QtConcurrent::run(&BackgroundPool(), std::move(work)));
}

// The same for work without a result.
template <class Work, class Done>
void RunAsyncVoid(QObject* context, Work work, Done done) {
    RunAsync(
        context,
        [work = std::move(work)]() mutable {
            work();
            return true;
        },
        [done = std::move(done)](bool) mutable { done(); });
}

}  // namespace tallisk::ui
