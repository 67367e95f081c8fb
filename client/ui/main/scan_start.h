// The checks before a scan starts that need no window: free space on the
// image folder's file system and the texts of the refusals.
#pragma once

#include "scan/history_cleanup.h"

#include <QString>

#include <functional>

namespace tallisk::ui {

// Free space in MiB of the file system that holds `path` (-1 when unknown);
// ImageDiskFreeMiB by default.
using TFreeSpaceProbe = TFreeSpaceMiBProbe;

// A scan needs more free MiB than the scan session keeps (SYSTEM/MinFreeMB);
// an unknown amount does not stop it.
bool HasRoomToScan(qint64 freeMiB);

// The file system's mount point stands for the drive of the warning.
QString DiskFullWarning(const QString& path);

// The choosers a scan of a type other than "单元考试" needs, the first
// missing one named.
enum class TMissingChoice { None, Exam, Course, Paper };
TMissingChoice FirstMissingChoice(bool examChosen, bool courseChosen, bool paperChosen);

}  // namespace tallisk::ui
