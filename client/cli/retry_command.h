// tallisk-cli retry: the records page's "一键重试" for one batch, without
// windows.
#pragma once

#include <QStringList>

namespace tallisk::cli {

int runRetry(QStringList args);

}  // namespace tallisk::cli
