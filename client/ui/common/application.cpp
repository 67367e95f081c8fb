/*
 * Delivers events through QApplication and catches any exception a handler lets out: it is logged
 * and shown in a critical box when its text goes beyond ASCII. The language comes from the desktop
 * at construction, then from the setting once it can be read.
 */
#include "common/application.h"

#include "common/ui_language.h"

#include "foundation/log.h"

#include <QMessageBox>

#include <exception>

namespace tallisk::ui {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The settings are not known yet: the desktop's languages decide until
    // ApplyLanguageSetting().
    InstallLanguage(QString());
}

void TApplication::ApplyLanguageSetting() {
    InstallLanguage(LanguageSetting());
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        HandleError(QString::fromUtf8(error.what()));
    } catch (...) {
        HandleError(QStringLiteral("unknown error"));
    }
    // An event whose handler threw counts as not handled.
    return false;
}

bool TApplication::HandleError(const QString& message) {
    WriteLog(QStringLiteral("TfrmMain.ApplicationEvents1Exception"), message, LogError);
    // One code point above 127 anywhere makes the text the operator's; a pure ASCII text is only
    // logged.
    const bool ownMessage =
        std::any_of(message.begin(), message.end(), [](QChar c) { return c.unicode() > 127; });
    if (ownMessage) {
        QMessageBox::critical(
            nullptr, QCoreApplication::translate("tallisk::ui::TApplication", "错误"), message);
    }
    return ownMessage;
}

}  // namespace tallisk::ui
