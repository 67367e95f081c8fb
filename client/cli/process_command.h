// tallisk-cli process: a scan of a folder of page files, detection and
// upload, without windows.
#pragma once

#include <QStringList>

namespace tallisk::cli {

int runProcess(QStringList args);

}  // namespace tallisk::cli
