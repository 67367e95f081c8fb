#include "scan/history_cleanup.h"

#include "foundation/globals.h"
#include "pipeline/task_list.h"
#include "store/data_module.h"
#include "store_test_support.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <ostream>

namespace tallisk {
namespace {

using testing::rows;
using testing::StoreTest;

const QDateTime kNow(QDate(2026, 12, 14), QTime(9, 30));

// ---- Range presets --------------------------------------------------------

struct RangeCase {
    const char* name;
    TCleanupRange range;
    QDateTime created;
    bool checked;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

class RangePreset : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangePreset, ChecksBatchesOlderThanTheKeptDays) {
    const RangeCase& c = GetParam();
    EXPECT_EQ(RangeChecks(c.range, c.created, kNow), c.checked)
        << CleanupRangeCaption(c.range).toStdString() << " "
        << c.created.toString(Qt::ISODate).toStdString();
}

QDateTime daysBefore(int days, QTime time) {
    return QDateTime(kNow.date().addDays(-days), time);
}

// Whole calendar days count, not hours: late on the 7th day before is still
// a week, early on the 8th is more.
INSTANTIATE_TEST_SUITE_P(
    HistoryCleanup, RangePreset,
    ::testing::Values(
        RangeCase{"week_7_days_late", TCleanupRange::KeepOneWeek, daysBefore(7, QTime(23, 59)),
                  false},
        RangeCase{"week_7_days_early", TCleanupRange::KeepOneWeek, daysBefore(7, QTime(0, 0)),
                  false},
        RangeCase{"week_8_days_late", TCleanupRange::KeepOneWeek, daysBefore(8, QTime(23, 59)),
                  true},
        RangeCase{"day_1", TCleanupRange::KeepOneDay, daysBefore(1, QTime(0, 1)), false},
        RangeCase{"day_2", TCleanupRange::KeepOneDay, daysBefore(2, QTime(23, 0)), true},
        RangeCase{"fifteen_15", TCleanupRange::KeepFifteenDays, daysBefore(15, QTime(1, 0)), false},
        RangeCase{"fifteen_16", TCleanupRange::KeepFifteenDays, daysBefore(16, QTime(1, 0)), true},
        RangeCase{"all_today", TCleanupRange::All, kNow, true},
        RangeCase{"week_no_time", TCleanupRange::KeepOneWeek, QDateTime(), true},
        RangeCase{"week_future", TCleanupRange::KeepOneWeek, kNow.addDays(3), false}),
    [](const ::testing::TestParamInfo<RangeCase>& param) { return std::string(param.param.name); });

// ---- Summary --------------------------------------------------------------

class HistorySummary : public StoreTest {
  protected:
    void addBatch(const QString& id, int sheets) {
        ASSERT_TRUE(
            dm_->RunSQL("insert into tBatchInfo (BatchID, NumCount) values (?, ?)", {id, sheets}));
    }
};

struct SummaryCase {
    const char* name;
    qint64 freeMiB;
    QList<int> batchSheets;
    bool lowSpace;
    bool manySheets;
};

void PrintTo(const SummaryCase& c, std::ostream* os) {
    *os << c.name;
}

class SummaryThresholds : public HistorySummary,
                          public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(SummaryThresholds, WarnsBelowTwoGibOrAboveFiftyThousandSheets) {
    const SummaryCase& c = GetParam();
    for (int i = 0; i < c.batchSheets.size(); ++i) {
        addBatch(QStringLiteral("B%1").arg(i), c.batchSheets[i]);
    }
    int asked = 0;
    const TFreeSpaceMiBProbe probe = [&](const QString& path) {
        ++asked;
        EXPECT_EQ(path, LoginInfo.ImagePath);
        return c.freeMiB;
    };
    const THistorySummary summary =
        ReadHistorySummary(dm_->connection(), LoginInfo.ImagePath, probe);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(summary.lowSpace(), c.lowSpace);
    EXPECT_EQ(summary.manySheets(), c.manySheets);
    EXPECT_EQ(summary.due(), c.lowSpace || c.manySheets);
    EXPECT_EQ(summary.SpaceLine().contains(",小于2GB"), c.lowSpace)
        << summary.SpaceLine().toStdString();
    EXPECT_EQ(summary.SheetLine().contains(",大于5万张"), c.manySheets)
        << summary.SheetLine().toStdString();
    // The start-up asks the same question of the installation's own store.
    EXPECT_EQ(HistoryCleanUpDue(probe), c.lowSpace || c.manySheets);
}

INSTANTIATE_TEST_SUITE_P(
    HistoryCleanup, SummaryThresholds,
    ::testing::Values(SummaryCase{"disk_1_5_gib", 1536, {4000, 6000}, true, false},
                      SummaryCase{"sheets_50000", 3072, {20000, 30000}, false, false},
                      SummaryCase{"sheets_50001", 3072, {20000, 30001}, false, true},
                      SummaryCase{"disk_2_gib_exactly", 2048, {}, false, false},
                      SummaryCase{"disk_just_below_2_gib", 2047, {}, true, false},
                      SummaryCase{"disk_unknown", -1, {1}, false, false}),
    [](const ::testing::TestParamInfo<SummaryCase>& param) {
        return std::string(param.param.name);
    });

TEST_F(HistorySummary, LinesGiveGibWithTwoDecimalsAndTheSheetSum) {
    addBatch("B1", 7);
    addBatch("B2", 5);
    THistorySummary summary = ReadHistorySummary(dm_->connection(), LoginInfo.ImagePath,
                                                 [](const QString&) { return qint64(1536); });
    EXPECT_FALSE(summary.drive.isEmpty());
    EXPECT_EQ(summary.SpaceLine(),
              "1. 保存图片的磁盘（" + summary.drive + "）可用空间 (1.50 GB) ,小于2GB ");
    EXPECT_EQ(summary.SheetLine(), "2. 已扫描张数 (12 张) ");
    summary.freeMiB = 0;
    EXPECT_EQ(summary.SpaceLine(),
              "1. 保存图片的磁盘（" + summary.drive + "）可用空间 (0.00 MB) ,小于2GB ");
    // Neither a mount point nor an amount: no empty brackets, no stray mark.
    summary.drive.clear();
    summary.freeMiB = -1;
    EXPECT_EQ(summary.SpaceLine(), "1. 保存图片的磁盘可用空间 (未知) ");
}

// ---- Deletion walk --------------------------------------------------------

namespace fs = std::filesystem;

class CleanupWalk : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        DetectTaskList.Clear();
        UploadTaskList.Clear();
    }
    void TearDown() override {
        DetectTaskList.Clear();
        UploadTaskList.Clear();
        StoreTest::TearDown();
    }

