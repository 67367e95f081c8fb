// Bringing the local clock to the platform's time: set it, read it back,
// and count it as synchronised when the two differ by less than two whole
// minutes. Setting the clock needs a privilege the operator usually lacks;
// then a clock that already agrees still counts, and one that does not takes
// the failure path (the operator is told the platform's time).
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace tallisk::ui {

// Sets the system clock; false when not permitted or it fails.
using TClockSetter = std::function<bool(const QDateTime&)>;
TClockSetter SystemClockSetter();

struct TClockSyncResult {
    bool synchronised = false;
    QString platformTime;  // as the platform sent it
};

// `platformTime` as "yyyy-MM-dd HH:mm:ss"; `now` reads the local clock.
TClockSyncResult SyncLocalDatetime(const QString& platformTime, const TClockSetter& setClock,
                                   const std::function<QDateTime()>& now);

// "时间同步失败，请手动调整本地时间为: " + time
QString ClockSyncWarning(const QString& platformTime);

}  // namespace tallisk::ui
