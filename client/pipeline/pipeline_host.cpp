/*
 * Lets worker threads run steps on the thread that built the host, and keeps the shown pending
 * counts and peer reachability in atomics. Synchronize posts to a QObject owned by that thread
 * with a blocking queued call. The Report methods compare with the atomic first and cross threads
 * only when the value differs. On the host's thread they check again, then store the value and
 * call the virtual hook.
 */
#include "pipeline/pipeline_host.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace tallisk {

// The QObject takes the constructing thread as its thread, and that thread becomes the host's
// thread for good.
TPipelineHost::TPipelineHost() : context_(std::make_unique<QObject>()) {}

TPipelineHost::~TPipelineHost() = default;

QThread* TPipelineHost::HostThread() const {
    return context_->thread();
}

bool TPipelineHost::IsHostThread() const {
    return QThread::currentThread() == context_->thread();
}

void TPipelineHost::Synchronize(const std::function<void()>& step) {
    if (IsHostThread()) {
        // A blocking queued call onto the own thread would wait for ever.
        step();
        return;
    }
    // Capturing `step` by reference holds because a blocking queued call returns only after the
    // lambda has run on the host's thread.
    QMetaObject::invokeMethod(
        context_.get(), [&step]() { step(); }, Qt::BlockingQueuedConnection);
}

void TPipelineHost::SetDetectTaskQty(int value) {
    // The value is stored before the hook runs, so readers on any thread already see it when it is
    // shown.
    detectTaskQty_.store(value);
    DetectTaskQtyChanged(value);
}

void TPipelineHost::SetUploadTaskQty(int value) {
    uploadTaskQty_.store(value);
    UploadTaskQtyChanged(value);
}

void TPipelineHost::ReportDetectTaskQty(int count) {
    // The lock-free pre-check spares an idle worker the blocking cross-thread call when the count
    // is already shown.
    if (count == DetectTaskQty()) {
        return;
    }
    // Checked again there: another worker may have shown it meanwhile.
    Synchronize([this, count]() {
        if (count != DetectTaskQty()) {
            SetDetectTaskQty(count);
        }
    });
}

void TPipelineHost::ReportUploadTaskQty(int count) {
    if (count == UploadTaskQty()) {
        return;
    }
    Synchronize([this, count]() {
        if (count != UploadTaskQty()) {
            SetUploadTaskQty(count);
        }
    });
}

bool TPipelineHost::Reachable(TPeer peer) const {
    return reachable_[static_cast<int>(peer)].load();
}

void TPipelineHost::ReportReachable(TPeer peer, bool reachable, const QString& detail) {
    if (Reachable(peer) == reachable) {
        return;
    }
    // Checked again there: another worker may have told it meanwhile.
    Synchronize([this, peer, reachable, &detail]() {
        if (Reachable(peer) != reachable) {
            // Only a real change reaches ReachabilityChanged, so repeated reports of the same
            // state produce a single notice.
            reachable_[static_cast<int>(peer)].store(reachable);
            ReachabilityChanged(peer, reachable, detail);
        }
    });
}

void TPipelineHost::ReachabilityChanged(TPeer peer, bool reachable, const QString& detail) {
    // The notice is typed "0". Only the unreachable notice carries a level text, and the recovered
    // one passes an empty level.
    AddTips(PeerName(peer),
            reachable ? QObject::tr("%1已恢复连接，等待中的试卷继续上传").arg(PeerName(peer))
                      : QObject::tr("%1无法连接：%2。试卷留在本机，恢复后可一键重试")
                            .arg(PeerName(peer), detail),
            QStringLiteral("0"), reachable ? QString() : QStringLiteral("重要"));
}

QString PeerName(TPipelineHost::TPeer peer) {
    return peer == TPipelineHost::TPeer::Platform ? QObject::tr("平台") : QObject::tr("对象存储");
}

}  // namespace tallisk