    // A batch row and `papers` paper rows whose two pages are written under
    // the image folder as the scan stores them ("<batch>/<page>").
    void addBatch(const QString& batchId, int papers) {
        ASSERT_TRUE(
            dm_->RunSQL("insert into tBatchInfo (BatchID, NumCount, CreateDt) values (?, ?, ?)",
                        {batchId, papers, "2026-12-01 08:00:00"}));
        QDir().mkpath(LoginInfo.ImagePath + batchId);
        for (int i = 0; i < papers; ++i) {
            const QString front = batchId + QStringLiteral("/%1.jpg").arg(2 * i + 1);
            const QString back = batchId + QStringLiteral("/%1.jpg").arg(2 * i + 2);
            writeFile(LoginInfo.ImagePath + front);
            writeFile(LoginInfo.ImagePath + back);
            addPaper(batchId, front, back);
        }
    }
    // An uploaded sheet unless told otherwise: nothing of it is left to do.
    void addPaper(const QString& batchId, const QString& front, const QString& back,
                  const QString& state = "200-上传成功", int det = 1, int upl = 1) {
        ASSERT_TRUE(
            dm_->RunSQL("insert into tScanPaperData (id, BatchId, ImagePathA, ImagePathB, "
                        "PaperState, DetResult, UplResult) values (?, ?, ?, ?, ?, ?, ?)",
                        {QStringLiteral("%1-%2").arg(batchId).arg(++paperIds_), batchId, front,
                         back, state, det, upl}));
    }
    // A sheet of the batch in `state`, its pages written beside the others.
    void addSheet(const QString& batchId, const QString& state, int det, int upl) {
        const QString front = batchId + QStringLiteral("/s%1a.jpg").arg(paperIds_);
        const QString back = batchId + QStringLiteral("/s%1b.jpg").arg(paperIds_);
        QDir().mkpath(LoginInfo.ImagePath + batchId);
        writeFile(LoginInfo.ImagePath + front);
        writeFile(LoginInfo.ImagePath + back);
        addPaper(batchId, front, back, state, det, upl);
    }
    static void writeFile(const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("\xFF\xD8 image");
    }
    TCleanupOutcome walk(const QStringList& batchIds, const TCleanupProgressFn& progress = {}) {
        const std::atomic<bool> cancel{false};
        return CleanUpBatches(TCleanupRequest{LoginInfo.AdoConnStr, LoginInfo.ImagePath, batchIds},
                              progress, cancel);
    }
    QStringList batchesInStore() const {
        return rows(dm_->connection(), "select BatchID from tBatchInfo order by BatchID");
    }
    QStringList paperBatchesInStore() const {
        return rows(dm_->connection(), "select distinct BatchId from tScanPaperData order by 1");
    }
    static bool exists(const QString& path) { return QFileInfo::exists(path); }

