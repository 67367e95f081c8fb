#include "pipeline/detect_thread.h"

#include "foundation/log.h"
#include "pipeline/paper_states.h"
#include "pipeline/task_list.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <stdexcept>

#include <unistd.h>

namespace tallisk {

namespace {

const QString kUpdateSource = QStringLiteral("TDetectThread.UpdateDB");

QVariant text(const QString& value) {
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

QSqlQuery run(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    ok = ok && query.exec();
    if (!ok) {
        throw std::runtime_error((sql + u',' + query.lastError().text()).toStdString());
    }
    return query;
}

struct TCounterChange {
    int det = 0;
    int detErr = 0;
};

TCounterChange DetectionCounterChange(int now, int before) {
    if (now == 1) {
        if (before == 0) {
            return {1, 0};
        }
        if (before == -1) {
            return {1, -1};
        }
    } else if (now == -1) {
        if (before == 0) {
            return {0, 1};
        }
        if (before == 1) {
            return {-1, 1};
        }
    }
    return {};
}

}  // namespace

void UpdateDetectedPaper(TPipelineHost& host, TScanPaper& paper) {
    try {
        const QSqlDatabase db = host.Connection();
        QSqlQuery row = run(db, QStringLiteral("Select DetResult from tScanPaperData where id = ?"),
                            {paper.ID});
        if (!row.next()) {
            paper.PaperState = QString::fromUtf8(PaperStates::kDetectRowMissing);
            WriteLog(kUpdateSource, paper.PaperState + u',' + paper.ID, LogError);
            return;
        }
        const int before = row.value(0).toInt();
        row.finish();
        run(db,
            QStringLiteral(
                "update tScanPaperData set PaperQCode = ?, PaperName = ?, GradeName = ?, "
                "ClassName = ?, StudentID = ?, StudentNumber = ?, StudentName = ?, "
                "PaperAnswer = ?, NoneFlag = ?, PaperState = ?, OffSet = ?, DetResult = ?, "
                "ExamCourseID = ?, DetectJSON = ?, UnfilledCount = ?, IsLocalJSON = ? "
                "where id = ?"),
            {text(paper.PaperQcode), text(paper.PaperName), text(paper.GradeName),
             text(paper.ClassName), text(paper.StudentId), text(paper.StudentNumber),
             text(paper.StudentName), text(paper.PaperAnswer), paper.NoneFlag,
             text(paper.PaperState), text(paper.OffSet), paper.DetResult, text(paper.ExamCourseID),
             text(paper.DetectJson), paper.UnfilledCount, paper.IsLocalJSON ? 1 : 0, paper.ID});

        const TCounterChange change = DetectionCounterChange(paper.DetResult, before);
        if (change.det == 0 && change.detErr == 0) {
            return;
        }
        QSqlQuery batch =
            run(db,
                QStringLiteral(
                    "Select DetCount, DetErrCount, NumCount from tBatchInfo where BatchID = ?"),
                {paper.BatchID});
        if (!batch.next()) {
            paper.PaperState = QString::fromUtf8(PaperStates::kDetectBatchMissing);
            WriteLog(kUpdateSource, paper.PaperState + u',' + paper.BatchID, LogError);
            return;
        }
        const int detCount = batch.value(0).toInt() + change.det;
        const int detErrCount = batch.value(1).toInt() + change.detErr;
        const int numCount = batch.value(2).toInt();
        batch.finish();
        run(db,
            QStringLiteral("update tBatchInfo set DetCount = ?, DetErrCount = ? where BatchID = ?"),
            {detCount, detErrCount, paper.BatchID});

        if (host.SelectedBatchId() == paper.BatchID) {
            host.ShowDetErrCount(detErrCount);
            const int counted = detCount + detErrCount;
            if ((counted == numCount || counted % 10 == 0) && host.AutoRefreshChecked()) {
                host.RefreshCurrentScan();
            }
        }
    } catch (const std::exception& error) {
        WriteLog(kUpdateSource, QString::fromUtf8(error.what()), LogError);
    }
}

TDetectThread::TDetectThread(TPipelineHost& host, TDetectorFactory factory)
    : host_(host), factory_(std::move(factory)) {
    start();
}

TDetectThread::~TDetectThread() {
    stop_.store(true);
    wait();
}

void TDetectThread::run() {
    const QString threadId = QString::number(gettid());
    WriteLog(QStringLiteral("TDetectThread.Create"), QStringLiteral("启动识别线程") + threadId,
             LogInfo);
    {
        std::unique_ptr<TPaperDetector> detector = factory_ ? factory_() : nullptr;
        while (!stop_.load()) {
            int count = 0;
            const std::optional<TDetectTaskData> task = DetectTaskList.Take(&count);
            detectTaskCount_.store(count);
            if (!task || detector == nullptr) {
                host_.ReportDetectTaskQty(count);
                QThread::msleep(50);
                continue;
            }
            DetectOne(*detector, *task);
        }
    }
    WriteLog(QStringLiteral("TDetectThread.Destroy"), QStringLiteral("销毁识别线程") + threadId,
             LogInfo);
}

void TDetectThread::DetectOne(TPaperDetector& detector, const TDetectTaskData& task) {
    FScanPaper = TScanPaper();
    try {
        detector.BeginDetectPaper(task, FScanPaper);
    } catch (const std::exception& error) {
        // The detection task catches its own errors; this only keeps a
        // faulty one from ending the process.
        FScanPaper.DetResult = -1;
        FScanPaper.PaperState = QString::fromUtf8(PaperStates::kDetectFlowError);
        WriteLog(QStringLiteral("TDetectThread.Execute"),
                 FScanPaper.PaperState + u',' + QString::fromUtf8(error.what()), LogError);
    }

    std::optional<TScanPaper> upload;
    if (FScanPaper.DetResult == 1 && task.AddUploadTask) {
        FScanPaper.PaperState = QString::fromUtf8(PaperStates::kWaitingUpload);
        upload = FScanPaper;
    }

    host_.Synchronize([this]() { UpdateDetectedPaper(host_, FScanPaper); });

    // Queued only once the row holds the detection: an upload thread taking
    // the paper at once must not have its result overwritten by it.
    if (upload) {
        const int uploads = AddUploadTask(std::move(*upload), false);
        uploadTaskCount_.store(uploads);
        host_.ReportUploadTaskQty(uploads);
    }

    // Finished last, so that the two registries are never empty together
    // while this paper still has work ahead (a headless run waits for that).
    const TTaskFinish finish = DetectTaskList.Finish(task);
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
