#include "scan/history_cleanup.h"

#include "foundation/globals.h"
#include "foundation/log.h"
#include "pipeline/task_list.h"
#include "scan/batch_operations.h"
#include "store/data_module.h"

#include <QFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStorageInfo>

#include <system_error>

namespace tallisk {

namespace fs = std::filesystem;

namespace {

const QString kLogSource = QStringLiteral("TfrmClearHistoryData.GetBatchInfo");

fs::path ToPath(const QString& text) {
    return fs::path(QFile::encodeName(text).toStdString());
}

QString FromPath(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// The folder itself when it exists, else its nearest existing parent: both
// are on the file system the folder will be on.
fs::path NearestExisting(const QString& folder) {
    fs::path probe = ToPath(folder);
    std::error_code error;
    while (!probe.empty() && !fs::exists(probe, error)) {
        const fs::path parent = probe.parent_path();
        if (parent == probe) {
            break;
        }
        probe = parent;
    }
    return probe;
}

// Strictly below `root`: the root itself does not count.
bool IsStrictlyInside(const fs::path& candidate, const fs::path& root) {
    const fs::path relative = candidate.lexically_relative(root);
    if (relative.empty() || relative == ".") {
        return false;
    }
    return *relative.begin() != "..";
}

QDateTime ParseCreateDt(const QVariant& value) {
    if (value.isNull()) {
        return {};
    }
    if (value.typeId() == QMetaType::QDateTime) {
        return value.toDateTime();
    }
    const QString text = value.toString().trimmed();
    QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!time.isValid()) {
        time = QDateTime::fromString(text, Qt::ISODate);
    }
    return time;
}

// The batch's image files (both sides of every paper) under the root; paths
// that would leave the root are collected in `outside` and not touched.
// False, with the reason, when a file that exists could not be removed.
bool DeletePaperFiles(const QSqlDatabase& db, const fs::path& root, const QString& batchId,
                      QStringList& outside, QString& reason) {
    QSqlQuery query = ExecQuery(
        db, QStringLiteral("select ImagePathA, ImagePathB from tScanPaperData where BatchId = ?"),
        {batchId});
    while (query.next()) {
        for (int side = 0; side < 2; ++side) {
            const QString stored = query.value(side).toString();
            if (stored.isEmpty()) {
                continue;
            }
            const std::optional<fs::path> file = PathInsideRoot(root, stored);
            if (!file) {
                outside.append(stored);
                WriteLog(kLogSource,
                         QStringLiteral("批次%1的图片路径不在图片文件夹内，未删除：%2")
                             .arg(batchId, stored),
                         LogError);
                continue;
            }
            std::error_code error;
            if (!fs::is_regular_file(*file, error)) {
                continue;  // already gone, or not a file the scan wrote
            }
            if (!fs::remove(*file, error) && error) {
                reason = QStringLiteral("无法删除%1：%2")
                             .arg(FromPath(*file), QString::fromStdString(error.message()));
                return false;
            }
        }
    }
    return true;
}

// Removes the batch folder when the papers' files were all it held: a file
// that belongs to no paper keeps it, and with it that file.
void RemoveEmptyBatchFolder(const fs::path& root, const QString& batchId) {
    const std::optional<fs::path> folder = PathInsideRoot(root, batchId);
    std::error_code error;
    if (!folder || !fs::is_directory(*folder, error) || !fs::is_empty(*folder, error)) {
        return;
    }
    fs::remove(*folder, error);
}

bool DeleteRows(QSqlDatabase db, const QString& batchId, QString& reason) {
    if (!db.transaction()) {
        reason = db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    if (!PrepareAndRun(query, QStringLiteral("Delete from tScanPaperData where BatchId = ?"),
                       {batchId}) ||
        !PrepareAndRun(query, QStringLiteral("Delete from tBatchInfo where BatchID = ?"),
                       {batchId})) {
        reason = query.lastError().text();
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        reason = db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

}  // namespace

qint64 ImageDiskFreeMiB(const QString& path) {
    std::error_code error;
    const fs::space_info space = fs::space(NearestExisting(path), error);
    if (error) {
        return -1;
    }
    return qint64(space.available / (1024 * 1024));
}

bool IsLowImageSpace(qint64 freeMiB) {
    return freeMiB >= 0 && freeMiB < kLowImageSpaceMiB;
}

bool IsManyScannedSheets(qint64 sheetCount) {
    return sheetCount > kManyScannedSheets;
}

bool CleanUpIsDue(qint64 freeMiB, qint64 sheetCount) {
    return IsLowImageSpace(freeMiB) || IsManyScannedSheets(sheetCount);
}

QString THistorySummary::SpaceLine() const {
    QString amount;
    if (freeMiB < 0) {
        amount = QStringLiteral("未知");
    } else if (freeMiB == 0) {
        amount = QStringLiteral("0.00 MB");
    } else {
        amount = QString::number(double(freeMiB) / 1024.0, 'f', 2) + QStringLiteral(" GB");
    }
    // The mount point stands apart in brackets: "/" glued to "磁盘" read as a
    // stray character, and an unknown one leaves no empty brackets.
    QString line = drive.isEmpty()
                       ? QStringLiteral("1. 保存图片的磁盘可用空间 (%1) ").arg(amount)
                       : QStringLiteral("1. 保存图片的磁盘（%1）可用空间 (%2) ").arg(drive, amount);
    if (lowSpace()) {
        line += QStringLiteral(",小于2GB ");
    }
    return line;
}

QString THistorySummary::SheetLine() const {
    QString line = QStringLiteral("2. 已扫描张数 (%1 张) ").arg(sheetCount);
    if (manySheets()) {
        line += QStringLiteral(",大于5万张 ");
    }
    return line;
}

qint64 ScannedSheetCount(const QSqlDatabase& db) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("select sum(NumCount) as sumQty from tBatchInfo"))) {
        WriteLog(kLogSource, query.lastError().text(), LogError);
        return 0;
    }
    return query.next() ? query.value(0).toLongLong() : 0;
}

THistorySummary ReadHistorySummary(const QSqlDatabase& db, const QString& imagePath,
                                   const TFreeSpaceMiBProbe& freeSpace) {
    THistorySummary summary;
    summary.drive = QStorageInfo(FromPath(NearestExisting(imagePath))).rootPath();
    summary.freeMiB = freeSpace ? freeSpace(imagePath) : -1;
    summary.sheetCount = ScannedSheetCount(db);
    return summary;
}

bool HistoryCleanUpDue(const TFreeSpaceMiBProbe& freeSpace) {
    const qint64 freeMiB = freeSpace ? freeSpace(LoginInfo.ImagePath) : -1;
    if (IsLowImageSpace(freeMiB)) {
        return true;
    }
    if (LoginInfo.AdoConnStr.isEmpty()) {
        return false;
    }
    TDbConnection connection(LoginInfo.AdoConnStr);
    if (!connection.isOpen()) {
        WriteLog(kLogSource, connection.errorText(), LogError);
        return false;
    }
    return IsManyScannedSheets(ScannedSheetCount(connection.database()));
}

QList<TBatchRow> ReadBatchRows(const QSqlDatabase& db) {
    QSqlQuery query = ExecQuery(db, QString::fromLatin1(TDM::kBatchListSql));
    const QSqlRecord record = query.record();
    const int id = record.indexOf(QStringLiteral("BatchID"));
    const int num = record.indexOf(QStringLiteral("NumCount"));
    const int det = record.indexOf(QStringLiteral("DetCount"));
    const int upl = record.indexOf(QStringLiteral("UplCount"));
    const int created = record.indexOf(QStringLiteral("CreateDt"));
    QList<TBatchRow> rows;
    while (query.next()) {
        TBatchRow row;
        row.batchId = query.value(id).toString();
        row.numCount = query.value(num).toInt();
        row.detCount = query.value(det).toInt();
        row.uplCount = query.value(upl).toInt();
        if (created >= 0) {
            row.createdAt = ParseCreateDt(query.value(created));
        }
        rows.append(row);
    }
    return rows;
}

QString CleanupRangeCaption(TCleanupRange range) {
    switch (range) {
        case TCleanupRange::All:
            return QStringLiteral("全部清理");
        case TCleanupRange::KeepOneDay:
            return QStringLiteral("保留最近一天");
        case TCleanupRange::KeepOneWeek:
            return QStringLiteral("保留最近一周");
        case TCleanupRange::KeepFifteenDays:
            return QStringLiteral("保留最近15天");
    }
    return {};
}

QList<TCleanupRange> CleanupRanges() {
    return {TCleanupRange::All, TCleanupRange::KeepOneDay, TCleanupRange::KeepOneWeek,
            TCleanupRange::KeepFifteenDays};
}

bool RangeChecks(TCleanupRange range, const QDateTime& createdAt, const QDateTime& now) {
    if (!createdAt.isValid()) {
        return true;
    }
    qint64 keptDays = 0;
    switch (range) {
        case TCleanupRange::All:
            return true;
        case TCleanupRange::KeepOneDay:
            keptDays = 1;
            break;
        case TCleanupRange::KeepOneWeek:
            keptDays = 7;
            break;
        case TCleanupRange::KeepFifteenDays:
            keptDays = 15;
            break;
    }
    return createdAt.date().daysTo(now.date()) > keptDays;
}

std::optional<fs::path> PathInsideRoot(const fs::path& canonicalRoot, const QString& stored) {
    if (stored.trimmed().isEmpty()) {
        return std::nullopt;
    }
    // Joined as text: an absolute stored path stays below the root instead of
    // replacing it, as operator/ would.
    const fs::path joined = ToPath(FromPath(canonicalRoot) + u'/' + stored);
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(joined, error);
    if (error || !IsStrictlyInside(resolved, canonicalRoot)) {
        return std::nullopt;
    }
    return resolved;
}

TUnfinishedSheets& TUnfinishedSheets::operator+=(const TUnfinishedSheets& other) {
    held += other.held;
    waiting += other.waiting;
    failed += other.failed;
    return *this;
}

namespace {

// Counts the rows of an executed query of PaperState, DetResult, UplResult.
TUnfinishedSheets CountUnfinished(QSqlQuery& query) {
    TUnfinishedSheets sheets;
    while (query.next()) {
        switch (SheetStanding(query.value(0).toString(), query.value(1).toInt(),
                              query.value(2).toInt())) {
            case TSheetStanding::Uploaded:
                break;
            case TSheetStanding::HeldForReview:
                ++sheets.held;
                break;
            case TSheetStanding::WaitingDetection:
            case TSheetStanding::WaitingUpload:
                ++sheets.waiting;
                break;
            case TSheetStanding::FailedDetection:
            case TSheetStanding::FailedUpload:
                ++sheets.failed;
                break;
        }
    }
    return sheets;
}

}  // namespace

TUnfinishedSheets UnfinishedSheetsInStore(const QSqlDatabase& db) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral(
            "select PaperState, DetResult, UplResult from tScanPaperData "
            "where not (ifnull(UplResult, 0) = 1 and (ifnull(PaperState, '') like '100-%' or "
            "PaperState like '200-%'))"))) {
        WriteLog(kLogSource, query.lastError().text(), LogError);
        return {};
    }
    return CountUnfinished(query);
}

