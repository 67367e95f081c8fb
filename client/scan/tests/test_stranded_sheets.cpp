// Sheets whose work died with the process: the rows a killed scan or run
// left waiting are queued again at the next start, once, and Task.json is
// taken only once.
#include "scan/scan_session.h"
#include "scan/stranded_sheets.h"

#include "foundation/globals.h"
#include "pipeline/headless_host.h"
#include "pipeline/task_file.h"
#include "pipeline/task_list.h"
#include "scan_test_support.h"
#include "store/data_module.h"
#include "store_test_support.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

namespace tallisk {
namespace {

class StrandedSheets : public testing::ScanStoreTest {
  protected:
    // A scan of `sheets` sheets into batch `batchId`, as the window does it.
    TScanSession& scan(const QString& batchId, int sheets) {
        session_ = std::make_unique<TScanSession>(*dm_, TScanOptions{true, false, 1});
        QString error;
        EXPECT_TRUE(session_->Begin(batchId, error)) << error.toStdString();
        for (int page = 1; page <= 2 * sheets; ++page) {
            session_->PageArrived(page, WritePage(*session_, page));
        }
        return *session_;
    }
    void setState(int caption, const QString& state, int detResult, int uplResult) {
        ASSERT_TRUE(dm_->RunSQL(
            "update tScanPaperData set PaperState = ?, DetResult = ?, UplResult = ? where "
            "Caption = ?",
            {state, detResult, uplResult, QString::number(caption)}));
    }

    std::unique_ptr<TScanSession> session_;
};

TEST_F(StrandedSheets, WaitingRowsWithoutATaskAreQueuedAgainOnce) {
    scan("20261214093000", 5);
    // The process died: the registry went with it; the rows stayed.
    DetectTaskList.Clear();
    setState(2, "201-等待上传", 1, 0);  // recognised, upload pending
    setState(3, "201-等待上传", 1, 1);  // uploaded, withdrawal pending
    setState(4, "100-识别成功", 1, 0);  // recognised, no auto upload: not stranded
    setState(5, "200-上传成功", 1, 1);  // done

    const TRequeued first = RequeueStrandedSheets(dm_->connection(), true);
    EXPECT_EQ(first.detect, 1);
    EXPECT_EQ(first.upload, 1);
    EXPECT_EQ(first.withdraw, 1);
    const QList<TDetectTaskData> detect = DetectTaskList.Snapshot();
    ASSERT_EQ(detect.size(), 1);
    EXPECT_EQ(detect[0].BatchId, "20261214093000");
    EXPECT_EQ(detect[0].DefExamId, "E2601");
    EXPECT_EQ(detect[0].ExamType, ExamTypes::Exam_Unified);
    EXPECT_TRUE(detect[0].ImagePathA.startsWith(LoginInfo.ImagePath)) << "full paths";
    EXPECT_TRUE(QFile::exists(detect[0].ImagePathB));
    EXPECT_TRUE(detect[0].AddUploadTask);
    const QList<TScanPaper> uploads = UploadTaskList.Snapshot();
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploads[0].IsDelete + uploads[1].IsDelete, 1);

    // Already queued: a second pass adds nothing.
    const TRequeued second = RequeueStrandedSheets(dm_->connection(), true);
    EXPECT_EQ(second.detect + second.upload + second.withdraw, 0);
    EXPECT_EQ(DetectTaskList.Count(), 1);
    EXPECT_EQ(UploadTaskList.Count(), 2);
}

// A paper sent again from its row (its first upload's answer died with the
// process) carries what the detection gave its first upload: the lowest
// subject matching rate of an answer library reading, none for another.
TEST_F(StrandedSheets, UploadAgainCarriesTheReadingsMatchingRate) {
    struct Case {
        const char* reading;
        double rate;
    } const cases[] = {
        {R"({"d_Type":3,"d_SubjectMatchingRate":"0.95;0.87"})", 0.87},
        {R"({"d_Type":3,"d_SubjectMatchingRate":""})", 100.0},
        {R"({"d_Type":2,"d_SubjectMatchingRate":"0.5"})", 100.0},
        {"not a reading", 100.0},
    };
    scan("20261214093020", 1);
    DetectTaskList.Clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        UploadTaskList.Clear();
        setState(1, "201-等待上传", 1, 0);
        ASSERT_TRUE(dm_->RunSQL("update tScanPaperData set DetectJSON = ?", {c.reading}));
        RequeueStrandedSheets(dm_->connection(), true);
        const QList<TScanPaper> uploads = UploadTaskList.Snapshot();
        ASSERT_EQ(uploads.size(), 1);
        EXPECT_DOUBLE_EQ(uploads[0].MinSubjectMatchingRate, c.rate);
    }
}

