#include "update/update_backups.h"

#include "foundation/log_categories.h"
#include "update/update_list.h"
#include "update/update_paths.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace tallisk {

bool RecordUpdateBackups(const QString& folder, const QStringList& backups) {
    if (backups.isEmpty()) {
        return true;
    }
    QFile record(folder + QLatin1String(kUpdateBackupsRecord));
    if (!record.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qCWarning(lcUpdate) << "cannot write" << record.fileName();
        return false;
    }
    for (const QString& backup : backups) {
        record.write(backup.toUtf8() + '\n');
    }
    return record.flush();
}

int RemoveRecordedUpdateBackups(const QString& folder) {
    QFile record(folder + QLatin1String(kUpdateBackupsRecord));
    if (!record.open(QIODevice::ReadOnly)) {
        return 0;
    }
    int removed = 0;
    for (const QByteArray& line : record.readAll().split('\n')) {
        const QString path = CleanUpdatePath(QString::fromUtf8(line).trimmed());
        if (path.isEmpty() || !path.endsWith(QStringLiteral(".bak"))) {
            continue;
        }
        // The copy's folder must still lie inside; the copy itself may be a
        // link (a replaced link), which is removed, not followed.
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash >= 0 && !StaysInsideFolder(folder, path.left(slash))) {
            continue;
        }
        // Only files and links: an update never leaves a folder as a copy.
        const fs::path copy((folder + path).toStdString());
        std::error_code error;
        if (fs::is_directory(fs::symlink_status(copy, error))) {
            continue;
        }
        if (fs::remove(copy, error)) {
            ++removed;
        }
    }
    record.close();
    record.remove();
    qCInfo(lcUpdate) << "removed" << removed << "backup copies of the last update";
    return removed;
}

}  // namespace tallisk
