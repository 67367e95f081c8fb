/*
 * Builds the scan progress window and fills it from the platform: a header, a progress table whose
 * proportion column is drawn as a bar, and a group with a query button over the missing-student
 * table. The first non-spontaneous show schedules loadProgress, which asks for the class rows and
 * then the total in one background call; the query button asks for the missing students the same
 * way. Each answer comes back into a fill lambda that ends the wait and turns the answer into rows
 * through the scan_progress_rows helpers. beginWait and endWait share a pending count, so the
 * waiting label and busy cursor stay up until the last call has answered.
 */
#include "housekeeping/frm_scan_progress.h"

#include "common/async_call.h"
#include "housekeeping/scan_progress_rows.h"
#include "service/web_service.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace tallisk::ui {

namespace {

// A read-only table that names its emptiness in the middle of the viewport.
class TEmptyTextTable : public QTableWidget {
  public:
    using QTableWidget::QTableWidget;
    // Repaints the viewport at once, since paintEvent draws the text only while the row count is
    // zero; an empty text draws nothing, which loadProgress uses to blank the message while its
    // answers are awaited.
    void SetEmptyText(const QString& text) {
        emptyText_ = text;
        viewport()->update();
    }

  protected:
    // The text is drawn after the base paint so it lies over the empty grid; with any row present
    // nothing extra is drawn.
    void paintEvent(QPaintEvent* event) override {
        QTableWidget::paintEvent(event);
        if (rowCount() == 0 && !emptyText_.isEmpty()) {
            QPainter painter(viewport());
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText(viewport()->rect(), Qt::AlignCenter, emptyText_);
        }
    }

  private:
    QString emptyText_;
};

// The proportion cell drawn as a progress bar; the cell keeps the
// platform's text.
class TProportionDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the cell's background panel first, with its selection and hover state from the copied
    // option, then a progress bar in place of the plain text. The bar runs from 0 to 1000 so
    // tenths of a percent show: "37.46%" gives ProportionPercent 37.46 and progress 375, while the
    // bar's text comes from ProportionText, so a bare "40" reads "40%".
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem cell(option);
        initStyleOption(&cell, index);
        // Falls back to the application style when the option carries no widget.
        QStyle* style = cell.widget != nullptr ? cell.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, cell.widget);

        const QString proportion = index.data(Qt::DisplayRole).toString();
        QStyleOptionProgressBar bar;
        bar.initFrom(cell.widget);
        // Inset by three pixels on every side so the bar does not touch the grid lines.
        bar.rect = option.rect.adjusted(3, 3, -3, -3);
        bar.state = option.state | QStyle::State_Horizontal;
        bar.minimum = 0;
        bar.maximum = 1000;
        bar.progress = int(std::lround(ProportionPercent(proportion) * 10));
        bar.text = ProportionText(proportion);
        bar.textVisible = true;
        bar.textAlignment = Qt::AlignCenter;
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, cell.widget);
    }
};

// Starts with no rows and one column per title; selection is by whole row, one row at a time,
// nothing can be edited, and every column stretches until a caller sets another resize mode for
// it.
TEmptyTextTable* NewReadOnlyTable(const QStringList& titles, const QString& name) {
    auto* table = new TEmptyTextTable(0, int(titles.size()));
    table->setHorizontalHeaderLabels(titles);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setAccessibleName(name);
    return table;
}

// Names read from the left, numbers and short texts centred.
void AppendRow(QTableWidget* table, const QStringList& cells, bool leftFirst) {
    // Appends at the current end, so rows keep the order of the list they come from; with
    // leftFirst set only column 0 is left-aligned.
    const int row = table->rowCount();
    table->insertRow(row);
    for (int column = 0; column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(cells[column]);
        item->setTextAlignment(column == 0 && leftFirst ? Qt::AlignLeft | Qt::AlignVCenter
                                                        : Qt::AlignCenter);
        table->setItem(row, column, item);
    }
}

}  // namespace

