#include "scan/folder_feed.h"
#include "scan/scan_session.h"

#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "pipeline/task_list.h"
#include "store/data_module.h"
#include "store_test_support.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace tallisk {
namespace {

using testing::rows;
using testing::StoreTest;

// Scanner-named pages: a 26-character root and the page number.
constexpr const char* kRoot = "A1B2C3D4E5F620261214093000";

class ScanSession : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        DetectTaskList.Clear();
        PubBusinessInfo.CurrExamType = ExamTypes::Exam_Unified;
        PubBusinessInfo.CurrExamID = "E2601";
        PubBusinessInfo.CurrExamName = "期末";
        PubBusinessInfo.CurrPaperId = "P1";
        PubBusinessInfo.CurrPaperOrder = "1";
        source_ = home() + "/stack";
        QDir().mkpath(source_);
    }
    void TearDown() override {
        DetectTaskList.Clear();
        PubBusinessInfo = TPubBusinessInfo();
        StoreTest::TearDown();
    }
    void writePage(const QString& name) const {
        QFile file(source_ + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xFF\xD8 page " + name.toUtf8());
    }
    static QString page(int number) { return kRoot + QString::number(number) + ".jpg"; }

    QString source_;
};

TEST_F(ScanSession, FolderPairsBecomeRowsTasksAndCopies) {
    // Sheets 1 to 3, a lonely front (page 7) and a file that is no scanned page.
    for (int number : {1, 2, 3, 4, 5, 6, 7}) {
        writePage(page(number));
    }
    writePage("notes.jpg");

    TScanSession session(*dm_, TScanOptions{false, true, 1});
    QString error;
    ASSERT_TRUE(session.Begin("20261214093000", error)) << error.toStdString();
    int sheetsSeen = 0;
    EXPECT_EQ(ScanFromFolder(source_, session,
                             [&] {
                                 ++sheetsSeen;
                                 return true;
                             }),
              7);
    EXPECT_EQ(sheetsSeen, 3);
    EXPECT_EQ(session.SheetCount(), 3);

    EXPECT_EQ(rows(dm_->connection(),
                   "select NumCount, ExamId, PaperId, ExamType, ExamTypeName from tBatchInfo"),
              QStringList{"3|E2601|P1|2|统考联考"});
    const QStringList papers =
        rows(dm_->connection(),
             "select BatchId, Caption, PaperState, ImageNameA, ImageNameB, ImagePathA, "
             "ImagePathB, DetResult, UplResult from tScanPaperData order by Caption");
    ASSERT_EQ(papers.size(), 3);
    EXPECT_EQ(papers[1],
              QStringList({"20261214093000", "2", "101-等待识别", page(3), page(4),
                           "20261214093000/" + page(3), "20261214093000/" + page(4), "0", "0"})
                  .join(u'|'));

    const QList<TDetectTaskData> tasks = DetectTaskList.Snapshot();
    ASSERT_EQ(tasks.size(), 3);
    const QStringList ids = rows(dm_->connection(), "select id from tScanPaperData");
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 3) << "paper ids must be unique";
    const TDetectTaskData& first = tasks.front();
    EXPECT_EQ(first.BatchId, "20261214093000");
    EXPECT_TRUE(ids.contains(first.ID));
    EXPECT_EQ(first.ImagePathA, LoginInfo.ImagePath + "20261214093000/" + page(1));
    EXPECT_EQ(first.ImagePathB, LoginInfo.ImagePath + "20261214093000/" + page(2));
    EXPECT_TRUE(QFile::exists(first.ImagePathA));
    EXPECT_EQ(first.ExamType, ExamTypes::Exam_Unified);
    EXPECT_EQ(first.DefExamId, "E2601");
    EXPECT_EQ(first.DefPaperId, "P1");
    EXPECT_EQ(first.PaperOrder, "1");
    EXPECT_EQ(first.DefDetectType, 1);
    EXPECT_FALSE(first.AddUploadTask);
    EXPECT_TRUE(first.MixScan);
    EXPECT_EQ(first.Handle, 0u);
    EXPECT_FALSE(first.GUID.isEmpty());
}

TEST_F(ScanSession, MissingPageIsLoggedAndStartsNoSheet) {
    TScanSession session(*dm_, TScanOptions{});
    QString error;
    ASSERT_TRUE(session.Begin("20261214093001", error));
    writePage(page(1));
    EXPECT_FALSE(session.PageArrived(1, source_ + u'/' + page(1)));
    EXPECT_FALSE(session.PageArrived(2, source_ + "/gone.jpg"));
    EXPECT_EQ(loggedLines("gone.jpg不存在").size(), 1);
    // A back without a front registers nothing either.
    TScanSession fresh(*dm_, TScanOptions{});
    ASSERT_TRUE(fresh.Begin("20261214093002", error));
    writePage(page(2));
    EXPECT_FALSE(fresh.PageArrived(2, source_ + u'/' + page(2)));
    EXPECT_EQ(DetectTaskList.Count(), 0);
    EXPECT_TRUE(rows(dm_->connection(), "select id from tScanPaperData").isEmpty());
}

