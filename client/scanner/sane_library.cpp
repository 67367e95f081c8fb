#include "scanner/sane_library.h"

#include "foundation/log_categories.h"

#include <mutex>

namespace tallisk {

namespace {

// sane_get_devices and its list are not safe to use from two threads.
std::mutex& DeviceListGuard() {
    static std::mutex guard;
    return guard;
}

QString Text(SANE_String_Const text) {
    return text ? QString::fromUtf8(text) : QString();
}

}  // namespace

bool SaneReady() {
    // A function-local static is initialised once even when threads race.
    static const bool ready = [] {
        SANE_Int version = 0;
        const SANE_Status status = sane_init(&version, nullptr);
        qCDebug(lcScanner).nospace()
            << "SANE " << SANE_VERSION_MAJOR(version) << '.' << SANE_VERSION_MINOR(version) << '.'
            << SANE_VERSION_BUILD(version) << " initialised: " << sane_strstatus(status);
        return status == SANE_STATUS_GOOD;
    }();
    return ready;
}

QList<TSaneDevice> SaneDevices() {
    QList<TSaneDevice> devices;
    if (!SaneReady()) {
        return devices;
    }
    const std::lock_guard lock(DeviceListGuard());
    const SANE_Device** list = nullptr;
    const SANE_Status status = sane_get_devices(&list, SANE_FALSE);
    if (status != SANE_STATUS_GOOD || !list) {
        qCDebug(lcScanner) << "no device list:" << sane_strstatus(status);
        return devices;
    }
    for (const SANE_Device** device = list; *device; ++device) {
        devices.append(TSaneDevice{Text((*device)->name), Text((*device)->vendor),
                                   Text((*device)->model), Text((*device)->type)});
        qCDebug(lcScanner) << "device" << devices.back().name << devices.back().vendor
                           << devices.back().model;
    }
    return devices;
}

TSaneDevice SaneDeviceNamed(const QString& name) {
    for (const TSaneDevice& device : SaneDevices()) {
        if (device.name == name) {
            return device;
        }
    }
    return TSaneDevice{name, {}, {}, {}};
}

QString SaneStatusText(SANE_Status status) {
    return Text(sane_strstatus(status));
}

QString SaneProblemText(SANE_Status status) {
    switch (status) {
        case SANE_STATUS_JAMMED:
            return QStringLiteral("扫描仪卡纸");
        case SANE_STATUS_COVER_OPEN:
            return QStringLiteral("扫描仪盖板打开");
        case SANE_STATUS_NO_DOCS:
            return QStringLiteral("进纸器中没有纸张");
        case SANE_STATUS_IO_ERROR:
            return QStringLiteral("扫描仪连接中断：") + SaneStatusText(status);
        case SANE_STATUS_DEVICE_BUSY:
            return QStringLiteral("扫描仪正忙：") + SaneStatusText(status);
        case SANE_STATUS_NO_MEM:
            return QStringLiteral("扫描仪内存不足");
        case SANE_STATUS_ACCESS_DENIED:
            return QStringLiteral("无权使用扫描仪");
        case SANE_STATUS_CANCELLED:
            return QStringLiteral("扫描仪中止了扫描");
        default:
            return QStringLiteral("扫描仪出错：") + SaneStatusText(status);
    }
}

}  // namespace tallisk
