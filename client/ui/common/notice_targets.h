// Windows other than the main window that wait for a worker's completion
// notice (a renumbering sent through the upload thread). The main window,
// which hosts the workers, hands every notice here first. A handle is never
// reused, so a notice for a window that has closed is dropped, not
// delivered to a newer window that happens to live at the same address.
#pragma once

#include "pipeline/task_records.h"

#include <functional>

class QObject;

namespace tallisk::ui {

using TNoticeHandler = std::function<void(int message, const TScanPaper& paper)>;

// Registers `handler` for as long as `window` lives; the handle to put in a
// task's Handle.
TWindowHandle RegisterNoticeTarget(QObject* window, TNoticeHandler handler);

// Calls the handler registered under the paper's Handle; false when the
// handle is not one of these targets (it may be the main window's own).
bool DeliverNotice(int message, const TScanPaper& paper);

// True when the handle was given out here (its window may be gone).
bool IsNoticeTargetHandle(TWindowHandle handle);

}  // namespace tallisk::ui
