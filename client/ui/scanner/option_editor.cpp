#include "ui/scanner/option_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <climits>
#include <cmath>

namespace tallisk {

namespace {

QString Suffix(const TScannerOption& option) {
    return option.unit.isEmpty() ? QString() : u' ' + option.unit;
}

// Long entries (some devices describe a choice in a sentence) must not widen
// the dialog beyond the screen.
QComboBox* NewCombo(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(16);
    return combo;
}

QWidget* NumberList(const TScannerOption& option, QWidget* parent) {
    auto* combo = NewCombo(parent);
    for (double value : option.values) {
        const QVariant data = option.kind == TScannerOption::Int ? QVariant(int(std::lround(value)))
                                                                 : QVariant(value);
        combo->addItem(QString::number(value) + Suffix(option), data);
    }
    if (!option.values.contains(option.value.toDouble()) && option.value.isValid()) {
        // A value outside the list still shows as it is.
        combo->addItem(option.value.toString() + Suffix(option), option.value);
    }
    combo->setCurrentIndex(combo->findData(option.value));
    return combo;
}

QWidget* IntBox(const TScannerOption& option, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    if (option.hasRange) {
        box->setRange(int(option.minimum), int(option.maximum));
        box->setSingleStep(option.step > 0 ? int(option.step) : 1);
    } else {
        box->setRange(INT_MIN, INT_MAX);
    }
    box->setSuffix(Suffix(option));
    box->setValue(option.value.toInt());
    return box;
}

QWidget* FixedBox(const TScannerOption& option, QWidget* parent) {
    auto* box = new QDoubleSpinBox(parent);
    box->setDecimals(2);
    if (option.hasRange) {
        box->setRange(option.minimum, option.maximum);
        box->setSingleStep(option.step > 0 ? option.step : 1);
    } else {
        // What SANE's 16.16 fixed point holds.
        box->setRange(-32768, 32767.99);
    }
    box->setSuffix(Suffix(option));
    box->setValue(option.value.toDouble());
    return box;
}

QWidget* StringControl(const TScannerOption& option, QWidget* parent) {
    if (option.choices.isEmpty()) {
        return new QLineEdit(option.value.toString(), parent);
    }
    auto* combo = NewCombo(parent);
    combo->addItems(option.choices);
    if (!option.choices.contains(option.value.toString()) && option.value.isValid()) {
        combo->addItem(option.value.toString());
    }
    combo->setCurrentIndex(combo->findText(option.value.toString()));
    return combo;
}

QWidget* MakeControl(const TScannerOption& option, QWidget* parent) {
    switch (option.kind) {
        case TScannerOption::Bool: {
            auto* box = new QCheckBox(option.title, parent);
            box->setChecked(option.value.toBool());
            return box;
        }
        case TScannerOption::Int:
            return option.values.isEmpty() ? IntBox(option, parent) : NumberList(option, parent);
        case TScannerOption::Fixed:
            return option.values.isEmpty() ? FixedBox(option, parent) : NumberList(option, parent);
        case TScannerOption::Button:
            return new QPushButton(option.title, parent);
        default:
            return StringControl(option, parent);
    }
}

}  // namespace

TOptionEditor::TOptionEditor(const TScannerOption& option, QWidget* parent)
    : option_(option), control_(MakeControl(option, parent)) {
    control_->setObjectName(option.name);
    control_->setAccessibleName(option.title);
    control_->setToolTip(option.description);
    control_->setEnabled(option.active && option.settable);
}

bool TOptionEditor::HasOwnCaption() const {
    return option_.kind == TScannerOption::Bool || option_.kind == TScannerOption::Button;
}

QVariant TOptionEditor::Value() const {
    if (auto* box = qobject_cast<QCheckBox*>(control_)) {
        return box->isChecked();
    }
    if (auto* box = qobject_cast<QSpinBox*>(control_)) {
        return box->value();
    }
    if (auto* box = qobject_cast<QDoubleSpinBox*>(control_)) {
        return box->value();
    }
    if (auto* combo = qobject_cast<QComboBox*>(control_)) {
        const QVariant data = combo->currentData();
        return data.isValid() ? data : QVariant(combo->currentText());
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control_)) {
        return edit->text();
    }
    return QVariant();  // a button has no value
}

bool TOptionEditor::Changed() const {
    if (option_.kind == TScannerOption::Button || !control_->isEnabled()) {
        return false;
    }
    const QVariant value = Value();
    switch (option_.kind) {
        case TScannerOption::Bool:
            return value.toBool() != option_.value.toBool();
        case TScannerOption::Int:
            return value.toInt() != option_.value.toInt();
        case TScannerOption::Fixed:
            // The spin box shows two decimals of the device's value.
            return std::abs(value.toDouble() - option_.value.toDouble()) >= 0.005;
        default:
            return value.toString() != option_.value.toString();
    }
}

}  // namespace tallisk
