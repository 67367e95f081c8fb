// A stored paper state as the operator reads it. The store and the platform
// keep the designed texts ("101-等待识别"); only the display translates the
// words after the code, and keeps what follows them (the doubtful items in
// brackets, an engine's or the platform's own message) as it is.
#pragma once

#include <QString>

namespace tallisk::ui {

QString DisplayedState(const QString& stored);

}  // namespace tallisk::ui
