#include "scanner/sane_scanner.h"

#include "foundation/log_categories.h"
#include "scanner/sane_batch.h"
#include "scanner/sane_options.h"
#include "scanner/scanner_file_names.h"
#include "scanner/scanner_settings_file.h"
#include "scanner/settings_correction.h"

#include <QDir>

#include <cmath>

namespace tallisk {

TSaneScanner::TSaneScanner(QObject* parent) : TScannerControl(parent), batch_(this) {
    connect(&batch_, &TBatchThread::PageScanned, this, &TSaneScanner::PageScanned);
    connect(&batch_, &TBatchThread::Finished, this, &TSaneScanner::BatchFinished);
}

TSaneScanner::~TSaneScanner() {
    Close();
}

QList<TSaneDevice> TSaneScanner::Devices() {
    return SaneDevices();
}

bool TSaneScanner::Open(const QString& deviceName, QString* error) {
    if (Busy(error)) {
        return false;
    }
    Close();
    if (!SaneReady()) {
        if (error) {
            *error = QStringLiteral("扫描仪驱动（SANE）无法初始化");
        }
        return false;
    }
    SANE_Handle handle = nullptr;
    const SANE_Status status = sane_open(deviceName.toUtf8().constData(), &handle);
    qCDebug(lcScanner) << "open" << deviceName << "->" << sane_strstatus(status);
    if (status != SANE_STATUS_GOOD) {
        if (error) {
            *error =
                QStringLiteral("无法打开扫描仪 %1：%2").arg(deviceName, SaneStatusText(status));
        }
        return false;
    }
    handle_ = handle;
    device_ = SaneDeviceNamed(deviceName);
    return true;
}

void TSaneScanner::Close() {
    if (!handle_) {
        return;
    }
    if (batch_.IsRunning()) {
        Cancel();
        batch_.Stop();
    }
    sane_close(handle_);
    qCDebug(lcScanner) << "closed" << device_.name;
    handle_ = nullptr;
    device_ = TSaneDevice();
}

QString TSaneScanner::ScannerName() const {
    if (!handle_) {
        return QString();
    }
    const QString name = (device_.vendor + u' ' + device_.model).trimmed();
    return name.isEmpty() ? device_.name : name;
}

QString TSaneScanner::SettingsFileName() const {
    if (!handle_) {
        return QString();
    }
    if (device_.vendor.isEmpty() && device_.model.isEmpty()) {
        return ScannerSettingsFileName(device_.name, QString());
    }
    return ScannerSettingsFileName(device_.vendor, device_.model);
}

QList<TScannerOption> TSaneScanner::Options() const {
    if (batch_.IsRunning()) {
        return optionsAtStart_;
    }
    return handle_ ? ReadSaneOptions(handle_) : QList<TScannerOption>();
}

bool TSaneScanner::SetOption(const QString& name, const QVariant& value, QString* error) {
    if (Busy(error)) {
        return false;
    }
    if (!handle_) {
        if (error) {
            *error = QStringLiteral("没有打开扫描仪");
        }
        return false;
    }
    return WriteSaneOption(handle_, name, value, error);
}

bool TSaneScanner::LoadSettings(const QString& file) {
    return handle_ && !batch_.IsRunning() && LoadScannerSettings(*this, file);
}

bool TSaneScanner::SaveSettings(const QString& file) const {
    return handle_ && SaveScannerSettings(*this, file);
}

void TSaneScanner::CorrectSettings(TPrintColour print) {
    if (handle_ && !batch_.IsRunning()) {
        CorrectScannerSettings(*this, print);
    }
}

bool TSaneScanner::ScanBatch(const QString& directory, const QString& root, QString* error) {
    if (Busy(error)) {
        return false;
    }
    if (!handle_) {
        if (error) {
            *error = QStringLiteral("没有打开扫描仪");
        }
        return false;
    }
    if (!QDir(directory).exists()) {
        if (error) {
            *error = QStringLiteral("保存扫描图像的文件夹不存在：") + directory;
        }
        return false;
    }
    TSaneBatchJob job;
    job.handle = handle_;
    job.directory = directory;
    job.root = root;
    job.startGuard = &startGuard_;
    optionsAtStart_ = ReadSaneOptions(handle_);
    for (const TScannerOption& option : optionsAtStart_) {
        if (option.kind == TScannerOption::Group || !option.active) {
            continue;
        }
        if (option.name == QLatin1String("source")) {
            job.feeder = IsFeederSource(option.value.toString());
        } else if (option.name == QLatin1String("resolution")) {
            job.dotsPerInch = int(std::lround(option.value.toDouble()));
        }
    }
    qCDebug(lcScanner) << "batch on" << device_.name << (job.feeder ? "from the feeder" : "flatbed")
                       << "at" << job.dotsPerInch << "dpi into" << directory;
    return batch_.Start([job](TBatchRun& run) { return RunSaneBatch(job, run); });
}

void TSaneScanner::Cancel() {
    if (!batch_.IsRunning()) {
        return;
    }
    batch_.RequestCancel();
    qCDebug(lcScanner) << "cancel requested on" << device_.name;
    // SANE lets a cancel come from another thread than the one reading; it
    // makes a read in progress return at once.
    const std::lock_guard lock(startGuard_);
    sane_cancel(handle_);
}

bool TSaneScanner::Busy(QString* error) const {
    if (!batch_.IsRunning()) {
        return false;
    }
    if (error) {
        *error = QStringLiteral("扫描仪正在扫描");
    }
    return true;
}

}  // namespace tallisk
