// Task records built from what the local store keeps: a paper row of
// tScanPaperData and the row of its batch. Recovery at start-up and the
// batch operations of the windows queue stored papers again through these.
#pragma once

#include "pipeline/task_records.h"

#include <QSqlDatabase>
#include <QSqlRecord>

#include <optional>

namespace tallisk {

// The batch fields a task takes over.
struct TBatchSelection {
    QString batchId;
    ExamTypes examType = ExamTypes::Exam_Null;
    QString examId, examName, courseId, courseName, paperId, paperName, paperOrder;
};

// The batch row of `batchId`; nullopt when there is none.
std::optional<TBatchSelection> ReadBatchSelection(const QSqlDatabase& db, const QString& batchId);

// A detection task for a stored paper: a new GUID, full image paths, the
// batch's exam, course, paper and exam type, no window to notify.
TDetectTaskData DetectTaskFromRow(const QSqlRecord& paper, const TBatchSelection& batch,
                                  bool addUploadTask);

// An upload record for a stored paper, every field of the row taken over
// and the image paths made full. The store keeps no matching rate: it is 0.
TScanPaper UploadRecordFromRow(const QSqlRecord& paper, const TBatchSelection& batch);

}  // namespace tallisk
