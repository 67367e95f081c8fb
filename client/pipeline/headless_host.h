// A pipeline host without windows, for the command line and the tests: it
// owns a database connection of its own on the thread that creates it (where
// every storing step then runs), plays the window-side choices that a test or
// the command line sets, and records what would have reached the windows.
#pragma once

#include "pipeline/pipeline_host.h"
#include "store/data_module.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tallisk {

class THeadlessHost : public TPipelineHost {
  public:
    struct TNotice {
        int message = 0;
        TScanPaper paper;  // the copy the window would keep
    };

    // Opens the database file (the installation's by default) on the
    // calling thread, which becomes the host's thread.
    explicit THeadlessHost(const QString& databaseFile = QString());

    bool Connected() const;

    // The window-side choices.
    void SetSelectedBatchId(const QString& batchId) { selectedBatchId_ = batchId; }
    void SetAutoRefresh(bool checked) { autoRefresh_ = checked; }
    void SetTotalProgressVisible(bool visible) { totalProgressVisible_ = visible; }
    void SetScanning(bool scanning) { scanning_ = scanning; }
    // Off: Events and Notices stay empty (a long run would keep every one).
    void SetRecording(bool recording) { recording_ = recording; }

    // What reached the windows, in order: "待识别：n", "待上传：n",
    // "DetErrCount n", "UplErrCount n", "RefreshCurrentScan",
    // "FindScanInfoTotal", "tips subject", "notice message id state".
    QStringList Events() const { return events_; }
    QList<TNotice> Notices() const { return notices_; }
    void ClearRecords();

    // Called with every notice after it was recorded.
    std::function<void(const TNotice&)> onNotice;

    // Runs the host thread's events until `done` holds; false when it still
    // does not after `timeoutMs` (a guard against a hang, not a measure).
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

    QSqlDatabase Connection() override;
    QString SelectedBatchId() override { return selectedBatchId_; }
    bool AutoRefreshChecked() override { return autoRefresh_; }
    bool TotalProgressVisible() override { return totalProgressVisible_; }
    bool IsScanning() override { return scanning_; }
    void ShowDetErrCount(int value) override;
    void ShowUplErrCount(int value) override;
    void RefreshCurrentScan() override;
    void FindScanInfoTotal() override;
    void AddTips(const QString& subject, const QString& tips, const QString& type,
                 const QString& level) override;
    void PaperNotice(int message, const TScanPaper& paper) override;

  protected:
    void DetectTaskQtyChanged(int value) override;
    void UploadTaskQtyChanged(int value) override;

  private:
    void Record(const QString& event);

    std::unique_ptr<TDbConnection> connection_;
    QString selectedBatchId_;
    bool autoRefresh_ = false;
    bool totalProgressVisible_ = false;
    bool scanning_ = false;
    bool recording_ = true;
    QStringList events_;
    QList<TNotice> notices_;
};

}  // namespace tallisk
