#include "common/waiting_panel.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

namespace tallisk::ui {

QPoint WaitingPanelPos(QSize client, QSize panel, int position) {
    constexpr int kMargin = 30;
    if (position < 1 || position > 9) {
        position = 5;
    }
    const int column = (position - 1) % 3;
    const int row = (position - 1) / 3;
    const auto place = [](int index, int clientSize, int panelSize) {
        switch (index) {
            case 0:
                return kMargin;
            case 2:
                return clientSize - panelSize - kMargin;
            default:
                return (clientSize - panelSize) / 2;
        }
    };
    return {place(column, client.width(), panel.width()),
            place(row, client.height(), panel.height())};
}

QPointer<QLabel>& TfrmWaiting::panel() {
    static QPointer<QLabel> instance;
    return instance;
}

void TfrmWaiting::ShowWaiting(QWidget* owner, const QString& text, int position) {
    QPointer<QLabel>& label = panel();
    if (label.isNull()) {
        label = new QLabel(owner);
        label->setObjectName(QStringLiteral("frmWaiting"));
        label->setAccessibleName(QStringLiteral("等待"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setMargin(18);
        label->setAutoFillBackground(true);
        label->setFrameShape(QFrame::Box);
        label->setStyleSheet(QStringLiteral(
            "QLabel#frmWaiting { background: #fff8dc; color: #1f3a5f; border: 1px solid #7a8ca3;"
            " font-size: 11pt; }"));
    } else if (label->parentWidget() != owner) {
        label->setParent(owner);
    }
    label->setText(text.isEmpty()
                       ? QCoreApplication::translate("tallisk::ui::TfrmWaiting", kDefaultText)
                       : text);
    label->setFixedWidth(360);
    label->adjustSize();
    if (owner != nullptr) {
        label->move(WaitingPanelPos(owner->size(), label->size(), position));
    }
    label->show();
    label->raise();
}

void TfrmWaiting::HideWaiting() {
    QPointer<QLabel>& label = panel();
    if (!label.isNull()) {
        label->hide();
        label->deleteLater();
        label = nullptr;
    }
}

bool TfrmWaiting::IsShown() {
    return !panel().isNull();
}

QString TfrmWaiting::Text() {
    return panel().isNull() ? QString() : panel()->text();
}

QLabel* TfrmWaiting::Panel() {
    return panel().data();
}

}  // namespace tallisk::ui
