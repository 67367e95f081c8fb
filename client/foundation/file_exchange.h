// Two files change places by name: the front and back pages of a sheet fed
// back side first, swapped by detection or by the operator.
#pragma once

#include <QString>

#include <functional>

namespace tallisk {

// Exchanges the contents of two files by name, atomically where the file
// system can (renameat2 with RENAME_EXCHANGE), so a crash cannot leave one
// page under both names or a page missing; otherwise through a unique
// temporary name, undoing the earlier steps when a later one fails. `fault`
// lets a test fail the step after the first rename. False with `error` set
// (when given) when the files are as they were.
bool ExchangeFiles(const QString& a, const QString& b, QString* error,
                   const std::function<bool()>& fault = {});

}  // namespace tallisk
