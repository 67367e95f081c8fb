// The main window: the four pages, the status bar, the start-up and
// shut-down sequences, the scan session and the host of the detection and
// upload threads. Every platform call and every scan runs off the window's
// thread; the window only wires what the pages show to the core.
#pragma once

#include "common/operator_dialogs.h"
#include "main/clock_sync.h"
#include "main/scan_start.h"
#include "pipeline/pipeline_host.h"
#include "review/review_store.h"
#include "scan/batch_operations.h"
#include "scanner/paper_print_colour.h"

#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace tallisk {
class TDM;
class TScanSession;
class TScannerControl;
class TWebServiceClass;
class TWorkThreads;
}  // namespace tallisk

namespace tallisk::ui {

class TRecordsPage;
class TScanPage;
class TScannerPage;
class TSettingsPage;
class TStepSequence;
class TStoreGridModel;

// What the window takes from outside; tests put their own in.
struct TMainWindowOptions {
    TWebServiceClass* service = nullptr;  // ZELK_WebService when null
    TOperatorDialogs* dialogs = nullptr;  // the desktop's message boxes when null
    TFreeSpaceProbe freeSpace = ImageDiskFreeMiB;
    TClockSetter setClock = SystemClockSetter();
    // The configured scanner when empty.
    std::function<std::unique_ptr<TScannerControl>()> createScanner;
    int startDelayMs = 200;
    int threadStopWaitMs = 60000;  // the bounded wait for workers at exit
};

class TfrmMain : public QMainWindow, public TPipelineHost {
    Q_OBJECT
  public:
    explicit TfrmMain(TMainWindowOptions options = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Pipeline host.
    QSqlDatabase Connection() override;
    QString SelectedBatchId() override;
    bool AutoRefreshChecked() override;
    bool TotalProgressVisible() override;
    bool IsScanning() override { return isScanning_; }
    void ShowDetErrCount(int value) override;
    void ShowUplErrCount(int value) override;
    void RefreshCurrentScan() override;
    void FindScanInfoTotal() override;
    void AddTips(const QString& subject, const QString& tips, const QString& type,
                 const QString& level) override;
    void PaperNotice(int message, const TScanPaper& paper) override;

    // Cancels a running scan after the page in work.
    void CancelScan();
    // Queries the platform's exception papers into the message list (not
    // while the message window is open).
    void PollExceptionPapers();
    // The same, then `done` when the answer is in (or none came).
    void PollExceptionPapers(const std::function<void()>& done);
    bool StartupDone() const { return startupDone_; }
    // Chooses the paper (and so its course) by the platform's paper id;
    // false when the paper chooser has no such paper.
    bool ChoosePaper(const QString& paperId);

    TScanPage* scanPage() const { return scanPage_; }
    TScannerPage* scannerPage() const { return scannerPage_; }
    TSettingsPage* settingsPage() const { return settingsPage_; }
    TRecordsPage* recordsPage() const { return recordsPage_; }
    QStackedWidget* pages() const { return pages_; }
    TScannerControl* scanner() const { return scanner_.get(); }
    TWorkThreads* workThreads() const { return pool_.get(); }
    QLabel* scannerPanel() const { return lblScanner_; }
    QPushButton* messageLabel() const { return btnMessages_; }
    QPushButton* detectQtyLabel() const { return btnDetectQty_; }
    QPushButton* uploadQtyLabel() const { return btnUploadQty_; }
    // The notice above the pages while the platform or the object store
    // cannot be reached; hidden otherwise.
    QLabel* outageNotice() const { return lblOutage_; }

  signals:
    void startupFinished();
    void scanFinished();
    void examListLoaded();
    void coursesLoaded();
    void shutdownFinished();
    // A swap or turn of a batch's images ended after `done` papers.
    void batchOperationFinished(int done);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void DetectTaskQtyChanged(int value) override;
    void UploadTaskQtyChanged(int value) override;
    void ReachabilityChanged(TPeer peer, bool reachable, const QString& detail) override;

  private:
    // Frame.
    void buildToolbar();
    void buildStatusBar();
    void wirePages();
    void showPage(QWidget* page);
    void btnScanRecordsClick();
    void btnScanPaperClick();

    // Start-up and shut-down.
    void runStartup();
    void restoreOptions();
    void CreateWorkThreads();
    void syncClock(const std::function<void()>& next);
    void startBaseDataSync();
    void loadLocalTemplates();
    void shutdown();
    void SaveUserParams();

    // Scanner.
    void CreateScanObj();
    void ShowScannerState();
    void btnSelectScannerClick();
    void btnScannerSetupClick();
    void btnReconnectClick();

    // Choosers.
    void cbxExamTypeChange(int index);
    void ReloadExamList();
    void cbxExamChange(int index);
    void cbxPaperChange(int index);
    void btnDeleteLocalTemplateClick();
    void lnkProgressDetailClick();
    QString chosenExamId() const;

    // Scan.
    void btnBeginScanClick();
    void beginScanWithUploadPath(const QString& hostDir);
    void startScan();
    void lockForScan(bool scanning);
    void OnScanned(int pageNumber, const QString& fileName);
    void OnBatchFinished(bool cancelled, const QString& problem);

    // Grids.
    void reloadBatchList(const QString& focusBatchId);
    bool focusBatch(const QString& batchId);
    void reloadPaperGrid();
    // The batch list and the focused batch's papers, the focus kept where
    // the rows still exist.
    void reloadRecordsPage();
    bool focusPaper(const QString& paperId);
    // The scan page's exception grid of the current batch.
    void reloadErrorGrid(bool toLastRow);
    // The scan page's strip of the current batch's newest sheets.
    void reloadSheetStrip();
    // A sheet of the strip: its review when it is among the exceptions,
    // else its front page.
    void openStripSheet(const QString& paperId);
    // The exam, course and paper the operator chose last, kept across starts.
    void rememberChoice();
    void updateFooters();
    void openFocusedImages(bool front, bool back);
    // The review window for the focused paper of the records page or of the
    // scan page's exception grid.
    void openPaperReview(bool scanPage);
    std::optional<TPaperToReview> paperToReview(const QString& paperId, bool scanPage);

    // Settings page.
    void sldThresholdChange(int value);
    void chkNoInterceptClick(bool checked);
    void spnUploadCountExit();
    void cbxSkinChange(int index);
    void cbxLanguageChange(int index);
    void btnViewLogClick();
    // Tells on the settings page what was just saved.
    void showSaved(const QString& what);

    // Records page: batch operations.
    void btnRevokeClick();
    void btnRetryClick();
    // The retry's question with the counts of each kind; the TRetryKind flags
    // chosen, 0 for none.
    int ChooseRetryKinds(const TRetryCounts& counts);
    // A batch is focused; else the operator is told to choose one.
    bool haveBatch();
    void ExchangeImageBatch();
    void RotateImageBatch(double degrees);
    // Walks the focused batch's unfinished papers off the window's thread,
    // the waiting panel telling which paper is in work; the walk stops at
    // the first failure or at "停止批量操作".
    void walkBatchFiles(const QString& progressFormat, const QString& errorPrefix,
                        const QString& logSource,
                        std::function<bool(const TPaperFiles&, QString*)> step);
    // The clean-up window; true when it deleted (the batch list is read
    // again then).
    bool openHistoryCleanUp(bool onlyWhenDue = false);
    void stampForThisWindow(QList<TScanPaper>& papers);
    void stampForThisWindow(QList<TDetectTaskData>& tasks);

  public:
    // Shows the batch's DetErrCount on "识别异常" when it is the one being
    // scanned.
    void RefreshBatchErrCount(const QString& batchId);

  private:
    // Status bar.
    void lblDetectQtyClick();
    void lblUploadQtyClick();
    void lblMessagesClick();
    void showMessageCount();

    TOperatorDialogs& dialogs() const;
    TWebServiceClass* service() const;

    TMainWindowOptions options_;
    QStackedWidget* pages_;
    TScannerPage* scannerPage_;
    TSettingsPage* settingsPage_;
    TRecordsPage* recordsPage_;
    TScanPage* scanPage_;
    QAction* actScanner_ = nullptr;
    QAction* actSettings_ = nullptr;
    QAction* actRecords_ = nullptr;
    QAction* actScan_ = nullptr;

    QLabel* lblMaker_ = nullptr;
    QLabel* lblVersion_ = nullptr;
    QLabel* lblUser_ = nullptr;
    QLabel* lblScanner_ = nullptr;
    QPushButton* btnMessages_ = nullptr;
    QPushButton* btnDetectQty_ = nullptr;
    QPushButton* btnUploadQty_ = nullptr;
    QLabel* lblOutage_ = nullptr;
    QString outages_[2];  // by TPeer: what failed, empty while it answers

    QTimer* logTimer_;
    QTimer* exceptionTimer_;
    QTimer* scanGridRefresh_;
    QTimer* storeRefresh_;
    TStepSequence* startup_ = nullptr;
    bool startupStarted_ = false;
    bool startupDone_ = false;
    bool closing_ = false;
    bool closed_ = false;

    std::unique_ptr<TDM> dm_;
    std::unique_ptr<TWorkThreads> pool_;
    std::unique_ptr<TScannerControl> scanner_;
    std::unique_ptr<TScannerControl> folderScanner_;  // the image-folder field's
    TScannerControl* activeScanner_ = nullptr;
    std::unique_ptr<TScanSession> session_;
    bool isScanning_ = false;
    // The print of the paper being scanned, from its template.
    TPrintColour printColour_ = TPrintColour::Unknown;
    bool scanStopTold_ = false;  // the session's stop reason was shown

    TStoreGridModel* batchModel_ = nullptr;
    TStoreGridModel* paperModel_ = nullptr;
    TStoreGridModel* errorModel_ = nullptr;
    bool errorGridOpen_ = false;
    int examRequest_ = 0;  // a late answer for an earlier choice is dropped
    int courseRequest_ = 0;
    int totalRequest_ = 0;
    bool syncingChoosers_ = false;
    std::shared_ptr<std::atomic<bool>> walkCancel_;
};

}  // namespace tallisk::ui
