// libsane for the whole process: initialised once, on first use, from
// whichever thread comes first; the device list; what a status means to the
// operator.
#pragma once

#include <QList>
#include <QString>

#include <sane/sane.h>

namespace tallisk {

struct TSaneDevice {
    QString name;  // what sane_open takes, e.g. "test:0" or "fujitsu:libusb:001:004"
    QString vendor;
    QString model;
    QString type;  // "flatbed scanner", "sheetfed scanner", ...
};

// True when sane_init succeeded (tried once per process).
bool SaneReady();

// The devices SANE finds now (local and network ones).
QList<TSaneDevice> SaneDevices();

// The device's entry in SaneDevices(); only the name is set when SANE does
// not list it.
TSaneDevice SaneDeviceNamed(const QString& name);

// sane_strstatus as text.
QString SaneStatusText(SANE_Status status);

// What stops a batch, in words for the operator ("扫描仪卡纸", ...).
QString SaneProblemText(SANE_Status status);

}  // namespace tallisk
