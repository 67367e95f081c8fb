/*
 * Reads the platform's time text, tries to set the local clock to it through the injected setter,
 * and judges synchronisation by reading the local clock back through `now`. A setter that refuses
 * therefore still passes when the clocks already agree.
 */
#include "main/clock_sync.h"

#include <QCoreApplication>

#include "foundation/log.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace tallisk::ui {

TClockSetter SystemClockSetter() {
    return [](const QDateTime& time) {
        timespec value{};
        // Only whole seconds are set; tv_nsec stays zero.
        value.tv_sec = time.toSecsSinceEpoch();
        return clock_settime(CLOCK_REALTIME, &value) == 0;
    };
}

TClockSyncResult SyncLocalDatetime(const QString& platformTime, const TClockSetter& setClock,
                                   const std::function<QDateTime()>& now) {
    TClockSyncResult result;
    result.platformTime = platformTime;
    const QDateTime platform =
        QDateTime::fromString(platformTime.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // An unreadable text leaves synchronised false, which sends the caller down its failure path.
    if (!platform.isValid()) {
        WriteLog(QStringLiteral("SyncLocalDatetime"),
                 QStringLiteral("unreadable platform time: ") + platformTime, LogError);
        return result;
    }
    if (!setClock(platform)) {
        WriteLog(QStringLiteral("SyncLocalDatetime"),
                 QStringLiteral("the local clock cannot be set here"), LogInfo);
    }
    // Example: a local 10:00:00 against a platform 10:01:59 gives 119 s and passes; against
    // 10:02:00 it gives 120 and fails.
    result.synchronised = std::llabs(now().secsTo(platform)) < 120;
    return result;
}

QString ClockSyncWarning(const QString& platformTime) {
    return QCoreApplication::translate("tallisk::ui::TfrmMain",
                                       "时间同步失败，请手动调整本地时间为: ") +
           platformTime;
}

}  // namespace tallisk::ui
