/*
 * Tests the upload stage in three layers. UploadThreadStore calls UpdateUploadedPaper alone
 * against a real store and checks how a paper's old and new UplResult move the batch's UplCount
 * and UplErrCount, how its row is found, and which host views refresh. UploadThreadScore checks
 * the score record built by TUploadThread::ScoreInfoOf. UploadThreadSim runs TUploadThread workers
 * over HTTP against the platform simulator: they take papers from UploadTaskList, store the front
 * and back images, send the score, record the result and post one notice per request.
 */
#include "pipeline/upload_thread.h"

#include "foundation/common.h"
#include "foundation/settings.h"
#include "objectstore/oss_files.h"
#include "pipeline/lookup_caches.h"
#include "pipeline_test_support.h"
#include "platform_sim_suite.h"
#include "service/web_service.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <QDir>
#include <QFile>
#include <QSet>

#include <atomic>

namespace tallisk {
namespace {

using testing::PipelineStoreTest;

// The demo paper of platform-sim and the folder its images go to.
const QString kPaperCode = QStringLiteral("P2001K02");
const QString kUploadFolder = QStringLiteral("2024/E2001/P2001K02/");

// Handle 3 and MsgId 1 put papers added together into one request, so they share a single notice
// unless a test changes MsgId.
TScanPaper Paper(const QString& id, const QString& batch) {
    TScanPaper paper;
    paper.ID = id;
    paper.BatchID = batch;
    paper.Handle = 3;
    paper.MsgId = 1;
    paper.ExamType = ExamTypes::Exam_Unified;
    paper.ExamId = "E2001";
    paper.ExamCourseID = "ECE2001K02";
    paper.PaperQcode = kPaperCode;
    paper.StudentNumber = "20240101";
    paper.PaperAnswer = "1.A,2.BD,3.*";
    paper.PaperState = "201-等待上传";
    paper.DetResult = 1;
    paper.DetectJson = "{\"d_Zkz\":\"20240101\"}";
    paper.IsLocalJSON = true;
    return paper;
}

// The storing step alone, against the real store: the counter table.
class UploadThreadStore : public PipelineStoreTest {};

// now is the paper's new UplResult; before is the UplResult already stored in its row.
struct UploadCountCase {
    const char* name;
    int now;
    int before;
    int isDelete;
    int upl;     // change of UplCount
    int uplErr;  // change of UplErrCount
    int stored;  // the row's UplResult afterwards
};

// successAfterFailure moves one count from errors to uploaded, so UplCount goes from 5 to 6 and
// UplErrCount from 5 to 4. withdrawalAccepted moves one count from uploaded to errors while the
// row keeps 1. withdrawalOfUnsent and uploadedAgain change nothing.
const UploadCountCase kUploadCountCases[] = {
    {"firstSuccess", 1, 0, 0, 1, 0, 1},
    {"successAfterFailure", 1, -1, 0, 1, -1, 1},
    {"withdrawalAccepted", 1, 1, 1, -1, 1, 1},
    {"firstFailure", -1, 0, 0, 0, 1, -1},
    {"failureAfterSuccess", -1, 1, 0, -1, 1, -1},
    {"uploadedAgain", 1, 1, 0, 0, 0, 1},
    // The platform still holds the score: the row stays uploaded, so that a
    // retry withdraws it again.
    {"withdrawalRefused", -1, 1, 1, 0, 0, 1},
    {"withdrawalOfUnsent", 1, 0, 1, 0, 0, 1},
    {"failureAgain", -1, -1, 0, 0, 0, -1},
};

TEST_F(UploadThreadStore, CountersFollowTheOldAndNewResultOfEachPaper) {
    for (const UploadCountCase& c : kUploadCountCases) {
        SCOPED_TRACE(c.name);
        // The last two numbers start UplCount and UplErrCount at 5, so successAfterFailure ends as
        // "10 0 6 4".
        addBatch(c.name, 10, 10, 0, 5, 5);
        addPaper(c.name, c.name, 1, c.before);
        TScanPaper paper = Paper(c.name, c.name);
        paper.UplResult = c.now;
        paper.IsDelete = c.isDelete;
        // Each result gets its own state text, so the stored PaperState can be checked too.
        paper.PaperState = c.now == 1 ? "200-上传成功" : "208-拒绝";
        UpdateUploadedPaper(*host_, paper);

        EXPECT_EQ(counters(c.name), QStringLiteral("10 0 %1 %2").arg(5 + c.upl).arg(5 + c.uplErr));
        EXPECT_EQ(value("select PaperState || '|' || UplResult from tScanPaperData where id = ?",
                        {c.name}),
                  paper.PaperState + '|' + QString::number(c.stored));
    }
    EXPECT_TRUE(loggedLines("[Error]").isEmpty());
}

TEST_F(UploadThreadStore, RowIsFoundByImageNameWithoutIdAndUntouchedStateGetsTheResult) {
    addBatch("b", 10, 10, 0, 0, 0);
    // The row is found by the image name taken from ImagePathA, because the paper's ID is empty.
    addPaper("row", "b", 1, 0, "A1.jpg");
    TScanPaper paper = Paper("", "b");
    paper.ImagePathA = "/scan/Image/b/A1.jpg";
    paper.UplResult = -1;  // "201-等待上传" left as it was
    UpdateUploadedPaper(*host_, paper);
    // The state was left untouched, so the result is appended in parentheses and stored that way.
    EXPECT_EQ(paper.PaperState, "201-等待上传(-1)");
    EXPECT_EQ(value("select PaperState from tScanPaperData where id = ?", {"row"}),
              "201-等待上传(-1)");
    EXPECT_EQ(counters("b"), "10 0 0 1");

    // No row matches this ID, so the paper's state becomes a 209 message and one error line names
    // the ID.
    TScanPaper missing = Paper("gone", "b");
    missing.UplResult = 1;
    UpdateUploadedPaper(*host_, missing);
    EXPECT_EQ(missing.PaperState, "209-在数据集没有找到图像ID");
    EXPECT_EQ(loggedLines("[TUploadThread.UpdateDB][Error]209-在数据集没有找到图像ID,gone").size(),
              1);
}

// The host events that follow one successful upload in a batch of 12 papers.
struct ViewCase {
    const char* name;
    int uplBefore;  // the paper makes it one more
    bool scanning;
    QStringList events;
};

// UplCount reaches 5 (fifth), 10 (tenth), 12 (both last cases) or 7 (other). At 10 the totals
// refresh even while scanning. At 12 they refresh only when not scanning. At 7 only the
// UplErrCount event follows.
const ViewCase kViewCases[] = {
    {"fifth", 4, false, {"UplErrCount 0", "RefreshCurrentScan"}},
    {"tenth", 9, true, {"UplErrCount 0", "RefreshCurrentScan", "FindScanInfoTotal"}},
    {"lastAfterScan", 11, false, {"UplErrCount 0", "RefreshCurrentScan", "FindScanInfoTotal"}},
    {"lastDuringScan", 11, true, {"UplErrCount 0", "RefreshCurrentScan"}},
    {"other", 6, false, {"UplErrCount 0"}},
};

TEST_F(UploadThreadStore, ViewsRefreshByTheCountedSum) {
    for (const ViewCase& c : kViewCases) {
        SCOPED_TRACE(c.name);
        addBatch(c.name, 12, 12, 0, c.uplBefore, 0);
        addPaper(c.name, c.name, 1, 0);
        // Cleared records and fixed view state make Events hold only what this one update
        // triggers.
        host_->ClearRecords();
        host_->SetSelectedBatchId(c.name);
        host_->SetAutoRefresh(true);
        host_->SetTotalProgressVisible(true);
        host_->SetScanning(c.scanning);
        TScanPaper paper = Paper(c.name, c.name);
        paper.UplResult = 1;
        UpdateUploadedPaper(*host_, paper);
        EXPECT_EQ(host_->Events(), c.events);
    }
}

// The upload paths are the folder plus the file name with a leading slash, and a space in the name
// is kept.
TEST(UploadThreadScore, RecordCarriesThePaperAndTheRateOnlyWhenReported) {
    TScanPaper paper = Paper("p", "b");
    paper.ImagePathA = "/img/b/A 1.jpg";
    paper.ImagePathB = "/img/b/B1.jpg";
    paper.MinSubjectMatchingRate = 0.87;
    const PaperScoreInfo score = TUploadThread::ScoreInfoOf(paper, kUploadFolder, "80", "60");
    EXPECT_EQ(score.qrcodeStr, kPaperCode);
    EXPECT_EQ(score.pageNum, "1");
    EXPECT_EQ(score.uploadFilesPathA, "/2024/E2001/P2001K02/A 1.jpg");
    EXPECT_EQ(score.uploadFilesPathB, "/2024/E2001/P2001K02/B1.jpg");
    EXPECT_EQ(score.picWidth, "80");
    EXPECT_EQ(score.picHeight, "60");
    EXPECT_EQ(score.examType, "2");
    EXPECT_EQ(score.isUpdate, "0");
    EXPECT_EQ(score.isDelete, "0");
    EXPECT_EQ(score.isLocalModel, "1");
    EXPECT_EQ(score.mapJson, paper.DetectJson);
    EXPECT_EQ(score.info, "MinSubjectMatchingRate=9");
    EXPECT_FALSE(score.replaceNumber.isNull());  // sent empty, not missing
    EXPECT_TRUE(score.objectiveStrModify.isEmpty());

    paper.MinSubjectMatchingRate = 100.0;
    // A rate of 100.0 gives a null info, so no rate is reported.
    EXPECT_TRUE(TUploadThread::ScoreInfoOf(paper, kUploadFolder, "0", "0").info.isNull());
}

// Uploads against platform-sim over HTTP: its SOAP service and its store.
class UploadThreadSim : public testing::PlatformSimSuite<PipelineStoreTest> {
  protected:
    void SetUp() override {
        PlatformSimSuite::SetUp();
        ASSERT_NE(sim_, nullptr);
        // Store settings are written before signing in, pointing the object store at the
        // simulator.
        configureStore(QStringLiteral("demo-key-secret"));
        LoginInfo.WebWSDL = sim_->endpoint();
        LoginInfo.setSignIn({});
        ASSERT_TRUE(service_.userLogin("demo", "demo123", "0"));
        // The global service must point at this fixture's client; TearDown clears it before the
        // member is destroyed.
        ZELK_WebService = &service_;
        DropLabelModel();
        context_.service = &service_;
        // A no-op wait lets store retries run without sleeping.
        options_.storeWait = [](int) {};
        ASSERT_TRUE(QDir().mkpath(LoginInfo.ImagePath + "b"));
        addBatch("b", 20, 20, 0, 0, 0);
        // Drops log lines from setup so tests count only their own.
        DiscardPendingLog();
    }
    void TearDown() override {
        ZELK_WebService = nullptr;
        DropLabelModel();
        LoginInfo.setSignIn({});
        LoginInfo.WebWSDL.clear();
        PipelineStoreTest::TearDown();
    }