// examName and courseName only feed the header and are not kept; the service pointer is kept as
// given and may be null, which loadProgress and btnQueryClick check before any call.
TfrmScanProgress::TfrmScanProgress(TWebServiceClass* service, const QString& examType,
                                   const QString& examId, const QString& examName,
                                   const QString& courseName, const QString& courseId,
                                   QWidget* parent)
    : QDialog(parent),
      service_(service),
      examType_(examType),
      examId_(examId),
      courseId_(courseId) {
    setWindowTitle(tr("扫描进度详情"));
    setObjectName(QStringLiteral("frmScanProgressInfo"));

    lblHeader_ = new QLabel(ScanProgressHeader(examName, courseName));
    lblHeader_->setStyleSheet(
        QStringLiteral("font-size: 12pt; font-weight: 600; color: #1f3a5f; padding: 4px 0;"));
    lblHeader_->setWordWrap(true);

    auto* progress = NewReadOnlyTable(ProgressColumnTitles(), QStringLiteral("扫描进度"));
    // The delegate is parented to the table so it goes with it; its column gets a fixed 170-pixel
    // width while the other columns keep stretching.
    progress->setItemDelegateForColumn(kProportionColumn, new TProportionDelegate(progress));
    progress->horizontalHeader()->setSectionResizeMode(kProportionColumn, QHeaderView::Fixed);
    progress->setColumnWidth(kProportionColumn, 170);
    grdProgress_ = progress;

    grpMissing_ = new QGroupBox(tr(kMissingStudentsTitle));
    grdMissing_ =
        NewReadOnlyTable(MissingStudentColumnTitles(), QString::fromUtf8(kMissingStudentsTitle));
    // The first column holds the running number, so it is sized to its contents rather than
    // stretched.
    grdMissing_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    btnQuery_ = new QPushButton(tr("查询..."));

    auto* queryRow = new QHBoxLayout;
    queryRow->addStretch();
    queryRow->addWidget(btnQuery_);
    auto* missing = new QVBoxLayout(grpMissing_);
    missing->addLayout(queryRow);
    missing->addWidget(grdMissing_);

    lblWaiting_ = new QLabel(tr("正在查询，请稍候……"));
    lblWaiting_->setAccessibleName(QStringLiteral("等待"));
    lblWaiting_->setStyleSheet(QStringLiteral("color: #1040c0;"));
    lblWaiting_->hide();
    btnClose_ = new QPushButton(tr("关闭"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblWaiting_);
    bottom->addStretch();
    bottom->addWidget(btnClose_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblHeader_);
    // Stretch factors 3 and 4 share spare height between the progress table and the missing group
    // in that ratio.
    layout->addWidget(grdProgress_, 3);
    layout->addWidget(grpMissing_, 4);
    layout->addLayout(bottom);
    resize(820, 640);

    connect(btnQuery_, &QPushButton::clicked, this, &TfrmScanProgress::btnQueryClick);
    // Close rejects, so exec in ShowScanProgress returns once the window closes.
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
}

// The request check runs before any widget is made, so an incomplete request opens nothing;
// otherwise the window lives on the stack for the modal exec, goes when exec returns, and the
// answer is true however it was closed.
bool TfrmScanProgress::ShowScanProgress(TWebServiceClass* service, const QString& examType,
                                        const QString& examId, const QString& examName,
                                        const QString& courseName, const QString& courseId,
                                        QWidget* parent) {
    if (!ScanProgressRequestComplete(examId, examName, courseName, courseId)) {
        return false;
    }
    TfrmScanProgress window(service, examType, examId, examName, courseName, courseId, parent);
    window.exec();
    return true;
}

void TfrmScanProgress::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // shown_ keeps the load to the first show, and spontaneous show events, which come from the
    // window system rather than the application, start nothing.
    if (!shown_ && !event->spontaneous()) {
        shown_ = true;
        // The window is drawn before the first call goes out.
        QTimer::singleShot(100, this, &TfrmScanProgress::loadProgress);
    }
}

