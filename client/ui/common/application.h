// The application object: an error that no window handled is logged, and
// shown to the operator when its text is one of the system's own messages
// (anything beyond ASCII); plain technical texts are only logged. The
// windows' language is installed from its start, before any window exists.
#pragma once

#include <QApplication>

namespace tallisk::ui {

class TApplication : public QApplication {
  public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // The language SYSTEM/Language asks for (the desktop's when empty); call
    // it once the settings can be read and before the first window.
    static void ApplyLanguageSetting();

    // What the handler does with an error's text; true when it is shown.
    static bool HandleError(const QString& message);
};

}  // namespace tallisk::ui
