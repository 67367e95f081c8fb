// A SANE device as the scan session's scanner. The device is opened on the
// owner's thread; a batch reads it on a worker thread of its own, and while
// it runs the options are neither read from nor written to the device.
#pragma once

#include "scanner/batch_thread.h"
#include "scanner/sane_library.h"
#include "scanner/scanner_control.h"

#include <sane/sane.h>

#include <mutex>

namespace tallisk {

class TSaneScanner final : public TScannerControl {
    Q_OBJECT
  public:
    explicit TSaneScanner(QObject* parent = nullptr);
    // Cancels a running batch, waits for its worker and closes the device.
    ~TSaneScanner() override;

    // The devices SANE finds, for the operator's choice.
    static QList<TSaneDevice> Devices();

    // Opens a device by its SANE name (closing the one open before). False
    // with `error` set when SANE cannot open it or a batch runs.
    bool Open(const QString& deviceName, QString* error);
    // Closes the device; a running batch is cancelled without BatchFinished.
    void Close();
    // The open device's SANE name; empty when none is open.
    QString DeviceName() const { return device_.name; }

    bool DriverLoaded() const override { return handle_ != nullptr; }
    QString ScannerName() const override;
    QString SettingsFileName() const override;

    // Includes an entry of kind Group before the options of each group.
    // While a batch runs: the options as they were when it started.
    QList<TScannerOption> Options() const override;
    bool SetOption(const QString& name, const QVariant& value, QString* error) override;
    bool LoadSettings(const QString& file) override;
    bool SaveSettings(const QString& file) const override;
    void CorrectSettings(TPrintColour print = TPrintColour::Unknown) override;

    // Pages go to `directory`/`root``n`.jpg. A `source` naming a feeder scans
    // until the feeder is empty; any other source scans one page.
    bool ScanBatch(const QString& directory, const QString& root, QString* error) override;
    bool IsScanning() const override { return batch_.IsRunning(); }
    // Stops the device at once, also in the middle of a page; that page is
    // dropped, the pages written before it stay announced.
    void Cancel() override;

  private:
    bool Busy(QString* error) const;

    SANE_Handle handle_ = nullptr;
    TSaneDevice device_;
    TBatchThread batch_;
    std::mutex startGuard_;
    QList<TScannerOption> optionsAtStart_;
};

}  // namespace tallisk
