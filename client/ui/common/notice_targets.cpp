#include "common/notice_targets.h"

#include <QHash>
#include <QObject>
#include <QPointer>

namespace tallisk::ui {

namespace {

struct TTarget {
    QPointer<QObject> window;
    TNoticeHandler handler;
};

// Handles count down from the top of the range, far from any address a
// window could have, so a main-window handle is never taken for one.
constexpr TWindowHandle kFirstHandle = ~TWindowHandle(0);
constexpr TWindowHandle kHandleRange = 1u << 30;

struct TTargets {
    QHash<TWindowHandle, TTarget> byHandle;
    TWindowHandle next = kFirstHandle;
};

// Used on the windows' thread only.
TTargets& Targets() {
    static TTargets targets;
    return targets;
}

}  // namespace

TWindowHandle RegisterNoticeTarget(QObject* window, TNoticeHandler handler) {
    TTargets& targets = Targets();
    const TWindowHandle handle = targets.next--;
    targets.byHandle.insert(handle, {window, std::move(handler)});
    QObject::connect(window, &QObject::destroyed, [handle] { Targets().byHandle.remove(handle); });
    return handle;
}

bool DeliverNotice(int message, const TScanPaper& paper) {
    if (!IsNoticeTargetHandle(paper.Handle)) {
        return false;
    }
    const auto found = Targets().byHandle.constFind(paper.Handle);
    if (found != Targets().byHandle.constEnd() && !found->window.isNull()) {
        const TNoticeHandler handler = found->handler;  // the call may unregister it
        handler(message, paper);
    }
    return true;
}

bool IsNoticeTargetHandle(TWindowHandle handle) {
    return handle != 0 && handle > kFirstHandle - kHandleRange;
}

}  // namespace tallisk::ui
