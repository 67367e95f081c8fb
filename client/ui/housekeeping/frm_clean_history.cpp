#include "housekeeping/frm_clean_history.h"

#include "common/async_call.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "store/data_module.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

namespace tallisk::ui {

namespace {

const QString kLogSource = QStringLiteral("TfrmClearHistoryData.GetBatchInfo");

enum Column { ColBatch, ColNum, ColDet, ColUpl, ColUnfinished, ColTime, ColumnCount };

// The row's creation time, kept for the range choice.
constexpr int kCreatedRole = Qt::UserRole + 1;
// How many of the batch's sheets are not uploaded.
constexpr int kUnfinishedRole = Qt::UserRole + 2;

QPushButton* LinkButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(text);
    button->setObjectName(text);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: palette(link); text-decoration: underline; border: none; "
        "padding: 0 4px; }"));
    return button;
}

QLabel* WarningPicture(QWidget* parent, const QString& name) {
    auto* picture = new QLabel(parent);
    const int size = parent->style()->pixelMetric(QStyle::PM_SmallIconSize);
    picture->setPixmap(
        parent->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
    picture->setAccessibleName(name);
    picture->setObjectName(name);
    QSizePolicy policy = picture->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    picture->setSizePolicy(policy);
    return picture;
}

void ShowLine(QLabel* line, QLabel* picture, const QString& text, bool warning) {
    line->setText(text);
    QFont font = line->font();
    font.setBold(warning);
    line->setFont(font);
    picture->setVisible(warning);
}

}  // namespace

// What the window and the walk's thread share: the cancel request and the
// latest progress, which the window's timer shows. Held by both, so either
// may outlive the other.
struct TfrmClearHistoryData::TWalk {
    std::atomic<bool> cancel{false};
    QMutex lock;
    TCleanupProgress progress;
};

TfrmClearHistoryData::TfrmClearHistoryData(TOperatorDialogs* dialogs, QWidget* parent,
                                           TFreeSpaceMiBProbe freeSpace)
    : QDialog(parent),
      dialogs_(dialogs != nullptr ? *dialogs : MessageBoxes()),
      freeSpace_(std::move(freeSpace)) {
    setWindowTitle(tr("清理历史数据"));
    setAccessibleName(QStringLiteral("清理历史数据"));
    resize(780, 600);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildSummary());
    layout->addWidget(buildRangeRow());

    lstBatch_ = new QTreeWidget(this);
    lstBatch_->setAccessibleName(QStringLiteral("批次列表"));
    lstBatch_->setObjectName(QStringLiteral("批次列表"));
    lstBatch_->setColumnCount(ColumnCount);
    lstBatch_->setHeaderLabels({tr("批次号"), tr("扫描数量"), tr("识别正常"), tr("有效上传"),
                                tr("未上传"), tr("扫描时间")});
    lstBatch_->setRootIsDecorated(false);
    lstBatch_->setUniformRowHeights(true);
    lstBatch_->setAlternatingRowColors(true);
    lstBatch_->setSelectionMode(QAbstractItemView::SingleSelection);
    lstBatch_->setExpandsOnDoubleClick(false);
    lstBatch_->header()->setStretchLastSection(true);
    lstBatch_->header()->setDefaultAlignment(Qt::AlignCenter);
    lstBatch_->setColumnWidth(ColBatch, 220);
    lstBatch_->setColumnWidth(ColNum, 90);
    lstBatch_->setColumnWidth(ColDet, 90);
    lstBatch_->setColumnWidth(ColUpl, 90);
    lstBatch_->setColumnWidth(ColUnfinished, 90);
    layout->addWidget(lstBatch_, 1);

    auto* progressRow = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    progress_->setAccessibleName(QStringLiteral("清理进度"));
    progress_->setObjectName(QStringLiteral("清理进度"));
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setFormat(tr("%v / %m 个批次"));
    progress_->setTextVisible(false);  // nothing to count before a clean-up
    lblProgress_ = new QLabel(this);
    lblProgress_->setAccessibleName(QStringLiteral("清理状态"));
    lblProgress_->setObjectName(QStringLiteral("清理状态"));
    lblProgress_->setMinimumWidth(260);
    progressRow->addWidget(progress_, 1);
    progressRow->addWidget(lblProgress_);
    layout->addLayout(progressRow);

    auto* buttons = new QHBoxLayout;
    btnClean_ = new QPushButton(tr("开始清理..."), this);
    btnClean_->setAccessibleName(QStringLiteral("开始清理"));
    btnClean_->setObjectName(QStringLiteral("开始清理"));
    btnCancel_ = new QPushButton(tr("取消清理"), this);
    btnCancel_->setAccessibleName(QStringLiteral("取消清理"));
    btnCancel_->setObjectName(QStringLiteral("取消清理"));
    btnCancel_->setEnabled(false);
    btnClose_ = new QPushButton(tr("关闭"), this);
    btnClose_->setAccessibleName(QStringLiteral("关闭"));
    btnClose_->setObjectName(QStringLiteral("关闭"));
    btnClean_->setAutoDefault(false);
    btnCancel_->setAutoDefault(false);
    btnClose_->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(btnClean_);
    buttons->addWidget(btnCancel_);
    buttons->addWidget(btnClose_);
    layout->addLayout(buttons);

    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(100);

    connect(btnClean_, &QPushButton::clicked, this, &TfrmClearHistoryData::btnCleanClick);
    connect(btnCancel_, &QPushButton::clicked, this, &TfrmClearHistoryData::btnCancelClick);
    connect(btnClose_, &QPushButton::clicked, this, &TfrmClearHistoryData::reject);
    connect(lnkAll_, &QPushButton::clicked, this, &TfrmClearHistoryData::CheckAll);
    connect(lnkNone_, &QPushButton::clicked, this, &TfrmClearHistoryData::CheckNone);
    connect(lnkInvert_, &QPushButton::clicked, this, &TfrmClearHistoryData::InvertChecks);
    connect(progressTimer_, &QTimer::timeout, this, &TfrmClearHistoryData::showWalkProgress);
    connect(lstBatch_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        setRowChecked(item, item->checkState(ColBatch) != Qt::Checked);
        updateCheckedCount();
    });
    connect(lstBatch_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        if (column == ColBatch) {
            updateCheckedCount();
        }
    });

    loadBatches();
    showSummary();
    cbxRange_->setCurrentIndex(int(CleanupRanges().indexOf(TCleanupRange::KeepOneWeek)));
    connect(cbxRange_, &QComboBox::currentIndexChanged, this,
            [this](int index) { ChooseRange(CleanupRanges().value(index)); });
    ChooseRange(TCleanupRange::KeepOneWeek);
}

