// The open scanner's own settings, built from its options: one group box per
// group the device names, one control per option. OK applies the changed
// values; a value the device refuses is shown and the dialog stays open.
// Runs only while no batch scans.
#pragma once

#include "ui/scanner/option_editor.h"

#include <QDialog>

#include <vector>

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
    void Press(const TOptionEditor& button);
    void ShowError(const QString& text);

    TScannerControl& scanner_;
    std::vector<TOptionEditor> editors_;
    QLabel* error_ = nullptr;
};

}  // namespace tallisk
