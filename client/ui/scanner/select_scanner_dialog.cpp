#include "ui/scanner/select_scanner_dialog.h"

#include "scanner/sane_scanner.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tallisk {

TfrmSelectScanner::TfrmSelectScanner(const QString& current, QWidget* parent, DeviceSource devices)
    : QDialog(parent),
      devices_(devices ? std::move(devices) : DeviceSource(&TSaneScanner::Devices)),
      wanted_(current) {
    setWindowTitle(tr("选择扫描仪"));

    list_ = new QTreeWidget(this);
    list_->setAccessibleName(QStringLiteral("扫描仪列表"));
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({tr("厂商"), tr("型号"), tr("设备名")});
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    status_ = new QLabel(this);
    status_->setAccessibleName(QStringLiteral("状态"));
    status_->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    QPushButton* refresh = buttons->addButton(tr("刷新"), QDialogButtonBox::ActionRole);
    connect(refresh, &QPushButton::clicked, this, &TfrmSelectScanner::Refresh);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemSelectionChanged, this,
            [this] { ok_->setEnabled(!SelectedDevice().isEmpty()); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addWidget(status_);
    layout->addWidget(buttons);
    resize(560, 320);
    Refresh();
}

QString TfrmSelectScanner::SelectedDevice() const {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? QString() : selected.front()->text(2);
}

void TfrmSelectScanner::Refresh() {
    if (!SelectedDevice().isEmpty()) {
        wanted_ = SelectedDevice();
    }
    // Looking for network devices can take seconds.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QList<TSaneDevice> devices = devices_();
    QGuiApplication::restoreOverrideCursor();

    list_->clear();
    for (const TSaneDevice& device : devices) {
        auto* item = new QTreeWidgetItem(list_, {device.vendor, device.model, device.name});
        item->setToolTip(2, device.type);
        if (device.name == wanted_) {
            list_->setCurrentItem(item);
        }
    }
    if (!list_->currentItem() && list_->topLevelItemCount() > 0) {
        list_->setCurrentItem(list_->topLevelItem(0));
    }
    status_->setText(devices.isEmpty() ? tr("未找到扫描仪。请检查扫描仪是否已接通电源并连接到本机，"
                                            "然后点“刷新”。")
                                       : tr("找到 %1 台扫描仪。").arg(devices.size()));
    ok_->setEnabled(!SelectedDevice().isEmpty());
}

}  // namespace tallisk