    int paperIds_ = 0;
};

TEST_F(CleanupWalk, DeletesFilesFolderAndRowsOnItsOwnThread) {
    addBatch("B1", 2);
    addBatch("B2", 1);
    addBatch("KEEP", 1);
    QList<TCleanupProgress> seen;
    TCleanupOutcome outcome;
    // The walk opens its connection on the thread that runs it.
    QThread* worker = QThread::create([&] {
        outcome = walk({"B1", "B2"}, [&](const TCleanupProgress& p) { seen.append(p); });
    });
    worker->start();
    ASSERT_TRUE(worker->wait(60000));
    delete worker;

    EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    EXPECT_EQ(outcome.deleted, QStringList({"B1", "B2"}));
    EXPECT_TRUE(outcome.failed.isEmpty());
    EXPECT_TRUE(outcome.attempted());
    EXPECT_FALSE(exists(LoginInfo.ImagePath + "B1"));
    EXPECT_FALSE(exists(LoginInfo.ImagePath + "B2"));
    EXPECT_TRUE(exists(LoginInfo.ImagePath + "KEEP/1.jpg"));
    EXPECT_EQ(batchesInStore(), QStringList{"KEEP"});
    EXPECT_EQ(paperBatchesInStore(), QStringList{"KEEP"});
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0].batchId, "B1");
    EXPECT_EQ(seen[1].done, 1);
    EXPECT_EQ(seen[1].batchId, "B2");
    EXPECT_EQ(seen[2].done, 2);
    EXPECT_EQ(seen[2].total, 2);
}

TEST_F(CleanupWalk, FolderWithAForeignFileKeepsThatFile) {
    addBatch("B1", 2);
    writeFile(LoginInfo.ImagePath + "B1/notes.txt");
    const TCleanupOutcome outcome = walk({"B1"});
    EXPECT_EQ(outcome.deleted, QStringList{"B1"});
    EXPECT_TRUE(exists(LoginInfo.ImagePath + "B1/notes.txt"));
    EXPECT_FALSE(exists(LoginInfo.ImagePath + "B1/1.jpg"));
    EXPECT_FALSE(exists(LoginInfo.ImagePath + "B1/4.jpg"));
    EXPECT_TRUE(batchesInStore().isEmpty());
}

// Stored paths that would reach past the image folder: the file outside
// stays, whatever the path's shape.
struct OutsideCase {
    const char* name;
    const char* stored;
    bool reported;  // resolves outside (an absolute path is read below the root)
};

void PrintTo(const OutsideCase& c, std::ostream* os) {
    *os << c.name;
}

class CleanupWalkOutside : public CleanupWalk, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(CleanupWalkOutside, StoredPathLeavingTheImageFolderDeletesNothingOutside) {
    const OutsideCase& c = GetParam();
    const QString outsideFile = home() + "outside.jpg";
    writeFile(outsideFile);
    QDir().mkpath(home() + "empty");
    QDir().mkpath(LoginInfo.ImagePath + "B1");
    // Inside the image folder, a link to the outside file.
    fs::create_symlink(outsideFile.toStdString(),
                       (LoginInfo.ImagePath + "B1/link.jpg").toStdString());
    QString stored = QString::fromUtf8(c.stored);
    stored.replace("<home>", home());
    ASSERT_TRUE(dm_->RunSQL("insert into tBatchInfo (BatchID, NumCount) values ('B1', 1)"));
    addPaper("B1", stored, "..");