    void configureStore(const QString& secret) {
        // The settings cache is cleared first so the next read sees the new [OSS] section. Vhost
        // is the simulator's host, so store requests reach it.
        ClearSettingsCache();
        writeConfig(QStringLiteral("[OSS]\nEndpoint=oss.invalid\nBucket=zelk-demo\n"
                                   "AccessKeyId=demo-key-id\nAccessKeySecret=%1\nVhost=%2\n")
                        .arg(secret, sim_->host())
                        .toUtf8());
    }

    // A paper with its row and two JPEG images; the back one is 80 x 60.
    TScanPaper scannedPaper(const QString& id, const QString& studentNumber, int uplBefore = 0) {
        TScanPaper paper = Paper(id, "b");
        paper.StudentNumber = studentNumber;
        paper.ImagePathA = LoginInfo.ImagePath + "b/" + id + "_A.jpg";
        paper.ImagePathB = LoginInfo.ImagePath + "b/" + id + "_B.jpg";
        // The front is 64 x 48 and the back is 80 x 60. Because the sizes differ, the asserted 80
        // x 60 can only come from the back image.
        cv::imwrite(paper.ImagePathA.toStdString(), cv::Mat(48, 64, CV_8UC1, cv::Scalar(200)));
        cv::imwrite(paper.ImagePathB.toStdString(), cv::Mat(60, 80, CV_8UC1, cv::Scalar(90)));
        // The row matches the front image's name, with uplBefore as its stored result.
        addPaper(id, "b", 1, uplBefore, id + "_A.jpg");
        return paper;
    }

