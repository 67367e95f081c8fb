#include "ui/scanner/scanner_setup_dialog.h"

#include "scanner/dropout_colour.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tallisk {

TfrmScannerSetup::TfrmScannerSetup(TScannerControl& scanner, QWidget* parent)
    : QDialog(parent), scanner_(scanner) {
    setWindowTitle(tr("扫描仪设置 - ") + scanner.ScannerName());
    Build();
}

void TfrmScannerSetup::Build() {
    auto* page = new QWidget;
    auto* groups = new QVBoxLayout(page);
    QFormLayout* form = nullptr;
    const auto newGroup = [&](const QString& title) {
        auto* box = new QGroupBox(title, page);
        box->setAccessibleName(title);
        form = new QFormLayout(box);
        groups->addWidget(box);
    };

    const QList<TScannerOption> options = scanner_.Options();
    editors_.reserve(std::size_t(options.size()));
    for (const TScannerOption& option : options) {
        if (option.kind == TScannerOption::Group) {
            newGroup(option.title);
            continue;
        }
        if (IsDropoutOption(option)) {
            continue;  // the chooser at the top sets it
        }
        if (!form) {
            newGroup(tr("常规"));  // options the device puts in no group
        }
        const TOptionEditor& editor = editors_.emplace_back(option, page);
        if (editor.HasOwnCaption()) {
            form->addRow(editor.Control());
        } else {
            auto* label = new QLabel(option.title + u'：', page);
            label->setBuddy(editor.Control());
            label->setToolTip(option.description);
            label->setEnabled(editor.Control()->isEnabled());
            form->addRow(label, editor.Control());
        }
        if (option.kind == TScannerOption::Button) {
            const std::size_t index = editors_.size() - 1;
            connect(qobject_cast<QPushButton*>(editor.Control()), &QPushButton::clicked, this,
                    [this, index] { Press(editors_[index]); });
        }
    }
    if (editors_.empty() && !scanner_.HasDropout()) {
        groups->addWidget(new QLabel(tr("此扫描仪没有可设置的项目。"), page));
    }
    groups->addStretch();

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);

    error_ = new QLabel(this);
    error_->setAccessibleName(QStringLiteral("错误"));
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: #c00000"));
    error_->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmScannerSetup::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmScannerSetup::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildDropout());
    layout->addWidget(scroll, 1);
    layout->addWidget(error_);
    layout->addWidget(buttons);
    resize(520, 640);
}

QWidget* TfrmScannerSetup::BuildDropout() {
    auto* row = new QWidget(this);
    auto* form = new QFormLayout(row);
    form->setContentsMargins(0, 0, 0, 0);
    dropout_ = new QComboBox(row);
    dropout_->setAccessibleName(QStringLiteral("滤除颜色"));
    dropout_->setToolTip(tr("答题卡的印刷颜色：扫描仪滤除这种颜色，图像中只留下填涂"));
    auto* label = new QLabel(tr("滤除颜色："), row);
    label->setBuddy(dropout_);
    form->addRow(label, dropout_);

    bool settable = false;
    for (const TScannerOption& option : scanner_.Options()) {
        settable |= IsDropoutOption(option) && option.active && option.settable;
    }
    dropoutValue_ = scanner_.Dropout();
    QStringList values = scanner_.DropoutChoices();
    if (!values.isEmpty() && !dropoutValue_.isEmpty() && !values.contains(dropoutValue_)) {
        values.append(dropoutValue_);  // a value outside the list still shows as it is
    }
    for (const QString& value : values) {
        dropout_->addItem(DropoutText(value), value);
    }
    dropout_->setCurrentIndex(dropout_->findData(dropoutValue_));
    dropout_->setEnabled(settable);
    label->setEnabled(settable);
    row->setVisible(!values.isEmpty());
    return row;
}

QString TfrmScannerSetup::DropoutText(const QString& value) const {
    switch (ClassifyDropoutValue(value)) {
        case TDropoutValue::Off:
            return tr("不滤除");
        case TDropoutValue::DeviceDefault:
            return tr("扫描仪默认");
        case TDropoutValue::Red:
            return tr("红色");
        case TDropoutValue::Green:
            return tr("绿色");
        case TDropoutValue::Blue:
            return tr("蓝色");
        case TDropoutValue::White:
            return tr("白色");
        case TDropoutValue::Other:
            break;
    }
    return value;
}

QString TfrmScannerSetup::ErrorText() const {
    return error_->text();
}

void TfrmScannerSetup::accept() {
    ShowError(QString());
    // In the device's order: a mode before the resolutions it allows.
    for (TOptionEditor& editor : editors_) {
        if (!editor.Changed()) {
            continue;
        }
        QString error;
        if (!scanner_.SetOption(editor.Option().name, editor.Value(), &error)) {
            ShowError(error);
            editor.Control()->setFocus();
            return;
        }
        editor.Applied();
    }
    // After the mode, which may decide whether the device drops a colour.
    const QString dropout = dropout_->currentData().toString();
    if (dropout_->isEnabled() && dropout != dropoutValue_) {
        QString error;
        if (!scanner_.SetDropout(dropout, &error)) {
            ShowError(error);
            dropout_->setFocus();
            return;
        }
        dropoutValue_ = dropout;
    }
    QDialog::accept();
}

void TfrmScannerSetup::Press(const TOptionEditor& button) {
    QString error;
    ShowError(scanner_.SetOption(button.Option().name, QVariant(), &error) ? QString() : error);
}

void TfrmScannerSetup::ShowError(const QString& text) {
    error_->setText(text);
    error_->setVisible(!text.isEmpty());
}

}  // namespace tallisk
