// Logging categories per subsystem, beside the daily log: an administrator
// switches on detail with QT_LOGGING_RULES (for example
// "tallisk.pipeline.debug=true") without a rebuild. Debug lines are off by
// default. No password, secret key or signature ever goes into a category.
#pragma once

#include <QLoggingCategory>

namespace tallisk {

Q_DECLARE_LOGGING_CATEGORY(lcScanner)      // "tallisk.scanner"
Q_DECLARE_LOGGING_CATEGORY(lcStore)        // "tallisk.store"
Q_DECLARE_LOGGING_CATEGORY(lcService)      // "tallisk.service"
Q_DECLARE_LOGGING_CATEGORY(lcObjectStore)  // "tallisk.objectstore"
Q_DECLARE_LOGGING_CATEGORY(lcPipeline)     // "tallisk.pipeline"
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)       // "tallisk.update"
Q_DECLARE_LOGGING_CATEGORY(lcUi)           // "tallisk.ui"

}  // namespace tallisk
