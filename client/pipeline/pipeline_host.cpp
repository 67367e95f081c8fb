#include "pipeline/pipeline_host.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace tallisk {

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
    QMetaObject::invokeMethod(
        context_.get(), [&step]() { step(); }, Qt::BlockingQueuedConnection);
}

void TPipelineHost::SetDetectTaskQty(int value) {
    detectTaskQty_.store(value);
    DetectTaskQtyChanged(value);
}

void TPipelineHost::SetUploadTaskQty(int value) {
    uploadTaskQty_.store(value);
    UploadTaskQtyChanged(value);
}

void TPipelineHost::ReportDetectTaskQty(int count) {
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

}  // namespace tallisk