QMap<QString, TUnfinishedSheets> UnfinishedSheetsOf(const QSqlDatabase& db,
                                                    const QStringList& batchIds) {
    QMap<QString, TUnfinishedSheets> batches;
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "select PaperState, DetResult, UplResult from tScanPaperData where BatchId = ?"));
    for (const QString& batchId : batchIds) {
        query.addBindValue(batchId);
        if (!query.exec()) {
            WriteLog(kLogSource, query.lastError().text(), LogError);
            continue;
        }
        const TUnfinishedSheets sheets = CountUnfinished(query);
        if (sheets.total() > 0) {
            batches.insert(batchId, sheets);
        }
    }
    return batches;
}

QStringList BatchesWithQueuedTasks() {
    QSet<QString> batches;
    for (const TDetectTaskData& task : DetectTaskList.Snapshot()) {
        batches.insert(task.BatchId);
    }
    for (const TScanPaper& paper : UploadTaskList.Snapshot()) {
        batches.insert(paper.BatchID);
    }
    return QStringList(batches.begin(), batches.end());
}

TCleanupOutcome CleanUpBatches(const TCleanupRequest& request, const TCleanupProgressFn& progress,
                               const std::atomic<bool>& cancel) {
    TCleanupOutcome outcome;
    const auto report = [&](int done, const QString& batchId) {
        if (progress) {
            progress(TCleanupProgress{done, int(request.batchIds.size()), batchId});
        }
    };
    const fs::path rootPath = ToPath(request.imageRoot);
    if (request.imageRoot.isEmpty() || !rootPath.is_absolute()) {
        outcome.error = QStringLiteral("图片文件夹未设置");
        WriteLog(kLogSource, outcome.error, LogError);
        return outcome;
    }
    std::error_code error;
    const fs::path root = fs::weakly_canonical(rootPath, error);
    if (error) {
        outcome.error = QString::fromStdString(error.message());
        WriteLog(kLogSource, outcome.error, LogError);
        return outcome;
    }
    TDbConnection connection(request.databaseFile);
    if (!connection.isOpen()) {
        outcome.error = connection.errorText();
        WriteLog(kLogSource, outcome.error, LogError);
        return outcome;
    }
    const QSqlDatabase db = connection.database();

    int walked = 0;
    for (; walked < request.batchIds.size(); ++walked) {
        if (cancel.load()) {
            outcome.cancelled = true;
            break;
        }
        const QString& batchId = request.batchIds[walked];
        report(walked, batchId);
        // Asked again for every batch: the workers go on while the walk runs.
        if (BatchesWithQueuedTasks().contains(batchId)) {
            outcome.busy.append(batchId);
            continue;
        }
        // Read again at the batch itself: a sheet may have failed or been
        // held since the operator was asked.
        if (!request.deleteUnfinished && !UnfinishedSheetsOf(db, {batchId}).isEmpty()) {
            outcome.kept.append(batchId);
            continue;
        }
        QString reason;
        bool done = false;
        try {
            done = DeletePaperFiles(db, root, batchId, outcome.outsidePaths, reason) &&
                   DeleteRows(db, batchId, reason);
        } catch (const EDatabaseError& failure) {
            reason = QString::fromUtf8(failure.what());
        }
        if (done) {
            RemoveEmptyBatchFolder(root, batchId);
            outcome.deleted.append(batchId);
        } else {
            outcome.failed.append(TBatchFailure{batchId, reason});
            WriteLog(kLogSource, QStringLiteral("批次%1清理失败：%2").arg(batchId, reason),
                     LogError);
        }
    }
    report(walked, QString());
    return outcome;
}

}  // namespace tallisk
