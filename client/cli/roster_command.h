// tallisk-cli roster import FILE: the local roster replaced by a school's
// roster spreadsheet (.xls, .et, .xlsx or .csv).
#pragma once

#include <QStringList>

namespace tallisk::cli {

int runRoster(const QStringList& args);

}  // namespace tallisk::cli
