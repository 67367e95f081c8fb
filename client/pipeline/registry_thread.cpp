/*
 * Runs one registry worker: run() logs a start line carrying the kernel thread id, calls the
 * subclass's Work(), then logs the end line. TakeUntilStopped and StopAndWait share the atomic
 * stop flag with Stop().
 */
#include "pipeline/registry_thread.h"

#include "foundation/log.h"

#include <unistd.h>

namespace tallisk {

namespace {

// How long an idle worker waits before it looks at its registry again.
constexpr unsigned long kIdlePollMs = 50;

}  // namespace

TRegistryThread::TRegistryThread(TPipelineHost& host, QString source, QString role)
    : host_(host), source_(std::move(source)), role_(std::move(role)) {}

TRegistryThread::~TRegistryThread() {
    StopAndWait();
}

void TRegistryThread::StopAndWait() {
    stop_.store(true);
    wait();
}

void TRegistryThread::TakeUntilStopped(const std::function<bool()>& takeOne) {
    while (!Stopping()) {
        if (!takeOne()) {
            // Pauses only after an empty take, so queued entries are drained back to back.
            QThread::msleep(kIdlePollMs);
        }
    }
}

void TRegistryThread::run() {
    const QString threadId = QString::number(gettid());
    WriteLog(source_ + QStringLiteral(".Create"), QStringLiteral("启动") + role_ + threadId,
             LogInfo);
    Work();
    WriteLog(source_ + QStringLiteral(".Destroy"), QStringLiteral("销毁") + role_ + threadId,
             LogInfo);
}

}  // namespace tallisk
