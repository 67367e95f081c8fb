#include "scan/scan_session.h"

#include "foundation/common.h"
#include "foundation/errors.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "pipeline/paper_states.h"
#include "pipeline/task_list.h"
#include "store/data_module.h"

#include <QFileInfo>
#include <QThread>

namespace tallisk {

QString ExamTypeCaption(int examType) {
    switch (examType) {
        case int(ExamTypes::Exam_Unit):
            return QStringLiteral("单元考试");
        case int(ExamTypes::Exam_Unified):
            return QStringLiteral("统考联考");
        case int(ExamTypes::Exam_Internal):
            return QStringLiteral("校内考试");
        default:
            return QString();
    }
}

QString TScanSession::UnusedBatchId(TDM& dm) {
    QString id = NowStamp();
    while (dm.ReturnFirstFields(QStringLiteral("select count(*) from tBatchInfo where BatchID = ?"),
                                {id})
               .toInt() > 0) {
        QThread::msleep(100);
        id = NowStamp();
    }
    return id;
}

bool TScanSession::Begin(const QString& batchId, QString& error) {
    batchId_ = batchId;
    frontPath_.clear();
    frontPage_ = 0;
    unpaired_.clear();
    batchMissing_ = false;
    sheets_ = 0;
    try {
        ForceFolder(BatchFolder());
    } catch (const EInOutError& e) {
        error = e.message();
        return false;
    }
    if (!dm_.AppendBatchID(batchId, ExamTypeCaption(int(PubBusinessInfo.CurrExamType)))) {
        error = QStringLiteral("cannot insert batch ") + batchId;
        return false;
    }
    PubBusinessInfo.CurrBatchId = batchId;
    return true;
}

void TScanSession::Finish() {
    if (!frontPath_.isEmpty()) {
        unpaired_.append(
            QStringLiteral("%1: %2").arg(frontPage_).arg(QFileInfo(frontPath_).fileName()));
        frontPath_.clear();
    }
}

QString TScanSession::BatchFolder() const {
    return LoginInfo.ImagePath + batchId_;
}

QString TScanSession::NextPaperId() {
    // Two sheets inside one millisecond would share a row id, and the second
    // row could not be stored: wait for the clock to move on.
    QString id = NowStampMs();
    while (id == lastPaperId_) {
        QThread::usleep(200);
        id = NowStampMs();
    }
    lastPaperId_ = id;
    return id;
}

bool TScanSession::PageArrived(int pageNumber, const QString& fileName) {
    if (!QFileInfo::exists(fileName)) {
        WriteLog(QStringLiteral("TfrmMain.OnISISScanned"), fileName + QStringLiteral("不存在"),
                 LogError);
        return false;
    }
    if (pageNumber % 2 == 1) {
        Finish();
        frontPath_ = fileName;
        frontPage_ = pageNumber;
        return false;
    }
    if (frontPath_.isEmpty()) {
        unpaired_.append(
            QStringLiteral("%1: %2").arg(pageNumber).arg(QFileInfo(fileName).fileName()));
        return false;
    }
    const QString frontPath = std::exchange(frontPath_, QString());
    const QString backPath = fileName;

    int counted = 0;
    if (!dm_.RunSQL(
            QStringLiteral("update tBatchInfo set NumCount = NumCount + 1 where BatchID = ?"),
            {batchId_}, counted) ||
        counted != 1) {
        // Without its batch row the sheet could be neither shown nor counted,
        // and a task for it would carry no paper row.
        batchMissing_ = true;
        WriteLog(QStringLiteral("TfrmMain.OnISISScanned"),
                 QStringLiteral("batch %1 not found; sheet %2 not stored").arg(batchId_, backPath),
                 LogError);
        return false;
    }

    // Stored paths are relative to the image root: the batch id and the name.
    const auto stored = [](const QString& path) {
        return path.startsWith(LoginInfo.ImagePath) ? path.mid(LoginInfo.ImagePath.size()) : path;
    };
    const QString id = NextPaperId();
    const bool inserted = dm_.RunSQL(
        QStringLiteral("Insert into tScanPaperData(id, BatchId,Caption,PaperState,ImageNameA,"
                       "ImageNameB,ImagePathA,ImagePathB,DetResult,UplResult) "
                       "Values(?,?,?,?,?,?,?,?,0,0)"),
        {id, batchId_, QString::number(pageNumber / 2),
         QString::fromUtf8(PaperStates::kWaitingDetection), QFileInfo(frontPath).fileName(),
         QFileInfo(backPath).fileName(), stored(frontPath), stored(backPath)});
    if (!inserted) {
        return false;
    }

    const TPubBusinessInfo& selection = PubBusinessInfo;
    TDetectTaskData task;
    task.GUID = NewGuidText();
    task.BatchId = batchId_;
    task.ID = id;
    task.ImagePathA = frontPath;
    task.ImagePathB = backPath;
    task.ExamType = selection.CurrExamType;
    task.DefExamId = selection.CurrExamID;
    task.DefExamName = selection.CurrExamName;
    task.DefCourseId = selection.CurrCourseID;
    task.DefCourseName = selection.CurrCourseName;
    task.DefPaperId = selection.CurrPaperId;
    task.DefPaperName = selection.CurrPaperName;
    task.DefDetectType = options_.detectType;
    task.AddUploadTask = options_.autoUpload;
    task.MixScan = options_.mixScan;
    task.PaperOrder = selection.CurrPaperOrder;
    AddDetectTask(task);
    ++sheets_;
    return true;
}

}  // namespace tallisk