    // A batch id is a folder name too: "../empty" must not remove that folder.
    const TCleanupOutcome outcome = walk({"B1", "../empty"});
    EXPECT_TRUE(exists(outsideFile));
    EXPECT_TRUE(exists(home() + "DB/LocalDB.db"));
    EXPECT_TRUE(exists(home() + "empty"));
    EXPECT_TRUE(exists(LoginInfo.ImagePath));
    EXPECT_EQ(outcome.outsidePaths.contains(stored), c.reported);
    EXPECT_TRUE(outcome.outsidePaths.contains(".."));
    EXPECT_EQ(outcome.deleted, QStringList({"B1", "../empty"}));
    EXPECT_TRUE(batchesInStore().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(HistoryCleanup, CleanupWalkOutside,
                         ::testing::Values(OutsideCase{"parent", "../outside.jpg", true},
                                           OutsideCase{"through_batch", "B1/../../outside.jpg",
                                                       true},
                                           OutsideCase{"absolute", "<home>outside.jpg", false},
                                           OutsideCase{"symlink", "B1/link.jpg", true},
                                           OutsideCase{"database", "./../DB/LocalDB.db", true}),
                         [](const ::testing::TestParamInfo<OutsideCase>& param) {
                             return std::string(param.param.name);
                         });

struct QueuedCase {
    const char* name;
    bool detect;
};

void PrintTo(const QueuedCase& c, std::ostream* os) {
    *os << c.name;
}

class CleanupWalkQueued : public CleanupWalk, public ::testing::WithParamInterface<QueuedCase> {};

TEST_P(CleanupWalkQueued, BatchWithAQueuedTaskIsLeftAlone) {
    addBatch("BUSY", 1);
    addBatch("IDLE", 1);
    if (GetParam().detect) {
        TDetectTaskData task;
        task.BatchId = "BUSY";
        AddDetectTask(task);
        DetectTaskList.Take();  // taken by a worker: still in work
    } else {
        TScanPaper paper;
        paper.BatchID = "BUSY";
        AddUploadTask(paper, false);
    }
    const TCleanupOutcome outcome = walk({"BUSY", "IDLE"});
    EXPECT_EQ(outcome.busy, QStringList{"BUSY"});
    EXPECT_EQ(outcome.deleted, QStringList{"IDLE"});
    EXPECT_TRUE(exists(LoginInfo.ImagePath + "BUSY/1.jpg"));
    EXPECT_EQ(batchesInStore(), QStringList{"BUSY"});
    EXPECT_EQ(paperBatchesInStore(), QStringList{"BUSY"});
}

INSTANTIATE_TEST_SUITE_P(HistoryCleanup, CleanupWalkQueued,
                         ::testing::Values(QueuedCase{"detection", true},
                                           QueuedCase{"upload", false}),
                         [](const ::testing::TestParamInfo<QueuedCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(CleanupWalk, FailingBatchIsReportedAndTheRestGoOn) {
    addBatch("B1", 1);
    addBatch("B2", 2);
    addBatch("B3", 1);
    // The store refuses to let go of B2's batch row.
    ASSERT_TRUE(
        dm_->RunSQL("create trigger keepB2 before delete on tBatchInfo when old.BatchID = 'B2' "
                    "begin select raise(abort, 'B2 is held'); end"));
    const TCleanupOutcome outcome = walk({"B1", "B2", "B3"});
    EXPECT_EQ(outcome.deleted, QStringList({"B1", "B3"}));
    ASSERT_EQ(outcome.failed.size(), 1);
    EXPECT_EQ(outcome.failed[0].batchId, "B2");
    EXPECT_TRUE(outcome.failed[0].reason.contains("B2 is held"))
        << outcome.failed[0].reason.toStdString();
    // B2's paper rows went back with its batch row.
    EXPECT_EQ(batchesInStore(), QStringList{"B2"});
    EXPECT_EQ(paperBatchesInStore(), QStringList{"B2"});
    EXPECT_EQ(loggedLines("B2 is held").size(), 1);
}

TEST_F(CleanupWalk, UndeletableFileKeepsItsBatchInTheStore) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root removes files from a read-only folder";
    }
    addBatch("B1", 1);
    addBatch("B2", 1);
    QFile::setPermissions(LoginInfo.ImagePath + "B1", QFile::ReadOwner | QFile::ExeOwner);
    const TCleanupOutcome outcome = walk({"B1", "B2"});
    QFile::setPermissions(LoginInfo.ImagePath + "B1",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(outcome.failed.size(), 1);
    EXPECT_EQ(outcome.failed[0].batchId, "B1");
    EXPECT_EQ(outcome.deleted, QStringList{"B2"});
    // Its rows stay, so the files left behind can still be cleaned later.
    EXPECT_EQ(batchesInStore(), QStringList{"B1"});
    EXPECT_EQ(paperBatchesInStore(), QStringList{"B1"});
}

TEST_F(CleanupWalk, CancelStopsBetweenBatches) {
    addBatch("B1", 1);
    addBatch("B2", 1);
    addBatch("B3", 1);
    std::atomic<bool> cancel{false};
    const TCleanupOutcome outcome = CleanUpBatches(
        TCleanupRequest{LoginInfo.AdoConnStr, LoginInfo.ImagePath, {"B1", "B2", "B3"}},
        [&](const TCleanupProgress& progress) {
            if (progress.batchId == "B2") {
                cancel = true;  // asked while B2 is in work: B2 finishes, B3 is not begun
            }
        },
        cancel);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.deleted, QStringList({"B1", "B2"}));
    EXPECT_EQ(batchesInStore(), QStringList{"B3"});
}

// Sheets not on the platform yet, counted by why; only uploaded (or
// withdrawn) sheets count as done.
TEST_F(CleanupWalk, UnfinishedSheetsAreCountedByWhy) {
    struct Sheet {
        const char* state;
        int det, upl;
    };
    const Sheet sheets[] = {
        {"200-上传成功", 1, 1},
        {"200-撤销成功", 1, 1},
        {"116-存在可疑填涂，需人工确定(3)", -1, 0},  // held
        {"107-准考证有异常", -1, 0},                 // held
        {"101-等待识别", 0, 0},                      // waiting
        {"201-等待上传", 1, 0},                      // waiting
        {"100-识别成功", 1, 0},                      // waiting: not sent
        {"105-获取试卷模板失败", -1, 0},             // failed reading
        {"205-正面图像上传失败", 1, -1},             // failed upload
        {"210-上传成绩参数异常", 1, 1},              // refused withdrawal
    };
    for (const Sheet& sheet : sheets) {
        addSheet("MIXED", sheet.state, sheet.det, sheet.upl);
    }
    addBatch("DONE", 2);
    const QMap<QString, TUnfinishedSheets> unfinished =
        UnfinishedSheetsOf(dm_->connection(), {"MIXED", "DONE", "NONE"});
    ASSERT_EQ(unfinished.keys(), QStringList{"MIXED"});
    EXPECT_EQ(unfinished["MIXED"].held, 2);
    EXPECT_EQ(unfinished["MIXED"].waiting, 3);
    EXPECT_EQ(unfinished["MIXED"].failed, 3);
    // The whole store counts the same: the done batch adds nothing.
    const TUnfinishedSheets stored = UnfinishedSheetsInStore(dm_->connection());
    EXPECT_EQ(stored.held, 2);
    EXPECT_EQ(stored.waiting, 3);
    EXPECT_EQ(stored.failed, 3);
}

// A batch holding sheets not uploaded is kept unless deleting them was asked
// for in so many words; the default request, which the start-up's clean-up
// sends, never deletes one.
TEST_F(CleanupWalk, BatchWithSheetsNotUploadedIsKeptUnlessTheirDeletionWasAsked) {
    struct Case {
        const char* name;
        bool deleteUnfinished;
        QStringList deleted, kept, left;
    };
    const Case cases[] = {
        {"kept", false, {"DONE"}, {"HELD", "WAITING", "FAILED"}, {"FAILED", "HELD", "WAITING"}},
        {"deleted as asked", true, {"DONE", "HELD", "WAITING", "FAILED"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dm_->RunSQL("delete from tScanPaperData"));
        ASSERT_TRUE(dm_->RunSQL("delete from tBatchInfo"));
        addBatch("DONE", 1);
        addBatch("HELD", 1);
        addSheet("HELD", "116-存在可疑填涂，需人工确定(3)", -1, 0);
        addBatch("WAITING", 1);
        addSheet("WAITING", "101-等待识别", 0, 0);
        addBatch("FAILED", 1);
        addSheet("FAILED", "206-反面图像上传失败", 1, -1);
        const std::atomic<bool> cancel{false};
        TCleanupRequest request{
            LoginInfo.AdoConnStr, LoginInfo.ImagePath, {"DONE", "HELD", "WAITING", "FAILED"}};
        request.deleteUnfinished = c.deleteUnfinished;
        const TCleanupOutcome outcome = CleanUpBatches(request, {}, cancel);
        EXPECT_EQ(outcome.deleted, c.deleted);
        EXPECT_EQ(outcome.kept, c.kept);
        EXPECT_EQ(batchesInStore(), c.left);
        EXPECT_EQ(paperBatchesInStore(), c.left);
        for (const QString& batch : c.left) {
            EXPECT_TRUE(exists(LoginInfo.ImagePath + batch + "/1.jpg")) << batch.toStdString();
        }
    }
}

TEST_F(CleanupWalk, NoImageFolderWalksNothing) {
    addBatch("B1", 1);
    const std::atomic<bool> cancel{false};
    const TCleanupOutcome outcome =
        CleanUpBatches(TCleanupRequest{LoginInfo.AdoConnStr, QString(), {"B1"}}, {}, cancel);
    EXPECT_FALSE(outcome.error.isEmpty());
    EXPECT_FALSE(outcome.attempted());
    EXPECT_EQ(batchesInStore(), QStringList{"B1"});
}

}  // namespace
}  // namespace tallisk
