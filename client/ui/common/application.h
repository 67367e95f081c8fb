// The application object: an error that no window handled is logged, and
// shown to the operator when its text is one of the system's own messages
// (anything beyond ASCII); plain technical texts are only logged.
#pragma once

#include <QApplication>

namespace tallisk::ui {

class TApplication : public QApplication {
  public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // What the handler does with an error's text; true when it is shown.
    static bool HandleError(const QString& message);
};

}  // namespace tallisk::ui