TfrmClearHistoryData::~TfrmClearHistoryData() {
    // A walk still running finishes its batch and stops; its answer is
    // dropped with this window.
    if (walk_) {
        walk_->cancel = true;
    }
}

QWidget* TfrmClearHistoryData::buildSummary() {
    auto* group = new QGroupBox(tr("历史数据概要"), this);
    group->setAccessibleName(QStringLiteral("历史数据概要"));
    auto* grid = new QGridLayout(group);
    imgSpace_ = WarningPicture(group, QStringLiteral("磁盘空间警告"));
    lblSpace_ = new QLabel(group);
    lblSpace_->setAccessibleName(QStringLiteral("磁盘可用空间"));
    lblSpace_->setObjectName(QStringLiteral("磁盘可用空间"));
    imgSheets_ = WarningPicture(group, QStringLiteral("扫描张数警告"));
    lblSheets_ = new QLabel(group);
    lblSheets_->setAccessibleName(QStringLiteral("已扫描张数"));
    lblSheets_->setObjectName(QStringLiteral("已扫描张数"));
    grid->addWidget(lblSpace_, 0, 0);
    grid->addWidget(imgSpace_, 0, 1);
    grid->addWidget(lblSheets_, 1, 0);
    grid->addWidget(imgSheets_, 1, 1);
    grid->setColumnStretch(2, 1);
    return group;
}

QWidget* TfrmClearHistoryData::buildRangeRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(tr("清理范围："), row);
    cbxRange_ = new QComboBox(row);
    cbxRange_->setAccessibleName(QStringLiteral("清理范围"));
    cbxRange_->setObjectName(QStringLiteral("清理范围"));
    for (TCleanupRange range : CleanupRanges()) {
        cbxRange_->addItem(CleanupRangeCaption(range));
    }
    caption->setBuddy(cbxRange_);
    lnkAll_ = LinkButton(tr("全选"), row);
    lnkNone_ = LinkButton(tr("全不选"), row);
    lnkInvert_ = LinkButton(tr("反选"), row);
    lblChecked_ = new QLabel(row);
    lblChecked_->setAccessibleName(QStringLiteral("勾选记录数"));
    lblChecked_->setObjectName(QStringLiteral("勾选记录数"));
    layout->addWidget(caption);
    layout->addWidget(cbxRange_);
    layout->addSpacing(16);
    layout->addWidget(lnkAll_);
    layout->addWidget(lnkNone_);
    layout->addWidget(lnkInvert_);
    layout->addStretch(1);
    layout->addWidget(lblChecked_);
    return row;
}

