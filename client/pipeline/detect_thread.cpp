#include "pipeline/detect_thread.h"

#include "foundation/log.h"
#include "foundation/log_categories.h"
#include "pipeline/paper_states.h"
#include "pipeline/paper_store.h"
#include "store/data_module.h"

namespace tallisk {

namespace {

const QString kUpdateSource = QStringLiteral("TDetectThread.UpdateDB");

}  // namespace

void UpdateDetectedPaper(TPipelineHost& host, TScanPaper& paper) {
    try {
        const TStoredDetection stored =
            StoreDetectionResult(host.Connection(), paper, kUpdateSource);
        if (!stored.counted) {
            return;
        }
        const TBatchCounters& batch = stored.batch;
        if (host.SelectedBatchId() == paper.BatchID) {
            host.ShowDetErrCount(batch.err);
            const int counted = batch.ok + batch.err;
            if ((counted == batch.of || counted % 10 == 0) && host.AutoRefreshChecked()) {
                host.RefreshCurrentScan();
            }
        }
    } catch (const std::exception& error) {
        WriteLog(kUpdateSource, QString::fromUtf8(error.what()), LogError);
    }
}

TDetectThread::TDetectThread(TPipelineHost& host, TDetectorFactory factory,
                             TPipelineContext context)
    : TRegistryThread(host, QStringLiteral("TDetectThread"), QStringLiteral("识别线程")),
      factory_(std::move(factory)),
      context_(context) {
    start();
}

TDetectThread::~TDetectThread() {
    StopAndWait();
}

void TDetectThread::Work() {
    const std::unique_ptr<TPaperDetector> detector = factory_ ? factory_() : nullptr;
    TakeUntilStopped([&]() {
        // Without a detector nothing is taken: a taken task would never be
        // finished.
        int count = 0;
        std::optional<TDetectTaskData> task;
        if (detector) {
            task = context_.detectTasks->Take(&count);
        } else {
            count = context_.detectTasks->Count();
        }
        detectTaskCount_.store(count);
        if (!task) {
            host_.ReportDetectTaskQty(count);
            return false;
        }
        DetectOne(*detector, *task);
        return true;
    });
}

void TDetectThread::DetectOne(TPaperDetector& detector, const TDetectTaskData& task) {
    FScanPaper = TScanPaper();
    try {
        detector.BeginDetectPaper(task, FScanPaper);
    } catch (const std::exception& error) {
        // The detection task catches its own errors; this only keeps a
        // faulty one from ending the process.
        FScanPaper.DetResult = -1;
        MarkPaper(FScanPaper, PaperStates::kDetectFlowError, QString::fromUtf8(error.what()),
                  QStringLiteral("TDetectThread.Execute"));
    }

    qCDebug(lcPipeline) << "detected paper" << FScanPaper.ID << "of batch" << FScanPaper.BatchID
                        << "result" << FScanPaper.DetResult << FScanPaper.PaperState;

    // On the store's thread: whether the student's sheet went up already
    // decides whether this one is queued for upload.
    std::optional<TScanPaper> upload;
    host_.Synchronize([this, &task, &upload]() {
        try {
            HoldRepeatedStudent(host_.Connection(), FScanPaper);
        } catch (const std::exception& error) {
            WriteLog(QStringLiteral("TDetectThread.UpdateDB"), QString::fromUtf8(error.what()),
                     LogError);
        }
        if (FScanPaper.DetResult == 1 && task.AddUploadTask) {
            FScanPaper.PaperState = QString::fromUtf8(PaperStates::kWaitingUpload);
            upload = FScanPaper;
        }
        UpdateDetectedPaper(host_, FScanPaper);
        if (FScanPaper.NotInRoster) {
            host_.AddTips(QObject::tr("准考证号不在考生名单中"),
                          QObject::tr("试卷 %1 的准考证号 %2 不在考生名单中，由平台决定是否接受")
                              .arg(FScanPaper.ImagePathA, FScanPaper.StudentNumber),
                          QStringLiteral("0"), QStringLiteral("重要"));
        }
    });

    // Queued only once the row holds the detection: an upload thread taking
    // the paper at once must not have its result overwritten by it.
    if (upload) {
        const int uploads = context_.uploadTasks->Add(std::move(*upload), false);
        uploadTaskCount_.store(uploads);
        host_.ReportUploadTaskQty(uploads);
    }

    // Finished last, so that the two registries are never empty together
    // while this paper still has work ahead (a headless run waits for that).
    const TTaskFinish finish = context_.detectTasks->Finish(task);
    detectTaskCount_.store(finish.Count);
    host_.ReportDetectTaskQty(finish.Count);

    if (task.Handle != 0 && !finish.SiblingPending) {
        FScanPaper.Handle = task.Handle;
        FScanPaper.MsgId = task.MsgId;
        host_.Synchronize(
            [this]() { host_.PaperNotice(TPipelineHost::kDetectNotice, FScanPaper); });
    }
    FScanPaper = TScanPaper();
}

}  // namespace tallisk
