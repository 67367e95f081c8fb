// The storing side of a scan: every page the scanner leaves is a file in the
// batch's image folder; every completed sheet (front and back) becomes a row
// of tScanPaperData waiting for detection and a task in DetectTaskList. The
// selection (exam type, exam, course, paper) is the one in PubBusinessInfo.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tallisk {

class TDM;

// The exam types as the scan page's chooser names them.
QString ExamTypeCaption(int examType);

struct TScanOptions {
    bool autoUpload = true;  // "识别后自动上传"
    bool mixScan = false;    // "支持混合扫描": carried in the task only
    int detectType = 1;      // the recognition mode, fixed to the answer library
};

class TScanSession {
  public:
    // A batch id of the clock (NowStamp) that no batch row has yet: a batch
    // started within the same second as the last one waits for the next.
    static QString UnusedBatchId(TDM& dm);

    TScanSession(TDM& dm, TScanOptions options) : dm_(dm), options_(options) {}

    // Starts batch `batchId` of the current selection: creates its image
    // folder (ImagePath + batch id) and its batch row. False with `error` set
    // when either fails.
    bool Begin(const QString& batchId, QString& error);

    // Continues stored batch `batchId` (a feed stopped by a crash): its
    // sheets count on from the rows it has, the next page after the highest
    // stored one. False with `error` set when the batch row is gone.
    bool Resume(const QString& batchId, QString& error);

    // The page handler: an odd page is remembered as the front of the next
    // sheet; an even page completes the sheet, which is counted, stored and
    // queued. Returns true when a sheet was registered. A page whose file is
    // missing is logged and ignored. A front followed by another front is
    // left without a row and reported in UnpairedPages. When the batch row
    // is gone the sheet is neither stored nor queued and BatchMissing turns
    // true: the scan must stop. So must it when StopReason is set: a sheet
    // that finds the disk nearly full, or whose row cannot be written, is
    // not registered (its pages are removed) and no later one is.
    bool PageArrived(int pageNumber, const QString& fileName);

    // The end of the batch: a front still waiting for its back is unpaired.
    void Finish();

    // The pages left without a partner so far, as "page number: file".
    QStringList UnpairedPages() const { return unpaired_; }
    bool BatchMissing() const { return batchMissing_; }
    // False once StopReason is set or the batch is missing; checks the free
    // space first. A feed asks before it writes a sheet's files.
    bool CanTakeSheet();
    // Stops taking sheets for `reason` (logged), as a full disk does.
    void Stop(const QString& reason);
    // Why no more sheets are taken (for the operator); empty while they are.
    QString StopReason() const { return stopReason_; }
    // Checked before a scan starts and before each sheet: the free space in
    // MiB that the image folder and the store must keep, so that the store
    // can still record the detection and upload of every sheet taken
    // (SYSTEM/MinFreeMB, 0: no check, a full disk then stops the scan when a
    // write fails).
    static constexpr int kDefaultMinFreeMB = 50;
    static qint64 MinFreeMB();

    QString BatchId() const { return batchId_; }
    QString BatchFolder() const;
    int SheetCount() const { return sheets_; }

  private:
    // Forgets the pages and the stop of an earlier batch.
    void StartOn(const QString& batchId);
    // A paper id of the millisecond clock that no sheet of this session had.
    QString NextPaperId();
    // Sets StopReason when the disk of the images or of the store has less
    // than the minimum free space left.
    bool EnoughSpace();
    // The batch count and the paper row in one transaction: a crash or a
    // full disk leaves both or neither.
    bool StoreSheet(const QString& id, int pageNumber, const QString& frontPath,
                    const QString& backPath);
    void Refuse(const QString& reason, const QString& frontPath, const QString& backPath);

    TDM& dm_;
    TScanOptions options_;
    QString batchId_;
    QString frontPath_;
    int frontPage_ = 0;
    QStringList unpaired_;
    bool batchMissing_ = false;
    QString stopReason_;
    QString lastPaperId_;
    int sheets_ = 0;
    int lastCaption_ = 0;  // the last sheet an earlier feed of a resumed batch stored
};

}  // namespace tallisk
