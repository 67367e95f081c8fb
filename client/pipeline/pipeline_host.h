// What the worker threads need from the thread that owns the windows: the
// steps that write the database or change a window run there, one at a time,
// while the worker waits (Synchronize). The main window implements the
// window side; THeadlessHost stands in for it without windows.
//
// The host must outlive every worker thread that reports to it, and its
// thread must keep running its events while workers run: a worker blocked in
// Synchronize waits for that thread.
#pragma once

#include "pipeline/task_records.h"

#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QObject;
class QThread;

namespace tallisk {

class TPipelineHost {
  public:
    // Completion notices: a detection request, an upload request is done.
    static constexpr int kDetectNotice = 2024;
    static constexpr int kUploadNotice = 2025;

    // Binds the host to the calling thread.
    TPipelineHost();
    virtual ~TPipelineHost();
    TPipelineHost(const TPipelineHost&) = delete;
    TPipelineHost& operator=(const TPipelineHost&) = delete;

    // Runs `step` on the host's thread and returns when it is done; on the
    // host's thread itself it simply runs it.
    void Synchronize(const std::function<void()>& step);
    bool IsHostThread() const;
    QThread* HostThread() const;

    // The pending counters as shown; readable from any thread, so that an
    // idle worker asks the host's thread only when its count differs.
    int DetectTaskQty() const { return detectTaskQty_.load(); }
    int UploadTaskQty() const { return uploadTaskQty_.load(); }
    // On the host's thread: store and show the value.
    void SetDetectTaskQty(int value);
    void SetUploadTaskQty(int value);
    // From any thread: shows the count when it differs from the shown one.
    void ReportDetectTaskQty(int count);
    void ReportUploadTaskQty(int count);

    // The peers a worker needs: the platform's service and the object store.
    enum class TPeer { Platform = 0, ObjectStore = 1 };
    // From any thread: whether a worker's last exchange with `peer` got an
    // answer (`detail` says why not). Shown once when it changes, not per
    // sheet: an outage is one notice, and one more when the peer is back.
    void ReportReachable(TPeer peer, bool reachable, const QString& detail = QString());
    // Whether the last exchange with `peer` got an answer; true before any.
    bool Reachable(TPeer peer) const;

    // The window side; called on the host's thread only.

    // The connection every worker step writes through (the data module's).
    virtual QSqlDatabase Connection() = 0;
    // The batch focused in the batch list; empty when none.
    virtual QString SelectedBatchId() = 0;
    // "自动刷新" is ticked.
    virtual bool AutoRefreshChecked() = 0;
    // The total progress bar of the scan page is visible.
    virtual bool TotalProgressVisible() = 0;
    // A scan is running.
    virtual bool IsScanning() = 0;
    virtual void ShowDetErrCount(int value) = 0;
    virtual void ShowUplErrCount(int value) = 0;
    // Reloads the view of the current scan.
    virtual void RefreshCurrentScan() = 0;
    // Refreshes the total progress from the platform.
    virtual void FindScanInfoTotal() = 0;
    // Appends a line to the message list.
    virtual void AddTips(const QString& subject, const QString& tips, const QString& type,
                         const QString& level) = 0;
    // The last task of a request is done: `message` is kDetectNotice or
    // kUploadNotice and `paper` carries the request's Handle and MsgId. The
    // record is valid only during the call; the window keeps a copy.
    virtual void PaperNotice(int message, const TScanPaper& paper) = 0;

  protected:
    // `peer` became unreachable (with what failed) or reachable again. The
    // default adds a line to the message list.
    virtual void ReachabilityChanged(TPeer peer, bool reachable, const QString& detail);
    // Shows a pending counter that changed.
    virtual void DetectTaskQtyChanged(int value) = 0;
    virtual void UploadTaskQtyChanged(int value) = 0;

  private:
    std::unique_ptr<QObject> context_;  // lives on the host's thread
    std::atomic<int> detectTaskQty_{0};
    std::atomic<int> uploadTaskQty_{0};
    std::atomic<bool> reachable_[2] = {true, true};
};

// "平台" or "对象存储": the peer as the operator knows it.
QString PeerName(TPipelineHost::TPeer peer);

}  // namespace tallisk
