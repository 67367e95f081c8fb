#include "main/scan_start.h"

#include <QDir>
#include <QStorageInfo>

#include <filesystem>
#include <system_error>

namespace tallisk::ui {

qint64 DiskFreeSpaceMiB(const QString& path) {
    // The image folder may not exist yet: ask about its nearest existing
    // parent, which is on the same file system.
    std::filesystem::path probe = std::filesystem::path(path.toStdString());
    std::error_code error;
    while (!probe.empty() && !std::filesystem::exists(probe, error)) {
        probe = probe.parent_path();
    }
    const std::filesystem::space_info space = std::filesystem::space(probe, error);
    if (error) {
        return -1;
    }
    return qint64(space.available / (1024 * 1024));
}

QString DiskFullWarning(const QString& path) {
    QString drive = QStorageInfo(path).rootPath();
    if (drive.isEmpty()) {
        drive = QDir::rootPath();
    }
    return QStringLiteral("【%1 盘】磁盘空间不足，请先清理历史扫描数据后再尝试！").arg(drive);
}

TMissingChoice FirstMissingChoice(bool examChosen, bool courseChosen, bool paperChosen) {
    if (!examChosen) {
        return TMissingChoice::Exam;
    }
    if (!courseChosen) {
        return TMissingChoice::Course;
    }
    if (!paperChosen) {
        return TMissingChoice::Paper;
    }
    return TMissingChoice::None;
}

}  // namespace tallisk::ui
