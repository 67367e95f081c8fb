#include "foundation/log_categories.h"

namespace tallisk {

// Only warnings and above are shown until a rule enables more.
Q_LOGGING_CATEGORY(lcScanner, "tallisk.scanner", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStore, "tallisk.store", QtWarningMsg)
Q_LOGGING_CATEGORY(lcService, "tallisk.service", QtWarningMsg)
Q_LOGGING_CATEGORY(lcObjectStore, "tallisk.objectstore", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPipeline, "tallisk.pipeline", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUpdate, "tallisk.update", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUi, "tallisk.ui", QtWarningMsg)

}  // namespace tallisk
