// The ".bak" copies an update leaves behind are kept until the new version
// has started, so that an administrator can still go back to the old files.
// The update records them (sub-folders included) in a file of the
// installation folder; the next start removes exactly those.
#pragma once

#include <QString>
#include <QStringList>

namespace tallisk {

// The record: one ".bak" path a line, relative to the installation folder.
inline constexpr const char* kUpdateBackupsRecord = "UpdateBackups.txt";

// Adds the ".bak" copies to the record of `folder` (with a trailing "/").
bool RecordUpdateBackups(const QString& folder, const QStringList& backups);

// Deletes the recorded ".bak" copies that still lie inside `folder`, then
// the record. Lines that do not name a ".bak" inside the folder are ignored.
// Returns how many copies were deleted.
int RemoveRecordedUpdateBackups(const QString& folder);

}  // namespace tallisk
