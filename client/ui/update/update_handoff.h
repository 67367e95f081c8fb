// The update step of the start-up, between the single-instance check and the
// sign-in: the platform's version, the update window, and the restart of the
// program once an update is installed.
#pragma once

#include <QString>

namespace tallisk {
class TWebServiceClass;
}

namespace tallisk::ui {

// True when an update was installed: the caller ends and restarts the
// program. `programPath` is the program's file as it was started (taken
// before anything is replaced). A due update of a program that does not lie
// in its installation folder is only logged: its package updates it.
bool RunUpdateStep(TWebServiceClass& service, const QString& programPath);

// Starts `programPath` again with the restart argument "200", and
// "--home `homeOption`" when one was given; false when it did not start.
bool RestartAfterUpdate(const QString& programPath, const QString& homeOption);

}  // namespace tallisk::ui
