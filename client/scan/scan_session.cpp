/*
 * Turns the scanner's page files into stored sheets of one batch. Begin or Resume binds the
 * session to a batch, and PageArrived is then called for each page, pairing every odd page with
 * the even page after it. A completed pair is checked for free space, given a millisecond paper
 * id, stored by StoreSheet (batch count and paper row in one transaction) and queued as a
 * detection task built from PubBusinessInfo and the options. Once stopReason_ is set by
 * EnoughSpace, Stop or a failed store, each later page is refused and its file removed, until
 * StartOn clears the stop for the next batch.
 */
#include "scan/scan_session.h"

#include "foundation/common.h"
#include "foundation/errors.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "pipeline/paper_states.h"
#include "pipeline/task_list.h"
#include "store/data_module.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <filesystem>
#include <system_error>

namespace tallisk {

namespace {

const QString kScanSource = QStringLiteral("TfrmMain.OnISISScanned");

// The bytes a user may still write on the file system of `path`; -1 when
// that cannot be told.
qint64 FreeBytes(const QString& path) {
    // The error_code overload reports a missing or unreadable path through `error` instead of
    // throwing, which becomes the -1 result.
    std::error_code error;
    const std::filesystem::space_info space =
        std::filesystem::space(QFile::encodeName(path).toStdString(), error);
    // `available` is the space an unprivileged process may use, which can be less than the free
    // space of the volume.
    return error ? -1 : static_cast<qint64>(space.available);
}

}  // namespace

// Any other value gives an empty caption, which Begin then stores as the batch's type.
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

// Loops until NowStamp gives an id that no tBatchInfo row has, re-reading the clock every 100 ms.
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

// Only the pairing and stop state are reset here; sheets_ and lastCaption_ are set by Begin (to
// zero) or by Resume (from the stored rows).
void TScanSession::StartOn(const QString& batchId) {
    batchId_ = batchId;
    frontPath_.clear();
    frontPage_ = 0;
    unpaired_.clear();
    batchMissing_ = false;
    stopReason_.clear();
}

// The folder is made before the row, so a folder that cannot be created leaves no batch row
// behind; CurrBatchId changes only on success.
bool TScanSession::Begin(const QString& batchId, QString& error) {
    StartOn(batchId);
    sheets_ = 0;
    lastCaption_ = 0;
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

bool TScanSession::Resume(const QString& batchId, QString& error) {
    StartOn(batchId);
    QSqlQuery query(dm_.connection());
    query.prepare(QStringLiteral(
        "select count(*), coalesce(max(cast(Caption as integer)), 0) from tScanPaperData "
        "where BatchId = ?"));
    query.addBindValue(batchId);
    // The batch row must exist exactly once; both 0 and a duplicate refuse the resume.
    const bool found =
        dm_.ReturnFirstFields(QStringLiteral("select count(*) from tBatchInfo where BatchID = ?"),
                              {batchId})
            .toInt() == 1;
    if (!found || !query.exec() || !query.next()) {
        error = QStringLiteral("cannot continue batch ") + batchId;
        return false;
    }
    // Example: a batch whose rows hold captions 1 to 5 gives sheets_ = 5 and lastCaption_ = 5, so
    // the scanner's pages 1 and 2 become pages 11 and 12, stored as caption 6.
    sheets_ = query.value(0).toInt();
    lastCaption_ = query.value(1).toInt();
    try {
        ForceFolder(BatchFolder());
    } catch (const EInOutError& e) {
        error = e.message();
        return false;
    }
    PubBusinessInfo.CurrBatchId = batchId;
    return true;
}

// EnoughSpace runs last, so it is only called while no stop is set, and it may set stopReason_
// itself.
bool TScanSession::CanTakeSheet() {
    return stopReason_.isEmpty() && !batchMissing_ && EnoughSpace();
}

// A setting that is not a number converts to 0, which turns the space check off.
qint64 TScanSession::MinFreeMB() {
    return ReadString(QStringLiteral("SYSTEM"), QStringLiteral("MinFreeMB"),
                      QString::number(kDefaultMinFreeMB))
        .toLongLong();
}

bool TScanSession::EnoughSpace() {
    // Example: the default 50 gives 52428800 bytes; zero or a negative setting skips the check.
    const qint64 needed = MinFreeMB() * 1024 * 1024;
    if (needed <= 0) {
        return true;
    }
    // Both the batch's image folder and the folder holding the store file are checked. A folder
    // whose free space cannot be read (-1) passes, and the first folder that falls short sets the
    // reason and ends the check.
    for (const QString& folder : {BatchFolder(), QFileInfo(LoginInfo.AdoConnStr).absolutePath()}) {
        const qint64 available = FreeBytes(folder);
        if (available >= 0 && available < needed) {
            stopReason_ = QStringLiteral(
                              "磁盘空间不足（%1 只剩 %2 MB），扫描已停止；"
                              "已存的试卷照常识别和上传，腾出空间后再扫描其余试卷")
                              .arg(folder)
                              .arg(available / (1024 * 1024));
            WriteLog(kScanSource, stopReason_, LogError);
            return false;
        }
    }
    return true;
}

void TScanSession::Stop(const QString& reason) {
    // Only the first reason is kept and logged, so a later failure does not hide the cause the
    // operator sees.
    if (stopReason_.isEmpty()) {
        stopReason_ = reason;
        WriteLog(kScanSource, reason, LogError);
    }
}

void TScanSession::Refuse(const QString& reason, const QString& frontPath,
                          const QString& backPath) {
    Stop(reason);
    // The sheet is scanned again after the stop: its files would only fill
    // the disk further, and one of them may be cut short.
    for (const QString& path : {frontPath, backPath}) {
        if (!path.isEmpty()) {
            QFile::remove(path);
        }
    }
}

bool TScanSession::StoreSheet(const QString& id, int pageNumber, const QString& frontPath,
                              const QString& backPath) {
    // Stored paths are relative to the image root: the batch id and the name.
    const auto stored = [](const QString& path) {
        // Example: with ImagePath "D:/img/" the path "D:/img/B1/x.jpg" is stored as "B1/x.jpg"; a
        // path outside the root is stored whole.
        return path.startsWith(LoginInfo.ImagePath) ? path.mid(LoginInfo.ImagePath.size()) : path;
    };
    QSqlDatabase db = dm_.connection();
    // When no transaction can be opened, the update and insert run on their own and the commit and
    // rollback calls are skipped.
    const bool inTransaction = db.transaction();
    int counted = 0;
    bool ok = dm_.RunSQL(
        QStringLiteral("update tBatchInfo set NumCount = NumCount + 1 where BatchID = ?"),
        {batchId_}, counted);
    // The update ran but changed no row, so the batch row is gone; a failed update (ok false)
    // takes the refusal path below instead.
    if (ok && counted != 1) {
        // Without its batch row the sheet could be neither shown nor counted,
        // and a task for it would carry no paper row.
        batchMissing_ = true;
        WriteLog(kScanSource,
                 QStringLiteral("batch %1 not found; sheet %2 not stored").arg(batchId_, backPath),
                 LogError);
        if (inTransaction) {
            db.rollback();
        }
        return false;
    }
    // The caption is the back page halved: back page 12 gives caption 6. DetResult and UplResult
    // both start at 0.
    ok = ok &&
         dm_.RunSQL(
             QStringLiteral("Insert into tScanPaperData(id, BatchId,Caption,PaperState,ImageNameA,"
                            "ImageNameB,ImagePathA,ImagePathB,DetResult,UplResult) "
                            "Values(?,?,?,?,?,?,?,?,0,0)"),
             {id, batchId_, QString::number(pageNumber / 2),
              QString::fromUtf8(PaperStates::kWaitingDetection), QFileInfo(frontPath).fileName(),
              QFileInfo(backPath).fileName(), stored(frontPath), stored(backPath)});
    if (ok && inTransaction) {
        ok = db.commit();
    }
    // A failure of the update, the insert or the commit rolls back, deletes both image files and
    // stops the scan.
    if (!ok) {
        if (inTransaction) {
            db.rollback();
        }
        Refuse(QStringLiteral("试卷 %1 无法存入本地数据库（磁盘已满或数据库不可写），扫描已停止")
                   .arg(QFileInfo(frontPath).fileName()),
               frontPath, backPath);
    }
    return ok;
}

void TScanSession::Finish() {
    // The waiting front is recorded with its page number and file name, and its file is kept.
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
    // Compared only with this session's last id, so the wait covers sheets stored within one
    // millisecond of each other.
    while (id == lastPaperId_) {
        QThread::usleep(200);
        id = NowStampMs();
    }
    lastPaperId_ = id;
    return id;
}

bool TScanSession::PageArrived(int pageNumber, const QString& fileName) {
    // Checked before the offset and the stop, so a page whose file is missing is only logged, and
    // no removal is tried for it.
    if (!QFileInfo::exists(fileName)) {
        WriteLog(kScanSource, fileName + QStringLiteral("不存在"), LogError);
        return false;
    }
    // The page numbers go on after the sheets an earlier feed stored.
    pageNumber += 2 * lastCaption_;
    if (!stopReason_.isEmpty()) {
        // Pages still coming after the stop are scanned again later.
        Refuse(stopReason_, fileName, QString());
        return false;
    }
    // An odd page first sends any front still waiting to the unpaired list (through Finish), then
    // becomes the new front.
    if (pageNumber % 2 == 1) {
        Finish();
        frontPath_ = fileName;
        frontPage_ = pageNumber;
        return false;
    }
    // An even page with no front before it is listed as unpaired; its file stays and no row is
    // written.
    if (frontPath_.isEmpty()) {
        unpaired_.append(
            QStringLiteral("%1: %2").arg(pageNumber).arg(QFileInfo(fileName).fileName()));
        return false;
    }
    // The front is taken before the space check, so a refused pair leaves no front waiting for the
    // next page.
    const QString frontPath = std::exchange(frontPath_, QString());
    const QString backPath = fileName;
    if (!EnoughSpace()) {
        Refuse(stopReason_, frontPath, backPath);
        return false;
    }
    const QString id = NextPaperId();
    if (!StoreSheet(id, pageNumber, frontPath, backPath)) {
        return false;
    }

    // The task copies the selection as it is now; later changes to PubBusinessInfo do not reach
    // tasks already queued.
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
    // Counts only sheets that were both stored and queued.
    ++sheets_;
    return true;
}

}  // namespace tallisk
