// The clean-up of old scans without a window: how full the image disk and
// the store are, which batches a range of ages selects, and the walk that
// deletes checked batches (image files, batch folder, paper rows, batch row)
// over a database connection of its own, on whatever thread runs it.
#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>

namespace tallisk {

// Free space in MiB of the file system that holds `path`; -1 when unknown.
using TFreeSpaceMiBProbe = std::function<qint64(const QString& path)>;
// The probe of the real file system; a folder not made yet is asked about
// through its nearest existing parent.
qint64 ImageDiskFreeMiB(const QString& path);

// Below this much free space, or above this many stored sheets, a clean-up
// is due.
constexpr qint64 kLowImageSpaceMiB = 2 * 1024;
constexpr qint64 kManyScannedSheets = 50000;

// An unknown amount of free space makes no clean-up due.
bool IsLowImageSpace(qint64 freeMiB);
bool IsManyScannedSheets(qint64 sheetCount);
bool CleanUpIsDue(qint64 freeMiB, qint64 sheetCount);

// The two lines of the window's summary and what they warn about.
struct THistorySummary {
    QString drive;  // mount point of the image folder's file system; may be empty
    qint64 freeMiB = -1;
    qint64 sheetCount = 0;

    bool lowSpace() const { return IsLowImageSpace(freeMiB); }
    bool manySheets() const { return IsManyScannedSheets(sheetCount); }
    bool due() const { return CleanUpIsDue(freeMiB, sheetCount); }
    // "1. 保存图片的磁盘（/home）可用空间 (1.50 GB) ,小于2GB "
    QString SpaceLine() const;
    // "2. 已扫描张数 (50001 张) ,大于5万张 "
    QString SheetLine() const;
};

// The sum of the batches' sheet counts; 0 for an empty or unreadable store.
qint64 ScannedSheetCount(const QSqlDatabase& db);
THistorySummary ReadHistorySummary(const QSqlDatabase& db, const QString& imagePath,
                                   const TFreeSpaceMiBProbe& freeSpace);

// Whether the start-up should offer the clean-up: the installation's store
// (LoginInfo.AdoConnStr, over a connection of its own) and image folder
// (LoginInfo.ImagePath).
bool HistoryCleanUpDue(const TFreeSpaceMiBProbe& freeSpace = ImageDiskFreeMiB);

// One row of the batch list.
struct TBatchRow {
    QString batchId;
    int numCount = 0;
    int detCount = 0;
    int uplCount = 0;
    QDateTime createdAt;  // invalid when the row has no readable time
};

// Every batch, newest first. Raises EDatabaseError when the list cannot be read.
QList<TBatchRow> ReadBatchRows(const QSqlDatabase& db);

// The age ranges the window preselects by, in the order it offers them.
enum class TCleanupRange { All, KeepOneDay, KeepOneWeek, KeepFifteenDays };
QString CleanupRangeCaption(TCleanupRange range);
QList<TCleanupRange> CleanupRanges();

// Whether `range` checks a batch created at `createdAt`, counted in whole
// calendar days before `now`: "保留最近一周" keeps a batch of 7 days ago and
// checks one of 8. A batch without a time is always checked.
bool RangeChecks(TCleanupRange range, const QDateTime& createdAt, const QDateTime& now);

// The file a stored image path names under the image root, or nothing when
// the joined path resolves (through "..", or symbolic links) to the root
// itself or to anything outside it. `canonicalRoot` must be canonical.
std::optional<std::filesystem::path> PathInsideRoot(const std::filesystem::path& canonicalRoot,
                                                    const QString& stored);

// Batches that a detection or upload task still refers to, waiting or taken.
QStringList BatchesWithQueuedTasks();

// A batch's sheets that have not reached the platform, by why.
struct TUnfinishedSheets {
    int held = 0;     // held for the operator's review
    int waiting = 0;  // waiting for their reading or upload
    int failed = 0;   // their reading or upload failed
    int total() const { return held + waiting + failed; }
    TUnfinishedSheets& operator+=(const TUnfinishedSheets& other);
};
// Over the whole store.
TUnfinishedSheets UnfinishedSheetsInStore(const QSqlDatabase& db);
// Per batch of `batchIds`, only those holding such sheets.
QMap<QString, TUnfinishedSheets> UnfinishedSheetsOf(const QSqlDatabase& db,
                                                    const QStringList& batchIds);

struct TCleanupRequest {
    QString databaseFile;
    QString imageRoot;     // the image folder, LoginInfo.ImagePath
    QStringList batchIds;  // in the order they are walked
    // A batch holding sheets not uploaded is deleted only when the operator
    // said so for exactly this; the start-up's clean-up never sets it.
    bool deleteUnfinished = false;
};

struct TCleanupProgress {
    int done = 0;  // batches finished (deleted, refused or failed)
    int total = 0;
    QString batchId;  // the batch being cleaned; empty once all are done
};

struct TBatchFailure {
    QString batchId;
    QString reason;
};

struct TCleanupOutcome {
    QStringList deleted;  // gone from the disk and the store
    // Still referred to by queued tasks: left alone, their workers would
    // otherwise find the files and rows gone under them.
    QStringList busy;
    // Holding sheets not uploaded (held, waiting, failed): kept, as asked.
    QStringList kept;
    QList<TBatchFailure> failed;  // left in the store, the rest went on
    // Stored image paths that lead outside the image folder: never deleted.
    QStringList outsidePaths;
    bool cancelled = false;
    QString error;  // nothing could be walked (no store, no image folder)

    // A deletion was attempted: something on disk or in the store may have
    // changed, so the batch lists must be read again.
    bool attempted() const { return !deleted.isEmpty() || !failed.isEmpty(); }
};

using TCleanupProgressFn = std::function<void(const TCleanupProgress&)>;

// Deletes the batches one after the other on a connection it opens on the
// calling thread. `cancel` is read between batches; a batch begun is
// finished. Failures are logged and reported per batch.
TCleanupOutcome CleanUpBatches(const TCleanupRequest& request, const TCleanupProgressFn& progress,
                               const std::atomic<bool>& cancel);

}  // namespace tallisk
