// A folder of scanner-named JPEGs as the scan session's scanner: a batch
// feeds its sheets (see FolderSheets) as if scanned, copying each page into
// the batch's directory under its own name on a worker thread. It has no
// options.
#pragma once

#include "scanner/batch_thread.h"
#include "scanner/scanner_control.h"

namespace tallisk {

class TFolderScanner final : public TScannerControl {
    Q_OBJECT
  public:
    explicit TFolderScanner(const QString& folder, QObject* parent = nullptr);
    // Cancels a running batch and waits for its worker.
    ~TFolderScanner() override;

    QString Folder() const { return folder_; }

    // True when the folder exists.
    bool DriverLoaded() const override;
    // "图像文件夹"
    QString ScannerName() const override;
    QString SettingsFileName() const override;

    QList<TScannerOption> Options() const override { return {}; }
    bool SetOption(const QString& name, const QVariant& value, QString* error) override;
    bool LoadSettings(const QString&) override { return true; }
    bool SaveSettings(const QString&) const override { return true; }
    void CorrectSettings(TPrintColour = TPrintColour::Unknown) override {}

    // `root` is not used: every page keeps its own name. Page numbers are
    // those of the folder feed: a sheet's front and back take the next two,
    // a front without a back the next one.
    bool ScanBatch(const QString& directory, const QString& root, QString* error) override;
    bool IsScanning() const override { return batch_.IsRunning(); }
    // Stops before the next page.
    void Cancel() override { batch_.RequestCancel(); }

  private:
    QString folder_;
    TBatchThread batch_;
};

}  // namespace tallisk