    // Uploads the papers with `threads` upload threads until `notices`
    // notices arrived.
    void upload(const QList<TScanPaper>& papers, int notices, int threads = 1) {
        AddUploadTask(papers, false);
        std::vector<std::unique_ptr<TUploadThread>> workers;
        for (int i = 0; i < threads; ++i) {
            workers.push_back(std::make_unique<TUploadThread>(*host_, options_, context_));
        }
        // Waiting for notices rather than an empty registry, since a notice is posted only after
        // the result is stored.
        EXPECT_TRUE(waitForNotices(notices));
        for (auto& worker : workers) {
            worker->Stop();
        }
        // Each worker is asked to stop, then all must finish within 30 seconds so no thread
        // outlives the fixture.
        EXPECT_TRUE(host_->WaitUntil(
            [&]() {
                return std::all_of(workers.begin(), workers.end(),
                                   [](const auto& w) { return w->isFinished(); });
            },
            30000));
    }

    QString stored(const QString& id) {
        return value("select PaperState || '|' || UplResult from tScanPaperData where id = ?",
                     {id});
    }
    // Reads the object the simulator saved under this file's key; the test expects it empty when
    // nothing was stored.
    QByteArray storedObject(const QString& localFile) {
        return readFile(sim_->dataFolder() + "/oss/" + OssObjectKey(kUploadFolder, localFile));
    }
    // The score the simulator received most recently.
    QJsonObject lastScore() { return sim_->receivedScores().last(); }

