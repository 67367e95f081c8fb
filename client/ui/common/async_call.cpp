/*
 * One four-thread pool, created on first use and never deleted, serves all background work and the
 * shut-down wait.
 */
#include "common/async_call.h"

namespace tallisk::ui {

QThreadPool& BackgroundPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

bool WaitForBackgroundWork(int timeoutMs) {
    return BackgroundPool().waitForDone(timeoutMs);
}

}  // namespace tallisk::ui
