#include "scan/folder_feed.h"

#include "foundation/common.h"
#include "foundation/log.h"
#include "scan/scan_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace tallisk {

namespace {

// Copies a page into the batch folder under its own name; the copy's path,
// or an empty text when the copy failed (logged).
QString CopyPage(const QString& source, const QString& batchFolder) {
    const QString target = batchFolder + u'/' + QFileInfo(source).fileName();
    QFile::remove(target);
    if (!QFile::copy(source, target)) {
        WriteLog(QStringLiteral("TfrmMain.ScanFromFolder"),
                 QStringLiteral("cannot copy ") + source + QStringLiteral(" to ") + target,
                 LogError);
        return QString();
    }
    return target;
}

}  // namespace

QList<TFolderSheet> FolderSheets(const QString& folder) {
    QStringList files;
    FindFiles(folder, QStringLiteral(".jpg"), files);
    files.sort();
    const QSet<QString> listed(files.cbegin(), files.cend());

    QList<TFolderSheet> sheets;
    for (const QString& file : files) {
        const QFileInfo info(file);
        const QString stem = info.completeBaseName();
        if (!IsOddPageNumber(stem)) {
            continue;
        }
        const qlonglong number = stem.mid(26).toLongLong();
        const QString partner =
            info.dir().filePath(stem.left(26) + QString::number(number + 1) + u'.' + info.suffix());
        sheets.append(TFolderSheet{file, listed.contains(partner) ? partner : QString()});
    }
    return sheets;
}

int ScanFromFolder(const QString& folder, TScanSession& session,
                   const std::function<bool()>& afterSheet) {
    int pages = 0;
    // Every sheet takes two page numbers, also one without its back: the
    // next front must stay odd, or it would be paired with the lone one.
    int sheetPages = 0;
    for (const TFolderSheet& sheet : FolderSheets(folder)) {
        const QString front = CopyPage(sheet.front, session.BatchFolder());
        if (front.isEmpty()) {
            continue;
        }
        const int frontPage = sheetPages + 1;
        sheetPages += 2;
        session.PageArrived(frontPage, front);

        if (!sheet.back.isEmpty()) {
            const QString back = CopyPage(sheet.back, session.BatchFolder());
            if (!back.isEmpty()) {
                session.PageArrived(frontPage + 1, back);
            }
            pages += 2;
            if (afterSheet && !afterSheet()) {
                break;
            }
        } else {
            pages += 1;
        }
    }
    return pages;
}

}  // namespace tallisk
