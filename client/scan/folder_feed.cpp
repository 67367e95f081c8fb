#include "scan/folder_feed.h"

#include "foundation/common.h"
#include "foundation/log.h"
#include "scan/scan_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace tallisk {

namespace {

const QString kFeedSourceName = QStringLiteral(".feed-source");

// Copies a page into the batch folder under its own name; the copy's path,
// or an empty text with `error` set when the copy failed (a copy cut short
// leaves nothing under the name).
QString CopyPage(const QString& source, const QString& batchFolder, QString& error) {
    const QString target = batchFolder + u'/' + QFileInfo(source).fileName();
    QFile::remove(target);
    QFile file(source);
    if (!file.copy(target)) {
        error = QStringLiteral("页面 %1 无法复制到 %2（%3），扫描已停止")
                    .arg(source, batchFolder, file.errorString());
        QFile::remove(target);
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
                   const std::function<bool()>& afterSheet, const QSet<QString>& storedFronts) {
    int pages = 0;
    // Every sheet takes two page numbers, also one without its back: the
    // next front must stay odd, or it would be paired with the lone one.
    int sheetPages = 0;
    for (const TFolderSheet& sheet : FolderSheets(folder)) {
        if (storedFronts.contains(QFileInfo(sheet.front).fileName())) {
            continue;
        }
        if (!session.CanTakeSheet()) {
            break;
        }
        QString error;
        const QString front = CopyPage(sheet.front, session.BatchFolder(), error);
        if (front.isEmpty()) {
            session.Stop(error);
            break;
        }
        const int frontPage = sheetPages + 1;
        sheetPages += 2;
        session.PageArrived(frontPage, front);

        if (!sheet.back.isEmpty()) {
            const QString back = CopyPage(sheet.back, session.BatchFolder(), error);
            if (back.isEmpty()) {
                QFile::remove(front);
                session.Stop(error);
                break;
            }
            session.PageArrived(frontPage + 1, back);
            pages += 2;
            if (!session.StopReason().isEmpty() || session.BatchMissing()) {
                break;
            }
            if (afterSheet && !afterSheet()) {
                break;
            }
        } else {
            pages += 1;
        }
    }
    return pages;
}

void MarkFeedSource(const QString& batchFolder, const QString& folder) {
    QSaveFile file(batchFolder + u'/' + kFeedSourceName);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QFileInfo(folder).canonicalFilePath().toUtf8());
        file.commit();
    }
}

QString FeedSource(const QString& batchFolder) {
    QFile file(batchFolder + u'/' + kFeedSourceName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace tallisk
