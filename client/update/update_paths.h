// Where the files of an update may go: inside the installation folder, also
// after following the links that already exist on the disk.
#pragma once

#include <QString>

namespace tallisk {

// True when `folder` + `relative` (a path cleaned by CleanUpdatePath) stays
// inside `folder` once every existing link along it is followed: a linked
// sub-folder or file that leads out of the folder is refused.
bool StaysInsideFolder(const QString& folder, const QString& relative);

// Size of a regular file (links followed), or -1 when there is none.
qint64 InstalledFileSize(const QString& path);

}  // namespace tallisk