TEST_F(ScanSession, SecondBatchWithTheSameIdIsRefused) {
    TScanSession session(*dm_, TScanOptions{});
    QString error;
    ASSERT_TRUE(session.Begin("20261214093003", error));
    EXPECT_FALSE(session.Begin("20261214093003", error));
    EXPECT_FALSE(error.isEmpty());
}

// The reserve of free space: a sheet that finds less is not registered and
// its pages go; the feed stops with the reason and takes nothing after it.
// With room again, the batch goes on from the sheets it holds, each stored
// once and numbered on.
TEST_F(ScanSession, NoRoomStopsTheFeedAndTheBatchGoesOnLater) {
    for (int number = 1; number <= 6; ++number) {
        writePage(page(number));
    }
    const QString batch = "20261214093004";
    ASSERT_TRUE(WriteString("SYSTEM", "MinFreeMB", "1000000000"));  // more than any disk
    {
        TScanSession session(*dm_, TScanOptions{});
        QString error;
        ASSERT_TRUE(session.Begin(batch, error));
        EXPECT_EQ(ScanFromFolder(source_, session), 0);
        EXPECT_TRUE(session.StopReason().contains("磁盘空间不足"))
            << session.StopReason().toStdString();
        // A scanner's pages still arriving after the stop are refused and removed.
        const QString late = session.BatchFolder() + u'/' + page(1);
        ASSERT_TRUE(QFile::copy(source_ + u'/' + page(1), late));
        EXPECT_FALSE(session.PageArrived(1, late));
        EXPECT_FALSE(QFile::exists(late));
    }
    EXPECT_EQ(rows(dm_->connection(), "select NumCount from tBatchInfo"), QStringList{"0"});
    EXPECT_TRUE(rows(dm_->connection(), "select id from tScanPaperData").isEmpty());
    EXPECT_EQ(DetectTaskList.Count(), 0);

    // Room again: the first sheet is fed, then the feed is cut short.
    ClearSettingsCache();
    ASSERT_TRUE(WriteString("SYSTEM", "MinFreeMB", "0"));
    QSet<QString> stored;
    {
        TScanSession session(*dm_, TScanOptions{});
        QString error;
        ASSERT_TRUE(session.Resume(batch, error)) << error.toStdString();
        ScanFromFolder(source_, session, [] { return false; });
        EXPECT_EQ(session.SheetCount(), 1);
        stored = {page(1)};
    }
    {
        TScanSession session(*dm_, TScanOptions{});
        QString error;
        ASSERT_TRUE(session.Resume(batch, error));
        EXPECT_EQ(session.SheetCount(), 1);
        ScanFromFolder(source_, session, {}, stored);
        EXPECT_EQ(session.SheetCount(), 3);
        EXPECT_TRUE(session.StopReason().isEmpty());
    }
    EXPECT_EQ(rows(dm_->connection(), "select NumCount from tBatchInfo"), QStringList{"3"});
    EXPECT_EQ(rows(dm_->connection(),
                   "select Caption || ':' || ImageNameA from tScanPaperData order by Caption"),
              (QStringList{"1:" + page(1), "2:" + page(3), "3:" + page(5)}));
    EXPECT_EQ(DetectTaskList.Count(), 3);
    ClearSettingsCache();
}

// A sheet whose row cannot be written is not counted either: the count and
// the row go together, and the scan stops.
TEST_F(ScanSession, ASheetTheStoreRefusesIsNeitherCountedNorKept) {
    writePage(page(1));
    writePage(page(2));
    TScanSession session(*dm_, TScanOptions{});
    QString error;
    ASSERT_TRUE(session.Begin("20261214093005", error));
    // The paper table refuses every insert from now on.
    ASSERT_TRUE(
        dm_->RunSQL("create trigger refuse before insert on tScanPaperData "
                    "begin select raise(abort, 'disk full'); end"));
    EXPECT_EQ(ScanFromFolder(source_, session), 2);
    EXPECT_FALSE(session.StopReason().isEmpty());
    EXPECT_EQ(rows(dm_->connection(), "select NumCount from tBatchInfo"), QStringList{"0"});
    EXPECT_FALSE(QFile::exists(session.BatchFolder() + u'/' + page(1)));
    EXPECT_FALSE(QFile::exists(session.BatchFolder() + u'/' + page(2)));
    EXPECT_EQ(DetectTaskList.Count(), 0);
}

}  // namespace
}  // namespace tallisk
