// The storing side of a scan: every page the scanner leaves is a file in the
// batch's image folder; every completed sheet (front and back) becomes a row
// of tScanPaperData waiting for detection and a task in DetectTaskList. The
// selection (exam type, exam, course, paper) is the one in PubBusinessInfo.
#pragma once

#include <QString>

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
    // missing is logged and ignored.
    bool PageArrived(int pageNumber, const QString& fileName);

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
    QString lastPaperId_;
    int sheets_ = 0;
};

}  // namespace tallisk
