// The history clean-up window: how full the image disk and the store are,
// every batch with a check box preselected by age, and the deletion of the
// checked batches off the window's thread with a progress bar and a cancel
// button. exec() gives Accepted when a deletion was attempted, so the
// caller reads its batch list again.
#pragma once

#include "common/operator_dialogs.h"
#include "scan/history_cleanup.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace tallisk::ui {

class TfrmClearHistoryData : public QDialog {
    Q_OBJECT
  public:
    // `dialogs` null: the desktop's message boxes. The batch list and the
    // summary are read from the installation's store at once.
    explicit TfrmClearHistoryData(TOperatorDialogs* dialogs = nullptr, QWidget* parent = nullptr,
                                  TFreeSpaceMiBProbe freeSpace = ImageDiskFreeMiB);
    ~TfrmClearHistoryData() override;

    const THistorySummary& summary() const { return summary_; }
    // Opened by the start-up: batches holding sheets not uploaded are
    // neither preselected nor deleted, whatever is checked.
    void SetStartupCleanUp(bool startup);
    bool cleaned() const { return cleaned_; }
    bool walking() const { return walk_ != nullptr; }

    // The range choice, applied to every row as it changes.
    void ChooseRange(TCleanupRange range);
    void CheckAll();
    void CheckNone();
    void InvertChecks();
    QStringList CheckedBatchIds() const;
    // Asks, then deletes the checked batches off the window's thread. A
    // checked batch holding sheets not uploaded is deleted only when a second
    // question, whose default keeps them, is answered so.
    void btnCleanClick();
    // Asks the running clean-up to stop after the batch in work.
    void btnCancelClick();

    QTreeWidget* batchList() const { return lstBatch_; }
    QComboBox* rangeChoice() const { return cbxRange_; }
    QPushButton* cleanButton() const { return btnClean_; }
    QPushButton* cancelButton() const { return btnCancel_; }
    QProgressBar* progressBar() const { return progress_; }
    QLabel* progressText() const { return lblProgress_; }
    QLabel* spaceLine() const { return lblSpace_; }
    QLabel* sheetLine() const { return lblSheets_; }
    QLabel* spaceWarning() const { return imgSpace_; }
    QLabel* sheetWarning() const { return imgSheets_; }
    QLabel* checkedCount() const { return lblChecked_; }

  signals:
    // A clean-up ended (tests wait for it).
    void cleanupFinished();

  public slots:
    // While a clean-up runs, closing asks it to stop and closes once it has.
    void reject() override;

  private:
    struct TWalk;

    QWidget* buildSummary();
    QWidget* buildRangeRow();
    void loadBatches();
    void showSummary();
    void setRowChecked(QTreeWidgetItem* item, bool checked);
    void updateCheckedCount();
    void setWalking(bool walking);
    void showWalkProgress();
    void finishWalk(const TCleanupOutcome& outcome);
    // The question about checked batches holding sheets not uploaded: true
    // when the operator chose to delete them too.
    bool askToDeleteUnfinished(const QMap<QString, TUnfinishedSheets>& unfinished);

    TOperatorDialogs& dialogs_;
    TFreeSpaceMiBProbe freeSpace_;
    THistorySummary summary_;
    bool cleaned_ = false;
    bool startup_ = false;
    bool closeWhenDone_ = false;
    std::shared_ptr<TWalk> walk_;

    QLabel* imgSpace_;
    QLabel* lblSpace_;
    QLabel* imgSheets_;
    QLabel* lblSheets_;
    QComboBox* cbxRange_;
    QPushButton* lnkAll_;
    QPushButton* lnkNone_;
    QPushButton* lnkInvert_;
    QLabel* lblChecked_;
    QTreeWidget* lstBatch_;
    QProgressBar* progress_;
    QLabel* lblProgress_;
    QPushButton* btnClean_;
    QPushButton* btnCancel_;
    QPushButton* btnClose_;
    QTimer* progressTimer_;
};

// Opens the window modally over `parent`. With `onlyWhenDue` (the start-up)
// it opens only when a clean-up is due and is false otherwise. True when a
// deletion was attempted: the caller reads its batch list again.
bool ShowHistoryCleanup(QWidget* parent, bool onlyWhenDue, TOperatorDialogs* dialogs = nullptr,
                        const TFreeSpaceMiBProbe& freeSpace = ImageDiskFreeMiB);

}  // namespace tallisk::ui