    TWebServiceClass service_;
    TUploadThreadOptions options_;
    TPipelineContext context_;
};

// On a clean upload the row gets UplResult 1, UplCount becomes 1, and both images reach the store
// byte for byte. The score carries the paper's fields, one notice follows, and the registry ends
// empty.
TEST_F(UploadThreadSim, CleanPaperEndsUploadedWithItsImagesInTheStore) {
    TScanPaper paper = scannedPaper("p1", "20240102");
    paper.MinSubjectMatchingRate = 0.87;
    upload({paper}, 1);

    EXPECT_EQ(stored("p1"), "200-上传成功|1");
    EXPECT_EQ(counters("b"), "20 0 1 0");
    EXPECT_EQ(storedObject(paper.ImagePathA), readFile(paper.ImagePathA));
    EXPECT_EQ(storedObject(paper.ImagePathB), readFile(paper.ImagePathB));
    EXPECT_FALSE(readFile(paper.ImagePathB).isEmpty());

    const QJsonObject score = lastScore();
    EXPECT_EQ(score["studentNumber"].toString(), "20240102");
    EXPECT_EQ(score["uploadFilesPathA"].toString(), "/" + kUploadFolder + "p1_A.jpg");
    EXPECT_EQ(score["uploadFilesPathB"].toString(), "/" + kUploadFolder + "p1_B.jpg");
    EXPECT_EQ(score["picWidth"].toString(), "80");
    EXPECT_EQ(score["picHeight"].toString(), "60");
    EXPECT_EQ(score["objectiveStr"].toString(), "1.A,2.BD,3.*");
    EXPECT_EQ(score["examCrousId"].toString(), "ECE2001K02");
    EXPECT_EQ(score["info"].toString(), "MinSubjectMatchingRate=9");

    ASSERT_EQ(host_->Notices().size(), 1);
    EXPECT_EQ(host_->Notices().first().message, 2025);
    EXPECT_EQ(host_->Notices().first().paper.PaperState, "200-上传成功");
    EXPECT_EQ(UploadTaskList.Count(), 0);
    EXPECT_EQ(loggedLines("[TUploadThread.Execute][Info]上传工作流操作总时:").size(), 1);
    EXPECT_TRUE(loggedLines("[Error]").isEmpty());
}

TEST_F(UploadThreadSim, PlatformRefusalKeepsTheFailureAndItsText) {
    // The platform expires every token and the stored password no longer
    // signs in, so the platform refuses the reading.
    ASSERT_EQ(GetUploadPath(kPaperCode), kUploadFolder);  // fetched while the platform answers
    TSignInFields signIn = LoginInfo.signIn();
    signIn.LoginPwd = "changed";
    LoginInfo.setSignIn(signIn);
    sim_->expireTokens();
    // Exactly one more upload-score call shows the score was sent once and refused, not retried.
    const int calls = sim_->uploadScoreCalls();

    upload({scannedPaper("p1", "20240103")}, 1);

    EXPECT_EQ(stored("p1"), "208-令牌已失效,请重新登录|-1");
    EXPECT_EQ(counters("b"), "20 0 0 1");
    EXPECT_EQ(sim_->uploadScoreCalls(), calls + 1);
    EXPECT_EQ(host_->Notices().first().paper.PaperState, "208-令牌已失效,请重新登录");
}

// A wrong secret makes the store answer 403. The front image is not stored and the score is never
// sent. The error is logged once, and the secret never appears in the log.
TEST_F(UploadThreadSim, StoreFailureStopsBeforeTheBackImageAndThePlatform) {
    configureStore(QStringLiteral("wrong-secret"));
    const int calls = sim_->uploadScoreCalls();
    const TScanPaper paper = scannedPaper("refusedByStore", "20240104");

    upload({paper}, 1);

    // The state says the store refused, not that the image is at fault.
    EXPECT_EQ(stored("refusedByStore"), "205-正面图像上传失败(对象存储拒绝，HTTP 403)|-1");
    EXPECT_EQ(counters("b"), "20 0 0 1");
    EXPECT_EQ(sim_->uploadScoreCalls(), calls);
    EXPECT_TRUE(storedObject(paper.ImagePathA).isEmpty());
    EXPECT_EQ(loggedLines("[TUploadThread.UploadImageAndScore][Error]205-正面图像上传失败," +
                          paper.ImagePathA)
                  .size(),
              1);
    EXPECT_TRUE(loggedLines("wrong-secret").isEmpty());
}

TEST_F(UploadThreadSim, UnreachableStoreIsNamedInTheStateAndToldOnce) {
    ClearSettingsCache();
    // Nothing listens on the discard port of this machine.
    writeConfig(
        QByteArrayLiteral("[OSS]\nEndpoint=oss.invalid\nBucket=zelk-demo\n"
                          "AccessKeyId=demo-key-id\nAccessKeySecret=s\n"
                          "Vhost=127.0.0.1:9\n"));
    // One request of two sheets: one notice when both are done.
    upload({scannedPaper("unreachable", "20240105"), scannedPaper("alsoUnreachable", "20240106")},
           1);
    const QString state = stored("unreachable");
    EXPECT_TRUE(state.startsWith("205-正面图像上传失败(对象存储无法连接：")) << state.toStdString();
    EXPECT_TRUE(state.endsWith(")|-1")) << state.toStdString();
    // One notice for the outage, not one per sheet; and one when it is over.
    const auto storeTips = [this]() { return host_->Events().count("tips 对象存储"); };
    EXPECT_EQ(storeTips(), 1);
    EXPECT_FALSE(host_->Reachable(TPipelineHost::TPeer::ObjectStore));
    configureStore(QStringLiteral("demo-key-secret"));
    // Events are cleared here, so the single tip counted after the next upload is the one that
    // reports the store as reachable again.
    host_->ClearRecords();
    upload({scannedPaper("back", "20240107")}, 1);
    EXPECT_EQ(stored("back"), "200-上传成功|1");
    EXPECT_EQ(storeTips(), 1);
    EXPECT_TRUE(host_->Reachable(TPipelineHost::TPeer::ObjectStore));
}

struct NoImageCase {
    const char* name;
    int isUpdate;
    int isDelete;
    int uplBefore;
    const char* state;
    const char* counters;
};

// A withdrawal of an uploaded paper moves its count from UplCount to UplErrCount, matching
// withdrawalAccepted above. An admission-number update keeps UplCount at 1.
const NoImageCase kNoImageCases[] = {
    {"withdrawal", 0, 1, 1, "200-撤销成功|1", "20 0 0 1"},
    {"admissionNumberUpdate", 2, 0, 1, "200-准考证号更新成功|1", "20 0 1 0"},
};

TEST_F(UploadThreadSim, WithdrawalAndAdmissionNumberUpdateSendNoImages) {
    for (const NoImageCase& c : kNoImageCases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty paper table and reset counters.
        exec("delete from tScanPaperData", {});
        exec("update tBatchInfo set UplCount = ?, UplErrCount = 0", {c.uplBefore});
        host_->ClearRecords();
        TScanPaper paper = scannedPaper(c.name, "20240105", c.uplBefore);
        paper.IsUpdate = c.isUpdate;
        paper.IsDelete = c.isDelete;
        paper.replaceNumber = c.isUpdate == 2 ? "20240106" : "";
        QFile::remove(paper.ImagePathA);  // not needed
        // An unchanged request count proves no image was sent to the store.
        const int requests = sim_->storeRequests();

        upload({paper}, 1);

        EXPECT_EQ(stored(c.name), c.state);
        EXPECT_EQ(counters("b"), c.counters);
        EXPECT_EQ(sim_->storeRequests(), requests);
        const QJsonObject score = lastScore();
        // The score still names the image, without the upload folder, and sends zero sizes.
        EXPECT_EQ(score["uploadFilesPathA"].toString(), "/" + QString(c.name) + "_A.jpg");
        EXPECT_EQ(score["picWidth"].toString(), "0");
        EXPECT_EQ(score["picHeight"].toString(), "0");
        EXPECT_EQ(score["isDelete"].toString(), QString::number(c.isDelete));
        EXPECT_EQ(score["isUpdate"].toString(), QString::number(c.isUpdate));
        EXPECT_EQ(score["replaceNumber"].toString(), paper.replaceNumber);
    }
}

// A missing front gives 202 and a missing back gives 203. Neither reaches the store or the
// platform, and both count as errors, hence UplErrCount 2.
TEST_F(UploadThreadSim, MissingImageStopsBeforeTheStoreAndThePlatform) {
    struct Case {
        const char* name;
        bool front;
        const char* state;
    };
    for (const Case& c :
         {Case{"front", true, "202-正面图像丢失|-1"}, Case{"back", false, "203-反面图像丢失|-1"}}) {
        SCOPED_TRACE(c.name);
        host_->ClearRecords();
        const TScanPaper paper = scannedPaper(c.name, "20240107");
        ASSERT_TRUE(QFile::remove(c.front ? paper.ImagePathA : paper.ImagePathB));
        const int requests = sim_->storeRequests();
        const int calls = sim_->uploadScoreCalls();

        upload({paper}, 1);

        EXPECT_EQ(stored(c.name), c.state);
        EXPECT_EQ(sim_->storeRequests(), requests);
        EXPECT_EQ(sim_->uploadScoreCalls(), calls);
    }
    EXPECT_EQ(counters("b"), "20 0 0 2");
}

TEST_F(UploadThreadSim, TwoThreadsNeverTakeOneEntry) {
    QList<TScanPaper> papers;
    for (int i = 1; i <= 12; ++i) {
        // The student numbers are padded, e.g. 20240001, so each paper has its own number.
        TScanPaper paper = scannedPaper(QStringLiteral("p%1").arg(i),
                                        QStringLiteral("2024%1").arg(i, 4, 10, QLatin1Char('0')));
        // A distinct MsgId makes each paper its own request, so each one must get a notice.
        paper.MsgId = i;
        papers.append(paper);
    }
    const qsizetype scoresBefore = sim_->receivedScores().size();

    // Twelve notices for twelve distinct IDs and twelve received scores show that no paper was
    // lost or sent twice by the two threads.
    upload(papers, 12, 2);

    QSet<QString> noticed;
    for (const auto& notice : host_->Notices()) {
        noticed.insert(notice.paper.ID);
    }
    EXPECT_EQ(noticed.size(), 12);
    EXPECT_EQ(host_->Notices().size(), 12);
    const QList<QJsonObject> scores = sim_->receivedScores().mid(scoresBefore);
    EXPECT_EQ(scores.size(), 12);
    EXPECT_EQ(counters("b"), "20 0 12 0");
    EXPECT_EQ(UploadTaskList.Count(), 0);
    EXPECT_EQ(host_->UploadTaskQty(), 0);
}

TEST_F(UploadThreadSim, ClearingTheRegistryDuringAnUploadLetsItFinishAlone) {
    // The first store request fails; while the thread waits to try again the
    // operator empties the registry.
    std::atomic<int> waits{0};
    // Only the first wait clears the registry; the count of 1 checked later shows the store was
    // retried exactly once.
    options_.storeWait = [&](int) {
        if (waits++ == 0) {
            UploadTaskList.Clear();
        }
    };
    sim_->failStoreRequests(1);
    const TScanPaper first = scannedPaper("p1", "20240108");
    const TScanPaper second = scannedPaper("p2", "20240109");  // same request

    // p1 still finishes as uploaded and notifies alone, because Finish finds no sibling after the
    // clear. p2 was never taken, so its row keeps its initial state.
    upload({first, second}, 1);

    EXPECT_EQ(waits.load(), 1);
    EXPECT_EQ(stored("p1"), "200-上传成功|1");
    EXPECT_EQ(stored("p2"), "101-等待识别|0");
    ASSERT_EQ(host_->Notices().size(), 1);
    EXPECT_EQ(host_->Notices().first().paper.ID, "p1");
    EXPECT_EQ(UploadTaskList.Count(), 0);
}

}  // namespace
}  // namespace tallisk
