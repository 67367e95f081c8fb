/*
 * Checks made before a scan starts: whether the free space is enough, the warning that names the
 * drive, and which chooser is missing first.
 */
#include "main/scan_start.h"

#include "scan/scan_session.h"

#include <QCoreApplication>

#include <QDir>
#include <QStorageInfo>

namespace tallisk::ui {

// A negative amount means unknown and passes. Otherwise the amount must be strictly more than
// MinFreeMB, so exactly the minimum is refused.
bool HasRoomToScan(qint64 freeMiB) {
    return freeMiB < 0 || freeMiB > TScanSession::MinFreeMB();  // unknown: let the scan try
}

QString DiskFullWarning(const QString& path) {
    QString drive = QStorageInfo(path).rootPath();
    if (drive.isEmpty()) {
        drive = QDir::rootPath();
    }
    return QCoreApplication::translate("tallisk::ui::TfrmMain",
                                       "【%1 盘】磁盘空间不足，请先清理历史扫描数据后再尝试！")
        .arg(drive);
}

// Choosers are checked in the order exam, course, paper, so with nothing chosen the result is
// Exam.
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
