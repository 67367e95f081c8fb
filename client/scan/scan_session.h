// The storing side of a scan: every page the scanner leaves is a file in the
// batch's image folder; every completed sheet (front and back) becomes a row
// of tScanPaperData waiting for detection and a task in DetectTaskList. The
// selection (exam type, exam, course, paper) is the one in PubBusinessInfo.
#pragma once

#include <QString>
#include <QStringList>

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

    // The page handler: an odd page is remembered as the front of the next
    // sheet; an even page completes the sheet, which is counted, stored and
    // queued. Returns true when a sheet was registered. A page whose file is
    // missing is logged and ignored. A front followed by another front is
    // left without a row and reported in UnpairedPages. When the batch row
    // is gone the sheet is neither stored nor queued and BatchMissing turns
    // true: the scan must stop.
    bool PageArrived(int pageNumber, const QString& fileName);

    // The end of the batch: a front still waiting for its back is unpaired.
    void Finish();

    // The pages left without a partner so far, as "page number: file".
    QStringList UnpairedPages() const { return unpaired_; }
    bool BatchMissing() const { return batchMissing_; }

    QString BatchId() const { return batchId_; }
    QString BatchFolder() const;
    int SheetCount() const { return sheets_; }

  private:
    // A paper id of the millisecond clock that no sheet of this session had.
    QString NextPaperId();

    TDM& dm_;
    TScanOptions options_;
    QString batchId_;
    QString frontPath_;
    int frontPage_ = 0;
    QStringList unpaired_;
    bool batchMissing_ = false;
    QString lastPaperId_;
    int sheets_ = 0;
};

}  // namespace tallisk