void TfrmClearHistoryData::loadBatches() {
    lstBatch_->clear();
    if (LoginInfo.AdoConnStr.isEmpty()) {
        return;
    }
    TDbConnection connection(LoginInfo.AdoConnStr);
    if (!connection.isOpen()) {
        WriteLog(kLogSource, connection.errorText(), LogError);
        return;
    }
    QList<TBatchRow> rows;
    QStringList ids;
    try {
        rows = ReadBatchRows(connection.database());
    } catch (const EDatabaseError& error) {
        WriteLog(kLogSource, QString::fromUtf8(error.what()), LogError);
        return;
    }
    for (const TBatchRow& row : rows) {
        ids.append(row.batchId);
    }
    const QMap<QString, TUnfinishedSheets> unfinished =
        UnfinishedSheetsOf(connection.database(), ids);
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const TBatchRow& row : rows) {
        auto* item = new QTreeWidgetItem;
        item->setText(ColBatch, row.batchId);
        item->setText(ColNum, QString::number(row.numCount));
        item->setText(ColDet, QString::number(row.detCount));
        item->setText(ColUpl, QString::number(row.uplCount));
        const TUnfinishedSheets sheets = unfinished.value(row.batchId);
        item->setText(ColUnfinished, QString::number(sheets.total()));
        item->setData(ColBatch, kUnfinishedRole, sheets.total());
        if (sheets.total() > 0) {
            item->setForeground(ColUnfinished, QColor(0xc6, 0x28, 0x28));
            item->setToolTip(ColUnfinished, tr("待审核 %1 张，等待识别或上传 %2 张，失败 %3 张")
                                                .arg(sheets.held)
                                                .arg(sheets.waiting)
                                                .arg(sheets.failed));
        }
        item->setText(ColTime, row.createdAt.isValid()
                                   ? row.createdAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                   : QString());
        for (int column = ColNum; column < ColumnCount; ++column) {
            item->setTextAlignment(column, Qt::AlignCenter);
        }
        item->setData(ColBatch, kCreatedRole, row.createdAt);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(ColBatch, Qt::Unchecked);
        items.append(item);
    }
    lstBatch_->addTopLevelItems(items);
}

void TfrmClearHistoryData::showSummary() {
    summary_ = THistorySummary{};
    if (!LoginInfo.AdoConnStr.isEmpty()) {
        TDbConnection connection(LoginInfo.AdoConnStr);
        summary_ = ReadHistorySummary(connection.database(), LoginInfo.ImagePath, freeSpace_);
    }
    QString amount;
    if (summary_.freeMiB < 0) {
        amount = tr("未知");
    } else if (summary_.freeMiB == 0) {
        amount = QStringLiteral("0.00 MB");
    } else {
        amount = QString::number(double(summary_.freeMiB) / 1024.0, 'f', 2) + QStringLiteral(" GB");
    }
    // The mount point stands apart in brackets: "/" glued to "磁盘" read as a
    // stray character.
    QString space = summary_.drive.isEmpty()
                        ? tr("1. 保存图片的磁盘可用空间 (%1) ").arg(amount)
                        : tr("1. 保存图片的磁盘（%1）可用空间 (%2) ").arg(summary_.drive, amount);
    if (summary_.lowSpace()) {
        space += tr(",小于2GB ");
    }
    QString sheets = tr("2. 已扫描张数 (%1 张) ").arg(summary_.sheetCount);
    if (summary_.manySheets()) {
        sheets += tr(",大于5万张 ");
    }
    ShowLine(lblSpace_, imgSpace_, space, summary_.lowSpace());
    ShowLine(lblSheets_, imgSheets_, sheets, summary_.manySheets());
}

void TfrmClearHistoryData::setRowChecked(QTreeWidgetItem* item, bool checked) {
    item->setCheckState(ColBatch, checked ? Qt::Checked : Qt::Unchecked);
}

void TfrmClearHistoryData::updateCheckedCount() {
    lblChecked_->setText(tr("勾选记录数：%1").arg(CheckedBatchIds().size()));
}

