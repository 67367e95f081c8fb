#include "scanner/folder_scanner.h"

#include "foundation/log_categories.h"
#include "scan/folder_feed.h"
#include "scanner/page_file.h"
#include "scanner/scanner_file_names.h"

#include <QDir>
#include <QFileInfo>

namespace tallisk {

namespace {

// Copies one page and announces it; false with the outcome set when the
// batch has to end.
bool FeedPage(TBatchRun& run, const QString& source, const QString& directory, int pageNumber,
              TBatchOutcome& outcome) {
    if (run.CancelRequested()) {
        outcome.cancelled = true;
        return false;
    }
    const QString target = directory + u'/' + QFileInfo(source).fileName();
    if (!CopyPageFile(source, target, &outcome.problem)) {
        qCDebug(lcScanner) << "page" << pageNumber << "not copied:" << outcome.problem;
        return false;
    }
    qCDebug(lcScanner) << "page" << pageNumber << "fed:" << target;
    run.PageWritten(pageNumber, target);
    return true;
}

TBatchOutcome FeedFolder(TBatchRun& run, const QString& folder, const QString& directory) {
    TBatchOutcome outcome;
    // Every sheet takes two page numbers, also one without its back: the
    // next front must stay odd, or it would be paired with the lone one.
    int pages = 0;
    const QList<TFolderSheet> sheets = FolderSheets(folder);
    qCDebug(lcScanner) << "feeding" << sheets.size() << "sheets from" << folder;
    for (const TFolderSheet& sheet : sheets) {
        if (!FeedPage(run, sheet.front, directory, pages + 1, outcome)) {
            return outcome;
        }
        if (!sheet.back.isEmpty() && !FeedPage(run, sheet.back, directory, pages + 2, outcome)) {
            return outcome;
        }
        pages += 2;
    }
    return outcome;
}

}  // namespace

TFolderScanner::TFolderScanner(const QString& folder, QObject* parent)
    : TScannerControl(parent), folder_(folder), batch_(this) {
    connect(&batch_, &TBatchThread::PageScanned, this, &TFolderScanner::PageScanned);
    connect(&batch_, &TBatchThread::Finished, this, &TFolderScanner::BatchFinished);
}

TFolderScanner::~TFolderScanner() {
    batch_.Stop();
}

bool TFolderScanner::DriverLoaded() const {
    return !folder_.isEmpty() && QFileInfo(folder_).isDir();
}

QString TFolderScanner::ScannerName() const {
    return QStringLiteral("图像文件夹");
}

QString TFolderScanner::SettingsFileName() const {
    return ScannerSettingsFileName(ScannerName(), QString());
}

bool TFolderScanner::SetOption(const QString& name, const QVariant&, QString* error) {
    if (error) {
        *error = QStringLiteral("图像文件夹没有设置项“%1”").arg(name);
    }
    return false;
}

bool TFolderScanner::ScanBatch(const QString& directory, const QString&, QString* error) {
    const auto fail = [error](const QString& text) {
        if (error) {
            *error = text;
        }
        return false;
    };
    if (batch_.IsRunning()) {
        return fail(QStringLiteral("正在扫描"));
    }
    if (!DriverLoaded()) {
        return fail(QStringLiteral("图像文件夹不存在：") + folder_);
    }
    if (!QDir(directory).exists()) {
        return fail(QStringLiteral("保存扫描图像的文件夹不存在：") + directory);
    }
    return batch_.Start([folder = folder_, directory](TBatchRun& run) {
        return FeedFolder(run, folder, directory);
    });
}

}  // namespace tallisk
