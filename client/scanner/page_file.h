// Page files that are whole before anyone is told of them: the bytes go to
// a temporary file beside the target, which is then renamed over it.
#pragma once

#include <QByteArray>
#include <QString>

namespace tallisk {

// False with `error` set (in words for the operator) when the file cannot be
// written; the target is then left as it was.
bool WritePageFile(const QString& path, const QByteArray& bytes, QString* error);

// Copies `source` to `target` the same way.
bool CopyPageFile(const QString& source, const QString& target, QString* error);

}  // namespace tallisk
