// SANE's `test` backend for the scanner tests: a config folder whose dll.conf
// lists only `test`, named by SANE_CONFIG_DIR before SANE starts, and the
// waiting on a batch.
#pragma once

#include "scanner/scanner_control.h"

#include <QList>
#include <QPair>
#include <QString>

namespace tallisk::testing {

// Points SANE at the test backend; call before the first SANE call of the
// process (later calls do nothing).
void UseSaneTestBackend();

// What one batch announced.
struct TBatchRecord {
    QList<QPair<int, QString>> pages;
    bool finished = false;
    bool cancelled = false;
    QString problem;
};

// Records the scanner's signals until BatchFinished, running the event
// loop; `onPage` runs on each page (the place to cancel). Gives up after
// `timeoutMs` with `finished` false.
TBatchRecord WaitForBatch(TScannerControl& scanner,
                          const std::function<void(int pageNumber)>& onPage = {},
                          int timeoutMs = 60000);

}  // namespace tallisk::testing
