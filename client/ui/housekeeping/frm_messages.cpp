#include "housekeeping/frm_messages.h"

#include "main/message_list.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tallisk::ui {

namespace {

const QColor kSelectedBackground(0x87, 0xce, 0xeb);  // sky blue

// A selected row keeps its own text colour (red stays red on sky blue).
class TKeepColourDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant colour = index.data(Qt::ForegroundRole);
        if (colour.isValid()) {
            option->palette.setBrush(QPalette::HighlightedText, colour.value<QBrush>());
        }
    }
};

}  // namespace

int TfrmMessages::openCount_ = 0;

TfrmMessages::TfrmMessages(QWidget* parent) : QDialog(parent) {
    ++openCount_;
    setWindowTitle(tr("消息"));
    setObjectName(QStringLiteral("frmTips"));

    grdMessages_ = new QTableWidget(0, 3);
    grdMessages_->setHorizontalHeaderLabels({tr("级别"), tr("主题"), tr("时间")});
    grdMessages_->setAccessibleName(QStringLiteral("消息列表"));
    grdMessages_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdMessages_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdMessages_->setSelectionMode(QAbstractItemView::SingleSelection);
    grdMessages_->setWordWrap(false);
    grdMessages_->verticalHeader()->hide();
    QHeaderView* header = grdMessages_->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    grdMessages_->setColumnWidth(0, 56);
    grdMessages_->setItemDelegate(new TKeepColourDelegate(grdMessages_));
    QPalette palette = grdMessages_->palette();
    palette.setColor(QPalette::Highlight, kSelectedBackground);
    palette.setColor(QPalette::HighlightedText, QColor(Qt::black));
    grdMessages_->setPalette(palette);

    lblLevel_ = new QLabel(tr("无消息"));
    lblLevel_->setObjectName(QStringLiteral("lblLevel"));
    lblLevel_->setStyleSheet(QStringLiteral("font-weight: 600;"));
    memDetail_ = new QPlainTextEdit;
    memDetail_->setReadOnly(true);
    memDetail_->setAccessibleName(QStringLiteral("详细内容"));

    auto* detail = new QWidget;
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->addWidget(lblLevel_);
    detailLayout->addWidget(memDetail_);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(grdMessages_);
    splitter->addWidget(detail);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setChildrenCollapsible(false);

    btnClose_ = new QPushButton(tr("关闭"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    layout->addLayout(buttons);
    resize(760, 540);

    connect(grdMessages_, &QTableWidget::currentCellChanged, this,
            [this](int row) { showRow(row); });
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmMessages::~TfrmMessages() {
    release();
}

void TfrmMessages::ShowMessages(QWidget* parent) {
    TfrmMessages window(parent);
    window.exec();
}

bool TfrmMessages::IsOpen() {
    return openCount_ > 0;
}

void TfrmMessages::done(int result) {
    release();
    QDialog::done(result);
}

void TfrmMessages::release() {
    if (open_) {
        open_ = false;
        --openCount_;
    }
}

void TfrmMessages::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!loaded_ && !event->spontaneous()) {
        loaded_ = true;
        loadMessages();
    }
}

// The level as the operator reads it; the list keeps the designed word. A
// bare number (the student sync files its line under level "0") is no word
// the operator could read, and is not shown.
QString TfrmMessages::shownLevel(const QString& level) {
    if (level == QString::fromUtf8(kImportantLevel)) {
        return tr(kImportantLevel);
    }
    bool number = false;
    level.trimmed().toInt(&number);
    return number ? QString() : level;
}

void TfrmMessages::loadMessages() {
    rows_ = MessageRowsOf(Messages().Lines());
    grdMessages_->setRowCount(int(rows_.size()));
    for (int row = 0; row < rows_.size(); ++row) {
        const TMessageRow& message = rows_[row];
        const QStringList cells{shownLevel(message.level), message.subject, message.time};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (IsImportant(message)) {
                item->setForeground(QColor(Qt::red));
            }
            grdMessages_->setItem(row, column, item);
        }
    }
    if (!rows_.isEmpty()) {
        grdMessages_->selectRow(0);
    }
}

void TfrmMessages::showRow(int row) {
    if (row < 0 || row >= rows_.size()) {
        return;
    }
    lblLevel_->setText(shownLevel(rows_[row].level));
    memDetail_->setPlainText(rows_[row].detail);
}

}  // namespace tallisk::ui
