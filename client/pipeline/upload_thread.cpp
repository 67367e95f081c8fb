#include "pipeline/upload_thread.h"

#include "foundation/common.h"
#include "foundation/log.h"
#include "objectstore/oss_files.h"
#include "pipeline/lookup_caches.h"
#include "pipeline/paper_states.h"
#include "pipeline/task_list.h"
#include "service/web_service.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <stdexcept>

#include <unistd.h>

namespace tallisk {

namespace {

const QString kUploadSource = QStringLiteral("TUploadThread.UploadImageAndScore");
const QString kUpdateSource = QStringLiteral("TUploadThread.UpdateDB");

float secondsOf(const QElapsedTimer& timer) {
    return static_cast<float>(timer.nsecsElapsed() / 1e9);
}

// The file name as the object store names the object: after the last "/" or "\".
QString fileNameOf(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

// A text the record always carries, empty rather than missing.
QString sent(const QString& value) {
    return value.isNull() ? QStringLiteral("") : value;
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
    int upl = 0;
    int uplErr = 0;
};

TCounterChange UploadCounterChange(int now, int before, int isDelete) {
    if (isDelete == 1) {
        // Only an accepted withdrawal of an uploaded paper counts.
        return now == 1 && before == 1 ? TCounterChange{-1, 1} : TCounterChange{};
    }
    if (isDelete != 0) {
        return {};
    }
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

PaperScoreInfo TUploadThread::ScoreInfoOf(const TScanPaper& paper, const QString& folder,
                                          const QString& picWidth, const QString& picHeight) {
    PaperScoreInfo score;
    score.qrcodeStr = sent(paper.PaperQcode);
    score.pageNum = QStringLiteral("1");
    score.studentNumber = sent(paper.StudentNumber);
    score.replaceNumber = sent(paper.replaceNumber);
    score.objectiveStr = sent(paper.PaperAnswer);
    score.objectiveStrModify = QStringLiteral("");
    score.uploadFilesPathA = u'/' + folder + fileNameOf(paper.ImagePathA);
    score.uploadFilesPathB = u'/' + folder + fileNameOf(paper.ImagePathB);
    score.picHeight = picHeight;
    score.picWidth = picWidth;
    score.isUpdate = QString::number(paper.IsUpdate);
    score.examType = QString::number(static_cast<int>(paper.ExamType));
    score.examCrousId = sent(paper.ExamCourseID);
    score.offset = sent(paper.OffSet);
    score.isDelete = QString::number(paper.IsDelete);
    score.examId = sent(paper.ExamId);
    score.mapJson = sent(paper.DetectJson);
    score.isException = sent(paper.isException);
    score.isLocalModel = paper.IsLocalJSON ? QStringLiteral("1") : QStringLiteral("0");
    if (paper.MinSubjectMatchingRate != 100.0) {
        score.info = QStringLiteral("MinSubjectMatchingRate=%1")
                         .arg(RoundHalfUp(paper.MinSubjectMatchingRate * 10));
    }
    return score;
}

bool TUploadThread::UploadImageAndScore(TScanPaper& paper, const TUploadThreadOptions& options,
                                        TUploadThrDebugInfo* debugInfo) {
    TUploadThrDebugInfo unused;
    TUploadThrDebugInfo& info = debugInfo != nullptr ? *debugInfo : unused;
    const auto fail = [&paper](const char* state, const QString& value) {
        paper.PaperState = QString::fromUtf8(state);
        WriteLog(kUploadSource, paper.PaperState + u',' + value, LogError);
        return false;
    };
    try {
        paper.UplResult = -1;
        QString folder;
        QString picWidth = QStringLiteral("0");
        QString picHeight = QStringLiteral("0");
        QElapsedTimer step;
        if (paper.IsUpdate != 2 && paper.IsDelete != 1) {
            step.start();
            const bool frontFound = QFileInfo(paper.ImagePathA).isFile();
            info.FindImageA = secondsOf(step);
            if (!frontFound) {
                return fail(PaperStates::kFrontLost, paper.ImagePathA);
            }
            step.start();
            const bool backFound = QFileInfo(paper.ImagePathB).isFile();
            info.FindImageB = secondsOf(step);
            if (!backFound) {
                return fail(PaperStates::kBackLost, paper.ImagePathB);
            }
            std::uint16_t width = 0;
            std::uint16_t height = 0;
            ReadJpegSize(paper.ImagePathB, width, height);
            picWidth = QString::number(width);
            picHeight = QString::number(height);

            step.start();
            folder = GetUploadPath(paper.PaperQcode).trimmed();
            info.GetUploadPath = secondsOf(step);
            if (folder.isEmpty()) {
                return fail(PaperStates::kNoUploadPath, paper.PaperQcode);
            }
            step.start();
            const bool frontSent = AliOssPutFile(folder, paper.ImagePathA, options.storeWait);
            info.UploadImageA = secondsOf(step);
            if (!frontSent) {
                return fail(PaperStates::kFrontUploadFailed, paper.ImagePathA);
            }
            step.start();
            const bool backSent = AliOssPutFile(folder, paper.ImagePathB, options.storeWait);
            info.UploadImageB = secondsOf(step);
            if (!backSent) {
                return fail(PaperStates::kBackUploadFailed, paper.ImagePathB);
            }
        }

        const PaperScoreInfo score = ScoreInfoOf(paper, folder, picWidth, picHeight);
        step.start();
        TWebServiceClass* service = options.service != nullptr ? options.service : ZELK_WebService;
        std::optional<ReturnBase> answer;
        if (service != nullptr) {
            answer = service->uploadScore(&score);
        } else {
            WriteLog(kUploadSource, QStringLiteral("ZELK_WebService对象为空"), LogError);
        }
        info.UploadScore = secondsOf(step);
        if (!answer) {
            paper.PaperState = QString::fromUtf8(PaperStates::kNoPlatformAnswer);
            return false;
        }
        if (answer->result != QLatin1String("00")) {
            paper.PaperState =
                QString::fromUtf8(PaperStates::kPlatformRefusedPrefix) + answer->resultStr;
            return false;
        }
        paper.UplResult = 1;
        if (paper.IsDelete == 1) {
            paper.PaperState = QString::fromUtf8(PaperStates::kWithdrawn);
        } else if (paper.IsUpdate == 2) {
            paper.PaperState = QString::fromUtf8(PaperStates::kAdmissionUpdated);
        } else {
            paper.PaperState = QString::fromUtf8(PaperStates::kUploaded);
        }
        return true;
    } catch (const std::exception& error) {
        return fail(PaperStates::kUploadFlowError, QString::fromUtf8(error.what()));
    }
}

void UpdateUploadedPaper(TPipelineHost& host, TScanPaper& paper) {
    try {
        const QSqlDatabase db = host.Connection();
        QSqlQuery row =
            paper.ID.isEmpty()
                ? run(db,
                      QStringLiteral("Select id, BatchId, UplResult from tScanPaperData where "
                                     "ImageNameA = ?"),
                      {LastPathSegment(paper.ImagePathA)})
                : run(db,
                      QStringLiteral(
                          "Select id, BatchId, UplResult from tScanPaperData where id = ?"),
                      {paper.ID});
        if (!row.next()) {
            paper.PaperState = QString::fromUtf8(PaperStates::kUploadRowMissing);
            WriteLog(kUpdateSource, paper.PaperState + u',' + paper.ID, LogError);
            return;
        }
        const QString rowId = row.value(0).toString();
        const QString batchId = row.value(1).toString();
        const int before = row.value(2).toInt();
        row.finish();
        if (paper.PaperState == QString::fromUtf8(PaperStates::kWaitingUpload)) {
            paper.PaperState =
                QString::fromUtf8(PaperStates::kWaitingUploadResult).arg(paper.UplResult);
        }
        run(db,
            QStringLiteral("update tScanPaperData set PaperState = ?, UplResult = ? where id = ?"),
            {sent(paper.PaperState), paper.UplResult, rowId});

        const TCounterChange change = UploadCounterChange(paper.UplResult, before, paper.IsDelete);
        if (change.upl == 0 && change.uplErr == 0) {
            return;
        }
        QSqlQuery batch =
            run(db,
                QStringLiteral(
                    "Select UplCount, UplErrCount, DetCount from tBatchInfo where BatchID = ?"),
                {batchId});
        if (!batch.next()) {
            paper.PaperState = QString::fromUtf8(PaperStates::kUploadBatchMissing);
            WriteLog(kUpdateSource, paper.PaperState + u',' + paper.BatchID, LogError);
            return;
        }
        const int uplCount = batch.value(0).toInt() + change.upl;
        const int uplErrCount = batch.value(1).toInt() + change.uplErr;
        const int detCount = batch.value(2).toInt();
        batch.finish();
        run(db,
            QStringLiteral("update tBatchInfo set UplCount = ?, UplErrCount = ? where BatchID = ?"),
            {uplCount, uplErrCount, batchId});

        if (host.SelectedBatchId() == batchId) {
            host.ShowUplErrCount(uplErrCount);
            const int counted = uplCount + uplErrCount;
            if (host.AutoRefreshChecked() && (counted == detCount || counted % 5 == 0)) {
                host.RefreshCurrentScan();
            }
            if (host.TotalProgressVisible() &&
                (counted % 10 == 0 || (counted == detCount && !host.IsScanning()))) {
                host.FindScanInfoTotal();
            }
        }
    } catch (const std::exception& error) {
        WriteLog(kUpdateSource, QString::fromUtf8(error.what()), LogError);
    }
}

TUploadThread::TUploadThread(TPipelineHost& host, TUploadThreadOptions options)
    : host_(host), options_(std::move(options)) {
    start();
}

TUploadThread::~TUploadThread() {
    stop_.store(true);
    wait();
}

void TUploadThread::run() {
    const QString threadId = QString::number(gettid());
    WriteLog(QStringLiteral("TUploadThread.Create"), QStringLiteral("启动上传线程") + threadId,
             LogInfo);
    while (!stop_.load()) {
        int count = 0;
        std::optional<TScanPaper> taken = UploadTaskList.Take(&count);
        uploadTaskCount_.store(count);
        if (!taken || count == 0) {
            host_.ReportUploadTaskQty(count);
            QThread::msleep(50);
            continue;
        }
        FScanPaper = std::move(*taken);
        UploadOne();
    }
    WriteLog(QStringLiteral("TUploadThread.Destroy"), QStringLiteral("销毁上传线程") + threadId,
             LogInfo);
}

void TUploadThread::UploadOne() {
    QElapsedTimer whole;
    whole.start();
    DebugInfo = TUploadThrDebugInfo();
    UploadImageAndScore(FScanPaper, options_, &DebugInfo);

    const TTaskFinish finish = UploadTaskList.Finish(FScanPaper);
    uploadTaskCount_.store(finish.Count);
    host_.ReportUploadTaskQty(finish.Count);

    QElapsedTimer step;
    step.start();
    host_.Synchronize([this]() { UpdateUploadedPaper(host_, FScanPaper); });
    DebugInfo.UpdateDB = secondsOf(step);

    if (FScanPaper.Handle != 0 && !finish.SiblingPending) {
        host_.Synchronize(
            [this]() { host_.PaperNotice(TPipelineHost::kUploadNotice, FScanPaper); });
    }
    FScanPaper = TScanPaper();
    DebugInfo.WorkFlow = secondsOf(whole);
    WriteLog(QStringLiteral("TUploadThread.Execute"),
             QString::asprintf("上传工作流操作总时:%f秒，其中获取上传路径%f秒,本地搜索正面图像%f秒,"
                               "上传正面图像%f秒,本地搜索反面图像%f秒,上传反面图像%f秒,"
                               "上传答题卡内容%f秒,更新本地数据%f秒",
                               double(DebugInfo.WorkFlow), double(DebugInfo.GetUploadPath),
                               double(DebugInfo.FindImageA), double(DebugInfo.UploadImageA),
                               double(DebugInfo.FindImageB), double(DebugInfo.UploadImageB),
                               double(DebugInfo.UploadScore), double(DebugInfo.UpdateDB)),
             LogInfo);
}

}  // namespace tallisk
