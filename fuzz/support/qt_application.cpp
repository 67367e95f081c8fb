#include "qt_application.h"

#include <QCoreApplication>

namespace fuzz {

void ensureQtApplication() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends, as the application of a program does.
    static const QCoreApplication* application = new QCoreApplication(argc, argv);
    (void)application;
}

}  // namespace fuzz