void TfrmClearHistoryData::ChooseRange(TCleanupRange range) {
    const int index = int(CleanupRanges().indexOf(range));
    if (cbxRange_->currentIndex() != index) {
        cbxRange_->setCurrentIndex(index);  // comes back here through the signal
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QSignalBlocker quiet(lstBatch_);
    for (int i = 0; i < lstBatch_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lstBatch_->topLevelItem(i);
        const bool unfinished = item->data(ColBatch, kUnfinishedRole).toInt() > 0;
        setRowChecked(item,
                      !(startup_ && unfinished) &&
                          RangeChecks(range, item->data(ColBatch, kCreatedRole).toDateTime(), now));
    }
    lstBatch_->viewport()->update();
    updateCheckedCount();
}

void TfrmClearHistoryData::SetStartupCleanUp(bool startup) {
    startup_ = startup;
    ChooseRange(CleanupRanges().value(cbxRange_->currentIndex()));
}

void TfrmClearHistoryData::CheckAll() {
    const QSignalBlocker quiet(lstBatch_);
    for (int i = 0; i < lstBatch_->topLevelItemCount(); ++i) {
        setRowChecked(lstBatch_->topLevelItem(i), true);
    }
    lstBatch_->viewport()->update();
    updateCheckedCount();
}

void TfrmClearHistoryData::CheckNone() {
    const QSignalBlocker quiet(lstBatch_);
    for (int i = 0; i < lstBatch_->topLevelItemCount(); ++i) {
        setRowChecked(lstBatch_->topLevelItem(i), false);
    }
    lstBatch_->viewport()->update();
    updateCheckedCount();
}

void TfrmClearHistoryData::InvertChecks() {
    const QSignalBlocker quiet(lstBatch_);
    for (int i = 0; i < lstBatch_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lstBatch_->topLevelItem(i);
        setRowChecked(item, item->checkState(ColBatch) != Qt::Checked);
    }
    lstBatch_->viewport()->update();
    updateCheckedCount();
}

QStringList TfrmClearHistoryData::CheckedBatchIds() const {
    QStringList ids;
    for (int i = 0; i < lstBatch_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lstBatch_->topLevelItem(i);
        if (item->checkState(ColBatch) == Qt::Checked) {
            ids.append(item->text(ColBatch));
        }
    }
    return ids;
}

void TfrmClearHistoryData::btnCleanClick() {
    if (walk_) {
        return;
    }
    QStringList batchIds = CheckedBatchIds();
    if (batchIds.isEmpty()) {
        dialogs_.Inform(this, tr("请先勾选要清理的批次。"));
        return;
    }
    if (!dialogs_.Confirm(this, tr("确定清理勾选的批次号吗？"))) {
        return;
    }
    bool deleteUnfinished = false;
    if (!startup_) {
        QMap<QString, TUnfinishedSheets> unfinished;
        if (!LoginInfo.AdoConnStr.isEmpty()) {
            TDbConnection connection(LoginInfo.AdoConnStr);
            unfinished = UnfinishedSheetsOf(connection.database(), batchIds);
        }
        deleteUnfinished = !unfinished.isEmpty() && askToDeleteUnfinished(unfinished);
    }
    // Oldest first: the list shows the newest first.
    std::reverse(batchIds.begin(), batchIds.end());
    TCleanupRequest request{LoginInfo.AdoConnStr, LoginInfo.ImagePath, batchIds};
    request.deleteUnfinished = deleteUnfinished;
    auto walk = std::make_shared<TWalk>();
    walk->progress.total = int(batchIds.size());
    walk_ = walk;
    setWalking(true);
    RunAsync(
        this,
        [request, walk] {
            return CleanUpBatches(
                request,
                [&walk](const TCleanupProgress& progress) {
                    const QMutexLocker locker(&walk->lock);
                    walk->progress = progress;
                },
                walk->cancel);
        },
        [this](const TCleanupOutcome& outcome) { finishWalk(outcome); });
}

bool TfrmClearHistoryData::askToDeleteUnfinished(
    const QMap<QString, TUnfinishedSheets>& unfinished) {
    TUnfinishedSheets sum;
    for (const TUnfinishedSheets& sheets : unfinished) {
        sum += sheets;
    }
    const QString text = tr("勾选的批次中有 %1 个批次还有未上传的试卷：\n"
                            "待审核 %2 张，等待识别或上传 %3 张，识别或上传失败 %4 张。\n"
                            "删除后这些试卷无法再审核或上传。\n\n"
                            "批次：%5")
                             .arg(unfinished.size())
                             .arg(sum.held)
                             .arg(sum.waiting)
                             .arg(sum.failed)
                             .arg(unfinished.keys().mid(0, 10).join(tr("，")) +
                                  (unfinished.size() > 10 ? QStringLiteral("…") : QString()));
    // The first choice, which keeps them, is the default.
    return dialogs_.Choose(this, text,
                           {tr("保留这些批次，只清理其余批次"), tr("连同未上传的试卷一起删除")},
                           0) == 1;
}

void TfrmClearHistoryData::btnCancelClick() {
    if (walk_) {
        walk_->cancel = true;
        btnCancel_->setEnabled(false);
        lblProgress_->setText(tr("正在取消，当前批次清理完后停止……"));
    }
}

void TfrmClearHistoryData::reject() {
    if (walk_) {
        closeWhenDone_ = true;
        btnCancelClick();
        return;
    }
    done(cleaned_ ? QDialog::Accepted : QDialog::Rejected);
}

void TfrmClearHistoryData::setWalking(bool walking) {
    btnClean_->setEnabled(!walking);
    btnCancel_->setEnabled(walking);
    cbxRange_->setEnabled(!walking);
    lnkAll_->setEnabled(!walking);
    lnkNone_->setEnabled(!walking);
    lnkInvert_->setEnabled(!walking);
    lstBatch_->setEnabled(!walking);
    if (walking) {
        setCursor(Qt::BusyCursor);
        progress_->setRange(0, std::max(1, walk_->progress.total));
        progress_->setValue(0);
        progress_->setTextVisible(true);
        lblProgress_->setText(tr("正在清理……"));
        progressTimer_->start();
    } else {
        unsetCursor();
        progressTimer_->stop();
    }
}

void TfrmClearHistoryData::showWalkProgress() {
    if (!walk_ || walk_->cancel) {
        return;
    }
    TCleanupProgress progress;
    {
        const QMutexLocker locker(&walk_->lock);
        progress = walk_->progress;
    }
    progress_->setValue(progress.done);
    if (!progress.batchId.isEmpty()) {
        lblProgress_->setText(tr("正在清理：") + progress.batchId);
    }
}

void TfrmClearHistoryData::finishWalk(const TCleanupOutcome& outcome) {
    const int total = walk_ ? walk_->progress.total : 0;
    walk_.reset();
    setWalking(false);
    cleaned_ = cleaned_ || outcome.attempted();

    // Rows of the deleted batches go; the others stay as they were checked.
    for (int i = lstBatch_->topLevelItemCount() - 1; i >= 0; --i) {
        if (outcome.deleted.contains(lstBatch_->topLevelItem(i)->text(ColBatch))) {
            delete lstBatch_->takeTopLevelItem(i);
        }
    }
    updateCheckedCount();
    showSummary();

    const int walked = int(outcome.deleted.size() + outcome.busy.size() + outcome.kept.size() +
                           outcome.failed.size());
    progress_->setRange(0, std::max(1, total));
    progress_->setValue(walked);
    QString text = tr("成功清理 %1 个批次").arg(outcome.deleted.size());
    if (!outcome.kept.isEmpty()) {
        text += tr("，保留 %1 个有未上传试卷的批次").arg(outcome.kept.size());
    }
    if (outcome.cancelled) {
        text = tr("已取消，") + text;
    }
    lblProgress_->setText(text);

    const QString keptLine =
        outcome.kept.isEmpty() ? QString()
                               : tr("以下批次还有未上传的试卷（待审核、等待中或失败），已保留：") +
                                     outcome.kept.join(tr("，"));
    if (!outcome.error.isEmpty()) {
        dialogs_.Error(this, tr("清理失败：") + outcome.error);
    } else if (!outcome.busy.isEmpty() || !outcome.failed.isEmpty()) {
        QStringList lines;
        if (!keptLine.isEmpty()) {
            lines.append(keptLine);
        }
        if (!outcome.busy.isEmpty()) {
            lines.append(tr("以下批次还有待识别或待上传的试卷，未清理：") +
                         outcome.busy.join(tr("，")));
        }
        for (const TBatchFailure& failure : outcome.failed) {
            lines.append(tr("批次%1清理失败：%2").arg(failure.batchId, failure.reason));
        }
        dialogs_.Warn(this, lines.join(u'\n'));
    } else if (!keptLine.isEmpty()) {
        dialogs_.Inform(this, keptLine);
    }
    emit cleanupFinished();
    if (closeWhenDone_) {
        closeWhenDone_ = false;
        reject();
    }
}

bool ShowHistoryCleanup(QWidget* parent, bool onlyWhenDue, TOperatorDialogs* dialogs,
                        const TFreeSpaceMiBProbe& freeSpace) {
    TfrmClearHistoryData window(dialogs, parent, freeSpace);
    if (onlyWhenDue && !window.summary().due()) {
        return false;
    }
    window.SetStartupCleanUp(onlyWhenDue);
    return window.exec() == QDialog::Accepted;
}

}  // namespace tallisk::ui
