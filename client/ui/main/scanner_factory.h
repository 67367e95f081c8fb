// Which scanner the window drives: a folder of pages when SCANNER/ImageFolder
// names one (the demo and tests), else the SANE device of SCANNER/Device.
#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace tallisk {
class TScannerControl;
}

namespace tallisk::ui {

std::unique_ptr<TScannerControl> CreateConfiguredScanner();
std::unique_ptr<TScannerControl> CreateFolderScanner(const QString& folder);

// The device choice: the chosen device opened and remembered in
// SCANNER/Device; null when the operator cancelled.
std::unique_ptr<TScannerControl> SelectScanner(QWidget* parent);

// The device's own settings dialog.
void SetupScanner(TScannerControl& scanner, QWidget* parent);

}  // namespace tallisk::ui
