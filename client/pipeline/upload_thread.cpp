/*
 * Runs the upload of scanned papers: a worker thread takes a paper from the context's upload
 * registry, sends its front and back images to the object store and its reading to the platform,
 * then has the host's thread write the outcome into tScanPaperData and move the batch's upload
 * counters. UploadImageAndScore does the network part and leaves its outcome in the paper's
 * UplResult and PaperState. UpdateUploadedPaper turns these into the stored row and a counter
 * change, with StoredUploadResult and UploadCounterChange deciding what a withdrawal leaves
 * behind. FScanPaper is reset only after the Synchronize calls that read it.
 */
#include "pipeline/upload_thread.h"

#include "foundation/common.h"
#include "foundation/log.h"
#include "foundation/log_categories.h"
#include "objectstore/oss_files.h"
#include "pipeline/paper_states.h"
#include "pipeline/paper_store.h"
#include "service/web_service.h"
#include "store/data_module.h"

#include <QFileInfo>

namespace tallisk {

namespace {

const QString kUploadSource = QStringLiteral("TUploadThread.UploadImageAndScore");
const QString kUpdateSource = QStringLiteral("TUploadThread.UpdateDB");

// The nanoseconds are divided as a double before narrowing, so 250000000 ns gives 0.25.
float secondsOf(const QElapsedTimer& timer) {
    return static_cast<float>(timer.nsecsElapsed() / 1e9);
}

const TBatchCounterSql kUploadCounters{
    QStringLiteral("Select UplCount, UplErrCount, DetCount from tBatchInfo where BatchID = ?"),
    QStringLiteral("update tBatchInfo set UplCount = ?, UplErrCount = ? where BatchID = ?")};

// For a normal upload (isDelete 0) the change is whatever ResultCounterChange gives for the new
// and previous results. Any isDelete other than 0 or 1 changes nothing.
TCounterChange UploadCounterChange(int now, int before, int isDelete) {
    if (isDelete == 1) {
        // Only an accepted withdrawal of an uploaded paper counts.
        return now == 1 && before == 1 ? TCounterChange{-1, 1} : TCounterChange{};
    }
    return isDelete == 0 ? ResultCounterChange(now, before) : TCounterChange{};
}

}  // namespace

int StoredUploadResult(const TScanPaper& paper, int before) {
    // A withdrawal the platform did not take leaves the score on the
    // platform: the row stays uploaded, its state tells the failure, and a
    // retry withdraws it again instead of uploading the revoked score afresh.
    if (paper.IsDelete == 1 && paper.UplResult != 1 && before == 1) {
        return before;
    }
    // Example: a withdrawal with UplResult -1 and before 1 keeps 1. A withdrawal of a row stored
    // as 0 stores the task's -1.
    return paper.UplResult;
}

PaperScoreInfo TUploadThread::ScoreInfoOf(const TScanPaper& paper, const QString& folder,
                                          const QString& picWidth, const QString& picHeight) {
    PaperScoreInfo score;
    // NonNullText is used on every text field, so the record is built from the paper alone.
    score.qrcodeStr = NonNullText(paper.PaperQcode);
    score.pageNum = QStringLiteral("1");
    score.studentNumber = NonNullText(paper.StudentNumber);
    score.replaceNumber = NonNullText(paper.replaceNumber);
    score.objectiveStr = NonNullText(paper.PaperAnswer);
    score.objectiveStrModify = QStringLiteral("");
    // The object store names the objects by the same file names.
    score.uploadFilesPathA = u'/' + folder + FileNameOf(paper.ImagePathA);
    score.uploadFilesPathB = u'/' + folder + FileNameOf(paper.ImagePathB);
    score.picHeight = picHeight;
    score.picWidth = picWidth;
    score.isUpdate = QString::number(paper.IsUpdate);
    score.examType = QString::number(static_cast<int>(paper.ExamType));
    score.examCrousId = NonNullText(paper.ExamCourseID);
    score.offset = NonNullText(paper.OffSet);
    score.isDelete = QString::number(paper.IsDelete);
    score.examId = NonNullText(paper.ExamId);
    score.mapJson = NonNullText(paper.DetectJson);
    score.isException = NonNullText(paper.isException);
    score.isLocalModel = paper.IsLocalJSON ? QStringLiteral("1") : QStringLiteral("0");
    // Only a rate below or above 100 adds the info text. The rate is sent times ten through
    // RoundHalfUp, so 87.3 is passed as 873 before rounding.
    if (paper.MinSubjectMatchingRate != 100.0) {
        score.info = QStringLiteral("MinSubjectMatchingRate=%1")
                         .arg(RoundHalfUp(paper.MinSubjectMatchingRate * 10));
    }
    return score;
}

bool TUploadThread::UploadImageAndScore(TScanPaper& paper, const TUploadThreadOptions& options,
                                        const TPipelineContext& context,
                                        TUploadThrDebugInfo* debugInfo, TPeerContact* contact) {
    TUploadThrDebugInfo unused;
    // Points the timings and peer flags at local dummies when the caller passes null, so the steps
    // below can write them unconditionally.
    TUploadThrDebugInfo& info = debugInfo != nullptr ? *debugInfo : unused;
    TPeerContact unusedContact;
    TPeerContact& seen = contact != nullptr ? *contact : unusedContact;
    const auto fail = [&paper](const char* state, const QString& value) {
        MarkPaper(paper, state, value, kUploadSource);
        return false;
    };
    try {
        // Set first so that every early return, including the exception path, leaves the paper
        // marked as not uploaded.
        paper.UplResult = -1;
        QString folder;
        QString picWidth = QStringLiteral("0");
        QString picHeight = QStringLiteral("0");
        QElapsedTimer step;
        // An admission-number update (IsUpdate 2) and a withdrawal send only the score record,
        // with an empty folder and sizes "0".
        if (paper.IsUpdate != 2 && paper.IsDelete != 1) {
            step.start();
            const bool frontFound = QFileInfo(paper.ImagePathA).isFile();
            info.FindImageA = secondsOf(step);
            // The front is checked first, so a paper missing both images reports only the front as
            // lost.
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
            // The sizes sent with the score are those of the back image.
            ReadJpegSize(paper.ImagePathB, width, height);
            picWidth = QString::number(width);
            picHeight = QString::number(height);

            step.start();
            // Trimmed so that a path of only blanks counts as no upload folder.
            folder = context.labelModels->UploadPath(paper.PaperQcode).trimmed();
            info.GetUploadPath = secondsOf(step);
            if (folder.isEmpty()) {
                return fail(PaperStates::kNoUploadPath, paper.PaperQcode);
            }
            // The state says what failed: an unreachable store is no fault
            // of the image.
            const auto failSending = [&](const char* state, const QString& image,
                                         const TStoreProblem& problem) {
                // The state first gets the image path and the store's text, then the text again in
                // parentheses, and the contact records whether the store answered at all.
                fail(state, image + u' ' + problem.text);
                if (!problem.text.isEmpty()) {
                    paper.PaperState += u'(' + problem.text + u')';
                }
                seen.storeAnswered = problem.answered;
                seen.storeProblem = problem.text;
                return false;
            };
            // One problem record serves both puts. It is only read right after the put that
            // failed.
            TStoreProblem problem;
            step.start();
            const bool frontSent =
                AliOssPutFile(folder, paper.ImagePathA, options.storeWait, &problem);
            info.UploadImageA = secondsOf(step);
            if (!frontSent) {
                return failSending(PaperStates::kFrontUploadFailed, paper.ImagePathA, problem);
            }
            step.start();
            const bool backSent =
                AliOssPutFile(folder, paper.ImagePathB, options.storeWait, &problem);
            info.UploadImageB = secondsOf(step);
            if (!backSent) {
                return failSending(PaperStates::kBackUploadFailed, paper.ImagePathB, problem);
            }
            // Marked only after both puts succeed, so a paper with no images leaves the store
            // unreported.
            seen.storeAnswered = true;
        }

        const PaperScoreInfo score = ScoreInfoOf(paper, folder, picWidth, picHeight);
        step.start();
        TWebServiceClass* service = context.Service();
        std::optional<ReturnBase> answer;
        if (service != nullptr) {
            answer = service->uploadScore(&score);
        } else {
            // Without a client, answer stays empty and platformAnswered stays unset, so the
            // platform is not reported unreachable for a missing client.
            WriteLog(kUploadSource, QStringLiteral("ZELK_WebService对象为空"), LogError);
        }
        info.UploadScore = secondsOf(step);
        if (service != nullptr) {
            seen.platformAnswered = answer.has_value();
        }
        if (!answer) {
            paper.PaperState = QString::fromUtf8(PaperStates::kNoPlatformAnswer);
            return false;
        }
        // Only result "00" counts as accepted. Any other result puts the platform's resultStr
        // after the refusal prefix and leaves UplResult at -1.
        if (answer->result != QLatin1String("00")) {
            paper.PaperState =
                QString::fromUtf8(PaperStates::kPlatformRefusedPrefix) + answer->resultStr;
            return false;
        }
        paper.UplResult = 1;
        // A withdrawal is checked before an admission update, so a paper flagged as both ends as
        // withdrawn.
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

// Runs on the host's thread through Synchronize. It finds the paper's row by id, or by the front
// image's file name when the paper has no id, then stores the result and, when the counters
// change, refreshes the selected batch's view.
void UpdateUploadedPaper(TPipelineHost& host, TScanPaper& paper) {
    try {
        const QSqlDatabase db = host.Connection();
        const std::optional<QVariantList> row =
            paper.ID.isEmpty()
                ? FirstRow(db,
                           QStringLiteral("Select id, BatchId, UplResult from tScanPaperData "
                                          "where ImageNameA = ?"),
                           {LastPathSegment(paper.ImagePathA)})
                : FirstRow(db,
                           QStringLiteral(
                               "Select id, BatchId, UplResult from tScanPaperData where id = ?"),
                           {paper.ID});
        // With no row nothing is written and no counter moves.
        if (!row) {
            MarkPaper(paper, PaperStates::kUploadRowMissing, paper.ID, kUpdateSource);
            return;
        }
        const QString rowId = row->at(0).toString();
        const QString batchId = row->at(1).toString();
        const int before = row->at(2).toInt();
        // A paper still showing the waiting state gets the waiting-result text with its UplResult
        // filled in.
        if (paper.PaperState == QString::fromUtf8(PaperStates::kWaitingUpload)) {
            paper.PaperState =
                QString::fromUtf8(PaperStates::kWaitingUploadResult).arg(paper.UplResult);
        }
        ExecQuery(
            db,
            QStringLiteral("update tScanPaperData set PaperState = ?, UplResult = ? where id = ?"),
            {NonNullText(paper.PaperState), StoredUploadResult(paper, before), rowId});

        // The counter change is computed from the task's own result, not from the stored one. A
        // refused withdrawal therefore stores 1 but moves no counter.
        const TCounterChange change = UploadCounterChange(paper.UplResult, before, paper.IsDelete);
        if (change.none()) {
            return;
        }
        const std::optional<TBatchCounters> batch =
            AddToBatchCounters(db, batchId, kUploadCounters, change);
        if (!batch) {
            MarkPaper(paper, PaperStates::kUploadBatchMissing, paper.BatchID, kUpdateSource);
            return;
        }
        // Only the batch shown on screen updates the view. Example: ok 8, err 2 of 20 gives
        // counted 10, which refreshes the scan (10 % 5 == 0) and the totals (10 % 10 == 0).
        // Counted 20 refreshes the totals only when no scan is running.
        if (host.SelectedBatchId() == batchId) {
            host.ShowUplErrCount(batch->err);
            const int counted = batch->ok + batch->err;
            if (host.AutoRefreshChecked() && (counted == batch->of || counted % 5 == 0)) {
                host.RefreshCurrentScan();
            }
            if (host.TotalProgressVisible() &&
                (counted % 10 == 0 || (counted == batch->of && !host.IsScanning()))) {
                host.FindScanInfoTotal();
            }
        }
    } catch (const std::exception& error) {
        // Errors are only logged: the paper's state is left as it was.
        WriteLog(kUpdateSource, QString::fromUtf8(error.what()), LogError);
    }
}

TUploadThread::TUploadThread(TPipelineHost& host, TUploadThreadOptions options,
                             TPipelineContext context)
    : TRegistryThread(host, QStringLiteral("TUploadThread"), QStringLiteral("上传线程")),
      options_(std::move(options)),
      context_(context) {
    // Started in the body, after options_ and context_ are set, so Work never sees them unbuilt.
    start();
}

TUploadThread::~TUploadThread() {
    StopAndWait();
}

void TUploadThread::Work() {
    // Returning false tells TakeUntilStopped that no paper was taken. An empty registry still
    // reports its count to the host.
    TakeUntilStopped([this]() {
        int count = 0;
        std::optional<TScanPaper> taken = context_.uploadTasks->Take(&count);
        uploadTaskCount_.store(count);
        if (!taken || count == 0) {
            host_.ReportUploadTaskQty(count);
            return false;
        }
        FScanPaper = std::move(*taken);
        UploadOne();
        return true;
    });
}

void TUploadThread::UploadOne() {
    QElapsedTimer whole;
    whole.start();
    DebugInfo = TUploadThrDebugInfo();
    TPeerContact contact;
    const bool uploaded = UploadImageAndScore(FScanPaper, options_, context_, &DebugInfo, &contact);
    // Each peer is reported only when the upload reached it, so a paper with no images says
    // nothing about the store.
    if (contact.storeAnswered) {
        host_.ReportReachable(TPipelineHost::TPeer::ObjectStore, *contact.storeAnswered,
                              contact.storeProblem);
    }
    if (contact.platformAnswered) {
        host_.ReportReachable(TPipelineHost::TPeer::Platform, *contact.platformAnswered,
                              QObject::tr("没有应答"));
    }
    qCDebug(lcPipeline) << "upload of paper" << FScanPaper.ID << (uploaded ? "done" : "failed")
                        << FScanPaper.PaperState << "in" << whole.elapsed() << "ms";

    // The task is finished in the registry before the row is stored, and the remaining count is
    // reported at once.
    const TTaskFinish finish = context_.uploadTasks->Finish(FScanPaper);
    uploadTaskCount_.store(finish.Count);
    host_.ReportUploadTaskQty(finish.Count);

    QElapsedTimer step;
    step.start();
    host_.Synchronize([this]() { UpdateUploadedPaper(host_, FScanPaper); });
    // This time includes any wait for the host's thread.
    DebugInfo.UpdateDB = secondsOf(step);

    // The window is told only for papers with a handle, and only once no sibling task of the same
    // request is pending.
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
