// The operator's choice of a SANE device: vendor, model and device name of
// every device found, a refresh, and a clear word when none is found.
#pragma once

#include "scanner/sane_library.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tallisk {

class TfrmSelectScanner : public QDialog {
    Q_OBJECT
  public:
    using DeviceSource = std::function<QList<TSaneDevice>()>;

    // `current` is selected when found. `devices` lists the devices
    // (TSaneScanner::Devices unless a test stands in).
    explicit TfrmSelectScanner(const QString& current = QString(), QWidget* parent = nullptr,
                               DeviceSource devices = {});

    // The chosen device's SANE name; empty when none is chosen.
    QString SelectedDevice() const;

  public slots:
    void Refresh();

  private:
    DeviceSource devices_;
    QString wanted_;
    QTreeWidget* list_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace tallisk
