// The control for one scanner option in the setup dialog: a check box, a
// spin box, a combo box, a line edit or a push button, chosen by the
// option's kind and constraint.
#pragma once

#include "scanner/scanner_control.h"

#include <QVariant>

class QWidget;

namespace tallisk {

class TOptionEditor {
  public:
    // Builds the control (owned by `parent`), set to the option's value,
    // disabled when the option is inactive or read-only, with the option's
    // title as accessible name and its description as tooltip.
    TOptionEditor(const TScannerOption& option, QWidget* parent);

    const TScannerOption& Option() const { return option_; }
    QWidget* Control() const { return control_; }
    // True for a check box and a push button, which carry their caption.
    bool HasOwnCaption() const;

    QVariant Value() const;
    // True when the control's value is not the one the device had.
    bool Changed() const;
    // The control's value is now the device's.
    void Applied() { option_.value = Value(); }

  private:
    TScannerOption option_;
    QWidget* control_ = nullptr;
};

}  // namespace tallisk
