// The open scanner's own settings, built from its options: one group box per
// group the device names, one control per option. A device's dropout colour
// has its own chooser at the top ("滤除颜色", hidden for a device without
// one), which sets the dropout of both sides where a device has one per
// side. OK applies the changed values; a value the device refuses is shown
// and the dialog stays open. Runs only while no batch scans.
#pragma once

#include "ui/scanner/option_editor.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;

namespace tallisk {

class TfrmScannerSetup : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmScannerSetup(TScannerControl& scanner, QWidget* parent = nullptr);

    // The device's refusal of the last OK or button; empty when none.
    QString ErrorText() const;

  public slots:
    void accept() override;

  private:
    void Build();
    QWidget* BuildDropout();
    QString DropoutText(const QString& value) const;
    void Press(const TOptionEditor& button);
    void ShowError(const QString& text);

    TScannerControl& scanner_;
    std::vector<TOptionEditor> editors_;
    QLabel* error_ = nullptr;
    QComboBox* dropout_ = nullptr;
    QString dropoutValue_;  // the device's when the dialog opened or last applied
};

}  // namespace tallisk
