// The records page's batch operations without the window: what a retry and
// a withdrawal queue, the exchange of a paper's two images and its failure
// half-way, and the row a failed withdrawal keeps.
#include "scan/batch_operations.h"
#include "scan/scan_session.h"

#include "foundation/common.h"
#include "foundation/globals.h"
#include "pipeline/task_list.h"
#include "pipeline/upload_thread.h"
#include "scan_test_support.h"
#include "store/data_module.h"
#include "store_test_support.h"
#include "test_support.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace tallisk {
namespace {

class BatchOperations : public testing::ScanStoreTest {
  protected:
    void SetUp() override {
        ScanStoreTest::SetUp();
        TScanSession session(*dm_, TScanOptions{true, false, 1});
        QString error;
        ASSERT_TRUE(session.Begin(kBatch, error));
        for (int page = 1; page <= 8; ++page) {
            session.PageArrived(page, WritePage(session, page));
        }
        DetectTaskList.Clear();  // the sheets are detected below by hand
    }
    // Sheet `caption` (1 to 4) with its results.
    void set(int caption, const QString& state, int det, int upl) {
        ASSERT_TRUE(
            dm_->RunSQL("update tScanPaperData set PaperState = ?, DetResult = ?, "
                        "UplResult = ? where Caption = ?",
                        {state, det, upl, QString::number(caption)}));
    }
    QString state(int caption) {
        return dm_
            ->ReturnFirstFields("select PaperState from tScanPaperData where Caption = ?",
                                {QString::number(caption)})
            .toString();
    }
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static constexpr const char* kBatch = "20261214093000";
};

TEST_F(BatchOperations, RetryQueuesWhatIsUnfinished) {
    struct Case {
        const char* name;
        // The four sheets' results: DetResult and UplResult.
        int results[4][2];
        bool autoUpload;
        int detect, upload, withdraw;
        bool dropLabelModel;
    };
    const Case cases[] = {
        {"all uploaded", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, true, 0, 0, 0, false},
        {"one unrecognised", {{-1, 0}, {1, 1}, {1, 1}, {1, 1}}, true, 1, 0, 0, false},
        {"two unrecognised", {{-1, 0}, {0, 0}, {1, 1}, {1, 1}}, true, 2, 0, 0, true},
        {"recognised, auto upload", {{1, -1}, {1, 0}, {1, 1}, {1, 1}}, true, 0, 2, 0, false},
        {"recognised, no auto upload", {{1, -1}, {1, 0}, {1, 1}, {1, 1}}, false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UploadTaskList.Clear();
        DetectTaskList.Clear();
        for (int i = 0; i < 4; ++i) {
            const int det = c.results[i][0], upl = c.results[i][1];
            set(i + 1,
                upl == 1 ? "200-上传成功" : (det == 1 ? "100-识别成功" : "105-获取试卷模板失败"),
                det, upl);
        }
        const TRetryPlan plan = PlanRetry(dm_->connection(), kBatch, c.autoUpload);
        EXPECT_EQ(plan.detect.size(), c.detect);
        EXPECT_EQ(plan.upload.size(), c.upload);
        EXPECT_EQ(plan.dropLabelModel, c.dropLabelModel);
        EXPECT_EQ(plan.paperId, "P1");
        for (const TScanPaper& paper : plan.upload) {
            EXPECT_EQ(paper.IsDelete, 0);
            EXPECT_EQ(paper.ExamId, "E2601");
        }
        if (!c.autoUpload) {
            EXPECT_EQ(state(1), "100-识别成功") << "left alone";
        }
    }
}

// After an outage: one sheet held for review, one whose template could not
// be fetched, one left waiting with no task, one whose upload failed. Each
// choice queues only its kind; the held sheet stays held whatever is chosen.
TEST_F(BatchOperations, RetryChoicesQueueOnlyTheirKindAndHeldSheetsStayHeld) {
    struct Case {
        const char* name;
        int kinds;
        QStringList detected, uploaded;  // captions
    };
    const Case cases[] = {
        {"uploads", RetryUploads, {}, {"4"}},
        {"recognitions", RetryRecognitions, {"2", "3"}, {}},
        {"both", RetryAll, {"2", "3"}, {"4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetectTaskList.Clear();
        UploadTaskList.Clear();
        set(1, "116-存在可疑填涂，需人工确定(3,17)", -1, 0);
        set(2, "105-获取试卷模板失败", -1, 0);
        set(3, "101-等待识别", 0, 0);
        set(4, "205-正面图像上传失败", 1, -1);

        const TRetryCounts counts = CountRetry(dm_->connection(), kBatch, true);
        EXPECT_EQ(counts.uploads, 1);
        EXPECT_EQ(counts.recognitions, 2);
        EXPECT_EQ(counts.held, 1);

        const TRetryPlan plan = PlanRetry(dm_->connection(), kBatch, true, c.kinds);
        QStringList detected, uploaded;
        for (const TDetectTaskData& task : plan.detect) {
            detected.append(
                dm_->ReturnFirstFields("select Caption from tScanPaperData where id = ?", {task.ID})
                    .toString());
        }
        for (const TScanPaper& paper : plan.upload) {
            uploaded.append(dm_->ReturnFirstFields(
                                   "select Caption from tScanPaperData where id = ?", {paper.ID})
                                .toString());
        }
        EXPECT_EQ(detected, c.detected);
        EXPECT_EQ(uploaded, c.uploaded);
        EXPECT_EQ(state(1), "116-存在可疑填涂，需人工确定(3,17)");
        EXPECT_EQ(state(4), c.uploaded.isEmpty() ? "205-正面图像上传失败" : "201-等待上传");
    }
    // Queued papers are counted no more.
    DetectTaskList.Clear();
    UploadTaskList.Clear();
    set(4, "205-正面图像上传失败", 1, -1);
    AddDetectTask(PlanRetry(dm_->connection(), kBatch, true, RetryRecognitions).detect, true);
    const TRetryCounts left = CountRetry(dm_->connection(), kBatch, true);
    EXPECT_EQ(left.recognitions, 0);
    EXPECT_EQ(left.uploads, 1);
}

// Every hold for the operator stays held on a retry: reading the sheet again
// would hold it the same way.
TEST_F(BatchOperations, RetryLeavesEveryHoldForTheOperator) {
    for (const char* held : {"116-存在可疑填涂，需人工确定(3)", "117-试卷与所选试卷不符(P2)",
                             "118-该考生本试卷已上传，需人工确定(b0)"}) {
        SCOPED_TRACE(held);
        DetectTaskList.Clear();
        UploadTaskList.Clear();
        set(1, held, -1, 0);
        set(2, "105-获取试卷模板失败", -1, 0);
        set(3, "100-识别成功", 1, 0);
        set(4, "200-上传成功", 1, 1);
        const TRetryCounts counts = CountRetry(dm_->connection(), kBatch, true);
        EXPECT_EQ(counts.held, 1);
        EXPECT_EQ(counts.recognitions, 1);
        const TRetryPlan plan = PlanRetry(dm_->connection(), kBatch, true, RetryAll);
        ASSERT_EQ(plan.detect.size(), 1);
        EXPECT_EQ(dm_->ReturnFirstFields("select Caption from tScanPaperData where id = ?",
                                         {plan.detect.front().ID})
                      .toString(),
                  "2");
    }
}

// The scan page's exception grid: held and failed sheets, never those that
// only wait for their reading or upload, nor finished ones.
TEST_F(BatchOperations, ExceptionGridHoldsExceptionsOnly) {
    struct Row {
        const char* state;
        int det, upl;
        bool exception;
    };
    const Row rows[] = {
        {"101-等待识别", 0, 0, false},         {"201-等待上传", 1, 0, false},
        {"100-识别成功", 1, 0, false},         {"200-上传成功", 1, 1, false},
        {"107-准考证有异常", -1, 0, true},     {"105-获取试卷模板失败", -1, 0, true},
        {"205-正面图像上传失败", 1, -1, true}, {"210-上传成绩参数异常", 1, 1, true},
    };
    QStringList expected;
    for (const Row& row : rows) {
        EXPECT_EQ(IsExceptionPaper(row.state, row.det, row.upl), row.exception) << row.state;
    }
    // The same rule in the query, over the four sheets of the batch twice.
    for (int first = 0; first < 8; first += 4) {
        expected.clear();
        for (int i = 0; i < 4; ++i) {
            const Row& row = rows[first + i];
            set(i + 1, row.state, row.det, row.upl);
            if (row.exception) {
                expected.append(row.state);
            }
        }
        QSqlQuery query(dm_->connection());
        ASSERT_TRUE(query.prepare(ExceptionPapersSql()));
        query.addBindValue(kBatch);
        ASSERT_TRUE(query.exec());
        QStringList listed;
        while (query.next()) {
            listed.append(query.value("PaperState").toString());
        }
        EXPECT_EQ(listed, expected);
    }
}

TEST_F(BatchOperations, AFailedWithdrawalIsWithdrawnAgainNeverUploaded) {
    // The upload thread keeps a refused withdrawal's row uploaded.
    TScanPaper withdrawal;
    withdrawal.IsDelete = 1;
    withdrawal.UplResult = -1;
    EXPECT_EQ(StoredUploadResult(withdrawal, 1), 1);
    TScanPaper upload;
    upload.UplResult = -1;
    EXPECT_EQ(StoredUploadResult(upload, 1), -1);
    withdrawal.UplResult = 1;
    EXPECT_EQ(StoredUploadResult(withdrawal, 1), 1);

    for (int caption : {1, 2, 3, 4}) {
        set(caption, "200-上传成功", 1, 1);
    }
    set(2, "210-上传成绩参数异常", 1, 1);  // the withdrawal the platform did not take
    const TRetryPlan plan = PlanRetry(dm_->connection(), kBatch, false);
    ASSERT_EQ(plan.upload.size(), 1);
    EXPECT_EQ(plan.upload[0].IsDelete, 1);
    EXPECT_EQ(state(2), "201-等待上传");
}

TEST_F(BatchOperations, WithdrawalQueuesEachUploadedPaperOnce) {
    for (int caption : {1, 2, 3}) {
        set(caption, "200-上传成功", 1, 1);
    }
    set(4, "200-撤销成功", 1, 1);
    QList<TScanPaper> first = PlanWithdrawal(dm_->connection(), kBatch);
    ASSERT_EQ(first.size(), 3);
    for (const TScanPaper& paper : first) {
        EXPECT_EQ(paper.IsDelete, 1);
        EXPECT_EQ(paper.PaperState, "201-等待上传");
    }
    EXPECT_EQ(state(1), "201-等待上传");
    AddUploadTask(first, true);
    EXPECT_TRUE(PlanWithdrawal(dm_->connection(), kBatch).isEmpty()) << "already queued";
    // Taken by a worker that has left the registry and not yet stored the
    // answer: still not queued again.
    UploadTaskList.Clear();
    EXPECT_TRUE(PlanWithdrawal(dm_->connection(), kBatch).isEmpty()) << "under way";
    EXPECT_TRUE(PlanRetry(dm_->connection(), kBatch, true).upload.isEmpty()) << "under way";
}

TEST_F(BatchOperations, SwappingTwiceRestoresEveryImageAndAFailedSwapKeepsBoth) {
    const QList<TPaperFiles> papers = UnfinishedPaperFiles(dm_->connection(), kBatch);
    ASSERT_EQ(papers.size(), 4);
    const QByteArray front = read(papers[0].front), back = read(papers[0].back);
    QString error;
    const std::atomic<bool> cancel{false};
    const auto swap = [](const TPaperFiles& paper, QString* problem) {
        return ExchangeFiles(paper.front, paper.back, problem);
    };
    EXPECT_EQ(ForEachPaper(papers, swap, {}, cancel, &error), 4);
    EXPECT_EQ(read(papers[0].front), back);
    EXPECT_EQ(read(papers[0].back), front);
    EXPECT_EQ(ForEachPaper(papers, swap, {}, cancel, &error), 4);
    EXPECT_EQ(read(papers[0].front), front);
    EXPECT_EQ(read(papers[0].back), back);

    // Interrupted after its first rename: both images as they were, nothing
    // left under another name.
    EXPECT_FALSE(ExchangeFiles(papers[1].front, papers[1].back, &error, [] { return true; }));
    EXPECT_EQ(read(papers[1].front), "page 3");
    EXPECT_EQ(read(papers[1].back), "page 4");
    EXPECT_EQ(QDir(QFileInfo(papers[1].front).absolutePath())
                  .entryList(QDir::Files | QDir::Hidden)
                  .size(),
              8);

    // A paper in work is not touched.
    TDetectTaskData task;
    task.ID =
        dm_->ReturnFirstFields("select id from tScanPaperData where Caption = '1'").toString();
    AddDetectTask(task);
    EXPECT_EQ(UnfinishedPaperFiles(dm_->connection(), kBatch).size(), 3);
}

TEST_F(BatchOperations, TurningRightIsClockwise) {
    const QString path = home() + "/turn.jpg";
    cv::Mat image(40, 60, CV_8UC1, cv::Scalar(255));
    image(cv::Rect(0, 0, 10, 10)).setTo(0);  // a dark top-left corner
    ASSERT_TRUE(cv::imwrite(path.toStdString(), image));
    ASSERT_TRUE(RotateImageFile(path, -90));  // "向右90度"
    const cv::Mat turned = cv::imread(path.toStdString(), cv::IMREAD_GRAYSCALE);
    ASSERT_EQ(turned.cols, 40);
    ASSERT_EQ(turned.rows, 60);
    EXPECT_LT(cv::mean(turned(cv::Rect(30, 0, 10, 10)))[0], 60) << "top-right after a right turn";
    EXPECT_GT(cv::mean(turned(cv::Rect(0, 0, 10, 10)))[0], 200);
}

}  // namespace
}  // namespace tallisk
