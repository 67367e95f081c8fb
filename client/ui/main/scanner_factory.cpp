/*
 * Builds the TScannerControl that the window drives from the SCANNER settings and opens the
 * device-choice and device-setup dialogs.
 */
#include "main/scanner_factory.h"

#include "foundation/log.h"
#include "foundation/settings.h"
#include "scanner/folder_scanner.h"
#include "scanner/sane_scanner.h"
#include "scanner/scanner_setup_dialog.h"
#include "scanner/select_scanner_dialog.h"

namespace tallisk::ui {

namespace {

const QString kScanner = QStringLiteral("SCANNER");

}  // namespace

std::unique_ptr<TScannerControl> CreateFolderScanner(const QString& folder) {
    return std::make_unique<TFolderScanner>(folder);
}

// A non-blank ImageFolder always wins over Device. Otherwise a SANE scanner is returned even when
// Device is blank or fails to open; a failure is only logged, and the caller gets an unopened
// scanner.
std::unique_ptr<TScannerControl> CreateConfiguredScanner() {
    const QString folder = ReadString(kScanner, QStringLiteral("ImageFolder"), QString()).trimmed();
    if (!folder.isEmpty()) {
        return CreateFolderScanner(folder);
    }
    auto scanner = std::make_unique<TSaneScanner>();
    const QString device = ReadString(kScanner, QStringLiteral("Device"), QString()).trimmed();
    QString error;
    if (!device.isEmpty() && !scanner->Open(device, &error)) {
        WriteLog(QStringLiteral("TfrmMain.CreateScanObj"), device + QStringLiteral(": ") + error,
                 LogError);
    }
    return scanner;
}

std::unique_ptr<TScannerControl> SelectScanner(QWidget* parent) {
    TfrmSelectScanner dialog(ReadString(kScanner, QStringLiteral("Device"), QString()), parent);
    // Cancelling and an empty selection both return null and leave the setting untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.SelectedDevice().isEmpty()) {
        return nullptr;
    }
    const QString chosen = dialog.SelectedDevice();
    auto scanner = std::make_unique<TSaneScanner>();
    QString error;
    if (!scanner->Open(chosen, &error)) {
        WriteLog(QStringLiteral("TfrmMain.btnSelectScannerClick"),
                 chosen + QStringLiteral(": ") + error, LogError);
        return nullptr;
    }
    // The device is remembered only after it has opened, so a choice that fails never replaces the
    // saved one.
    WriteString(kScanner, QStringLiteral("Device"), chosen);
    return scanner;
}

void SetupScanner(TScannerControl& scanner, QWidget* parent) {
    TfrmScannerSetup dialog(scanner, parent);
    // The dialog is modal, and its result is not used.
    dialog.exec();
}

}  // namespace tallisk::ui