TEST_F(StrandedSheets, TaskFileIsTakenOnceAndItsTasksAreNotQueuedTwice) {
    scan("20261214093000", 2);
    ASSERT_EQ(DetectTaskList.Count(), 2);
    ASSERT_TRUE(SaveTaskToFile());  // a clean exit
    ASSERT_EQ(DetectTaskList.Count(), 0);

    EXPECT_EQ(RestorePendingWork(nullptr, dm_->connection(), true), 2);
    EXPECT_EQ(DetectTaskList.Count(), 2) << "the rows are the file's tasks, not two more";
    EXPECT_FALSE(QFile::exists(TaskFileName()));

    // A crash now and a new start: the store alone brings them back.
    DetectTaskList.Clear();
    EXPECT_EQ(RestorePendingWork(nullptr, dm_->connection(), true), 2);
}

TEST_F(StrandedSheets, ADamagedTaskFileIsKeptAside) {
    QFile file(TaskFileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"DetectTaskData\":[{\"GUID\":\"x\",\"ID\":\"1\"},{\"GUID\":");
    file.close();
    RestorePendingWork(nullptr, dm_->connection(), true);
    EXPECT_FALSE(QFile::exists(TaskFileName()));
    EXPECT_TRUE(QFile::exists(TaskFileName() + ".damaged"));
}

// The operator hears of a damaged file (the window's tips, the command
// line's report), and the sheets it held are queued from the store anyway.
TEST_F(StrandedSheets, ADamagedTaskFileIsToldAndItsSheetsAreStillQueued) {
    scan("20261214100010", 2);
    DetectTaskList.Clear();
    QFile file(TaskFileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"DetectTaskData\":[{\"GUID\":");
    file.close();
    THeadlessHost host(LoginInfo.AdoConnStr);
    TRestoreReport report;
    RestorePendingWork(&host, host.Connection(), true, &report);
    EXPECT_EQ(report.damagedTaskFile, TaskFileName() + ".damaged");
    EXPECT_EQ(report.requeued.detect, 2);
    EXPECT_EQ(host.Events().filter("tips 任务文件损坏").size(), 1)
        << host.Events().join('\n').toStdString();
    EXPECT_EQ(DetectTaskList.Count(), 2);
}

TEST_F(StrandedSheets, SessionReportsUnpairedPagesAndAMissingBatch) {
    TScanSession session(*dm_, TScanOptions{true, false, 1});
    QString error;
    ASSERT_TRUE(session.Begin("20261214093000", error));
    const auto page = [&](int number) { return WritePage(session, number); };
    // 1/2 a sheet, 3 alone (5 follows), 5/6 a sheet, 7 alone at the end.
    EXPECT_FALSE(session.PageArrived(1, page(1)));
    EXPECT_TRUE(session.PageArrived(2, page(2)));
    EXPECT_FALSE(session.PageArrived(3, page(3)));
    EXPECT_FALSE(session.PageArrived(5, page(5)));
    EXPECT_TRUE(session.PageArrived(6, page(6)));
    EXPECT_FALSE(session.PageArrived(7, page(7)));
    session.Finish();
    EXPECT_EQ(session.UnpairedPages(),
              QStringList({QString("3: ") + testing::kPageRoot + "3.jpg",
                           QString("7: ") + testing::kPageRoot + "7.jpg"}));
    EXPECT_EQ(session.SheetCount(), 2);
    EXPECT_FALSE(session.BatchMissing());

    // The batch row is gone (deleted under the scan): the sheet is neither
    // stored nor queued, and the scan is told to stop.
    ASSERT_TRUE(dm_->RunSQL("delete from tBatchInfo"));
    const int tasks = DetectTaskList.Count();
    EXPECT_FALSE(session.PageArrived(9, page(9)));
    EXPECT_FALSE(session.PageArrived(10, page(10)));
    EXPECT_TRUE(session.BatchMissing());
    EXPECT_EQ(DetectTaskList.Count(), tasks);
    EXPECT_EQ(
        dm_->ReturnFirstFields("select count(*) from tScanPaperData where Caption = '5'").toInt(),
        0);
}

}  // namespace
}  // namespace tallisk
