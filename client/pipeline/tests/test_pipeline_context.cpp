// The worker threads work on the context they are given, not on the
// process's registries and platform client.
#include "pipeline/detect_thread.h"
#include "pipeline/paper_states.h"
#include "pipeline/upload_thread.h"
#include "pipeline_test_support.h"
#include "service/record_values.h"
#include "service/web_service.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMutex>

#include <atomic>

namespace tallisk {
namespace {

using testing::PipelineStoreTest;

// Every paper reads cleanly.
class TCleanDetector : public TPaperDetector {
  public:
    // Replaces the whole paper and marks it recognised with DetResult 1, so each detection yields
    // a paper ready to queue for upload.
    void BeginDetectPaper(const TDetectTaskData& task, TScanPaper& paper) override {
        paper = TScanPaper();
        paper.ID = task.ID;
        paper.BatchID = task.BatchId;
        paper.DetResult = 1;
        paper.PaperState = QString::fromUtf8(PaperStates::kRecognised);
    }
};

// A platform that accepts every call with "00" and counts the calls.
class TAcceptingTransport : public TSoapTransport {
  public:
    // Answers with the operation name decoded from the request envelope, so whatever operation is
    // called gets a well-formed "00" reply.
    THttpAnswer post(const QString&, const QByteArray& envelope, int) override {
        ++calls;
        const QString operation = soap::decodeEnvelope(envelope).wrapper.name;
        const ReturnBase accepted{QString(), QStringLiteral("00"), QString()};
        return {200, soap::encodeResponse(soap::Namespaces::defaultService(), operation,
                                          recordToValue(accepted))};
    }
    std::atomic<int> calls{0};
};

// Caches over a source that knows nothing and counts the label model asks.
class TEmptySource : public TLookupSource {
  public:
    std::optional<ReturnLabelModel> getLabelModel(const QString&) override {
        ++labelModelAsks;
        return {};
    }
    std::optional<ReturnItemExamCoursInfo> getExamCoursInfo(const QString&, const QString&,
                                                            const QString&) override {
        return {};
    }
    std::atomic<int> labelModelAsks{0};
};

// One mutex serves all three caches, and the label-model source answers nothing.
class PipelineContext : public PipelineStoreTest {
  protected:
    TTaskList<TDetectTaskData> detectTasks_;
    TTaskList<TScanPaper> uploadTasks_;
    QMutex lock_;
    TEmptySource source_;
    TLabelModelCache models_{lock_, source_};
    TCourseInfoCache courses_{lock_, source_};
    TLocalTemplateCache templates_{lock_};

    // The last member is left null; the upload test sets service itself.
    TPipelineContext context() {
        return {&detectTasks_, &uploadTasks_, &models_, &courses_, &templates_, nullptr};
    }
};

// "mine" goes only on the context's detection list and "global" only on the process-wide one.
// After the first notice the thread is stopped and given up to 30 seconds to finish.
TEST_F(PipelineContext, DetectionTakesAndQueuesOnTheContextsRegistriesOnly) {
    addBatch("b", 2, 0, 0, 0, 0);
    addPaper("mine", "b", 0, 0);
    addPaper("global", "b", 0, 0);
    TDetectTaskData task;
    task.ID = "mine";
    task.BatchId = "b";
    task.Handle = 1;
    task.MsgId = 1;
    task.AddUploadTask = true;
    detectTasks_.Add(task, false);
    task.ID = "global";
    DetectTaskList.Add(task, false);

    TDetectThread thread(
        *host_, [] { return std::make_unique<TCleanDetector>(); }, context());
    ASSERT_TRUE(waitForNotices(1));
    thread.Stop();
    ASSERT_TRUE(host_->WaitUntil([&]() { return thread.isFinished(); }, 30000));

    EXPECT_EQ(detectTasks_.Count(), 0);
    ASSERT_EQ(uploadTasks_.Count(), 1);
    EXPECT_EQ(uploadTasks_.Snapshot().first().ID, "mine");
    EXPECT_EQ(DetectTaskList.Count(), 1) << "the process's registry was taken from";
    EXPECT_EQ(UploadTaskList.Count(), 0) << "the paper went to the process's registry";
    EXPECT_EQ(host_->Notices().size(), 1);
}

TEST_F(PipelineContext, UploadSendsThroughTheContextsClientAndFolderSource) {
    LoginInfo.WebWSDL = QStringLiteral("http://127.0.0.1:9/webservice/ZelkService?wsdl");
    LoginInfo.setSignIn({"demo", "demo123", "u1", "Demo", "TOKEN"});
    auto transport = std::make_shared<TAcceptingTransport>();
    TWebServiceClass service(transport);
    // The process-wide client is null, so any platform call must go through the context's client.
    ASSERT_EQ(ZELK_WebService, nullptr);
    TPipelineContext mine = context();
    mine.service = &service;

    // An admission-number update sends no images: the reading goes straight
    // to the context's client.
    TScanPaper update;
    // IsUpdate 2 marks an admission-number update.
    update.IsUpdate = 2;
    EXPECT_TRUE(TUploadThread::UploadImageAndScore(update, {}, mine));
    EXPECT_EQ(update.PaperState, QString::fromUtf8(PaperStates::kAdmissionUpdated));
    EXPECT_EQ(transport->calls.load(), 1);

    // A sheet's upload folder comes from the context's label models, which
    // know no model here: nothing reaches the store or the platform.
    addPaper("p", "b", 1, 0);
    TScanPaper sheet;
    sheet.PaperQcode = "P2001K02";
    sheet.ImagePathA = home() + "/a.jpg";
    sheet.ImagePathB = home() + "/b.jpg";
    // Both image files exist, so the failure below comes from the missing upload folder, not from
    // missing images.
    for (const QString& path : {sheet.ImagePathA, sheet.ImagePathB}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
    }
    EXPECT_FALSE(TUploadThread::UploadImageAndScore(sheet, {}, mine));
    EXPECT_TRUE(sheet.PaperState.startsWith(QString::fromUtf8(PaperStates::kNoUploadPath)))
        << sheet.PaperState.toStdString();
    // The label-model source was asked once, and the transport count is still 1 from the update.
    EXPECT_EQ(source_.labelModelAsks.load(), 1);
    EXPECT_EQ(transport->calls.load(), 1);
}

}  // namespace
}  // namespace tallisk