void TfrmScanProgress::loadProgress() {
    auto* table = static_cast<TEmptyTextTable*>(grdProgress_);
    // Rows and empty text are cleared first so no message is drawn over the grid while the answers
    // are awaited.
    table->setRowCount(0);
    table->SetEmptyText(QString());
    using TAnswers = std::pair<std::optional<ReturnScanInfo>, std::optional<ReturnScanInfo>>;
    // Runs once both answers are in, or at once with neither when there is no service; endWait
    // ignores a zero count, so that second case, where no wait began, leaves pending_ at zero. The
    // no-data text is set only after all rows are added.
    const auto fill = [this, table](const TAnswers& answers) {
        endWait();
        const QList<TProgressRow> rows = ProgressRows(answers.first, answers.second);
        for (const TProgressRow& row : rows) {
            AppendRow(table, ProgressCells(row), true);
            // The total row's name cell goes red and bold; ProgressRows adds at most one such row,
            // at the end.
            if (row.total) {
                QTableWidgetItem* name = table->item(table->rowCount() - 1, 0);
                name->setForeground(QColor(Qt::red));
                QFont bold = name->font();
                bold.setBold(true);
                name->setFont(bold);
            }
        }
        table->SetEmptyText(tr("无数据"));
        emit progressLoaded();
    };
    if (service_ == nullptr) {
        fill({});
        return;
    }
    beginWait();
    // The background lambda takes copies of the ids and the service pointer rather than this; fill
    // gets the pair back on the window's side.
    RunAsync(
        this,
        [service = service_, type = examType_, examId = examId_, courseId = courseId_] {
            // One after the other: the total row follows the class rows.
            TAnswers answers;
            // An empty optional from either call leaves only its own part out of the table.
            answers.first = service->findScanInfo(type, examId, courseId);
            answers.second = service->findScanInfoTotal(type, examId, courseId);
            return answers;
        },
        fill);
}

void TfrmScanProgress::btnQueryClick() {
    if (!btnQuery_->isEnabled()) {
        return;  // a query is under way
    }
    // The old list and the count-free title go before the new query, so a refused answer leaves
    // the list empty under the bare title.
    grdMissing_->setRowCount(0);
    grpMissing_->setTitle(tr(kMissingStudentsTitle));
    // Re-enables the button and ends the wait before building rows; with a refused or absent
    // answer no rows are added, yet missingStudentsLoaded is emitted either way.
    const auto fill = [this](const std::optional<ReturnStudentInfo>& answer) {
        endWait();
        btnQuery_->setEnabled(true);
        const auto rows = MissingStudentRows(answer);
        if (rows) {
            for (const TMissingStudentRow& row : *rows) {
                AppendRow(grdMissing_, MissingStudentCells(row), false);
            }
            // The caption counts the rows added, so 12 students put 12 in the group title.
            grpMissing_->setTitle(MissingStudentsCaption(int(rows->size())));
        }
        emit missingStudentsLoaded();
    };
    if (service_ == nullptr) {
        fill(std::nullopt);
        return;
    }
    // Disabled until fill runs, so at most one missing-student query is out at a time; the
    // progress load may run beside it, which is why waits are counted.
    btnQuery_->setEnabled(false);
    beginWait();
    RunAsync(
        this,
        [service = service_, type = examType_, examId = examId_, courseId = courseId_] {
            return service->findMissExamInfo(type, examId, courseId);
        },
        fill);
}

// Only the step from zero to one shows the label and busy cursor: with the progress load and a
// query both running pending_ is 2, and the label stays until the second endWait.
void TfrmScanProgress::beginWait() {
    if (pending_++ == 0) {
        lblWaiting_->show();
        setCursor(Qt::BusyCursor);
    }
}

void TfrmScanProgress::endWait() {
    // The pending_ > 0 test keeps the count from going below zero when fill runs without a
    // matching beginWait.
    if (pending_ > 0 && --pending_ == 0) {
        lblWaiting_->hide();
        unsetCursor();
    }
}

}  // namespace tallisk::ui
