#include "scan/paper_records.h"

#include "foundation/common.h"
#include "foundation/globals.h"
#include "pipeline/reading_rework.h"

#include <QSqlQuery>
#include <QVariant>

namespace tallisk {

namespace {

QString text(const QSqlRecord& row, const char* field) {
    return row.value(QLatin1String(field)).toString();
}

QString fullImagePath(const QString& stored) {
    return stored.isEmpty() ? QString() : LoginInfo.ImagePath + stored;
}

}  // namespace

std::optional<TBatchSelection> ReadBatchSelection(const QSqlDatabase& db, const QString& batchId) {
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "select ExamType, ExamId, ExamName, CourseID, CourseName, PaperId, PaperName, PaperOrder "
        "from tBatchInfo where BatchID = ?"));
    query.addBindValue(batchId);
    if (!query.exec() || !query.next()) {
        return std::nullopt;
    }
    TBatchSelection batch;
    batch.batchId = batchId;
    batch.examType = ExamTypes(query.value(0).toInt());
    batch.examId = query.value(1).toString();
    batch.examName = query.value(2).toString();
    batch.courseId = query.value(3).toString();
    batch.courseName = query.value(4).toString();
    batch.paperId = query.value(5).toString();
    batch.paperName = query.value(6).toString();
    batch.paperOrder = query.value(7).toString();
    return batch;
}

TDetectTaskData DetectTaskFromRow(const QSqlRecord& paper, const TBatchSelection& batch,
                                  bool addUploadTask) {
    TDetectTaskData task;
    task.GUID = NewGuidText();
    task.BatchId = text(paper, "BatchId");
    task.ID = text(paper, "id");
    task.ImagePathA = fullImagePath(text(paper, "ImagePathA"));
    task.ImagePathB = fullImagePath(text(paper, "ImagePathB"));
    task.ExamType = batch.examType;
    task.DefExamId = batch.examId;
    task.DefExamName = batch.examName;
    task.DefCourseId = batch.courseId;
    task.DefCourseName = batch.courseName;
    task.DefPaperId = batch.paperId;
    task.DefPaperName = batch.paperName;
    task.PaperOrder = batch.paperOrder;
    task.DefDetectType = 1;
    task.AddUploadTask = addUploadTask;
    task.MixScan = true;
    return task;
}

TScanPaper UploadRecordFromRow(const QSqlRecord& paper, const TBatchSelection& batch) {
    TScanPaper record;
    record.GUID = NewGuidText();
    record.ExamType = batch.examType;
    record.ExamId = batch.examId;
    record.ID = text(paper, "id");
    record.BatchID = text(paper, "BatchId");
    record.ExamCourseID = text(paper, "ExamCourseID");
    record.PaperQcode = text(paper, "PaperQCode");
    record.PaperName = text(paper, "PaperName");
    record.GradeName = text(paper, "GradeName");
    record.ClassName = text(paper, "ClassName");
    record.StudentId = text(paper, "StudentID");
    record.StudentNumber = text(paper, "StudentNumber");
    record.StudentName = text(paper, "StudentName");
    record.PaperAnswer = text(paper, "PaperAnswer");
    record.NoneFlag = paper.value(QStringLiteral("NoneFlag")).toInt();
    record.PaperState = text(paper, "PaperState");
    record.ImagePathA = fullImagePath(text(paper, "ImagePathA"));
    record.ImagePathB = fullImagePath(text(paper, "ImagePathB"));
    record.OffSet = text(paper, "OffSet");
    record.DetResult = paper.value(QStringLiteral("DetResult")).toInt();
    record.UplResult = paper.value(QStringLiteral("UplResult")).toInt();
    record.DetectJson = text(paper, "DetectJSON");
    record.DoubtJson = text(paper, "DoubtJSON");
    record.UnfilledCount = paper.value(QStringLiteral("UnfilledCount")).toInt();
    record.IsLocalJSON = paper.value(QStringLiteral("IsLocalJSON")).toBool();
    record.isException = QStringLiteral("0");
    record.DefPicwidth = QStringLiteral("0");
    record.DefPicheight = QStringLiteral("0");
    // As the detection found it, so that a paper sent again (after a crash
    // took the answer to its first upload) sends what it sent before.
    record.MinSubjectMatchingRate = MinSubjectMatchingRateOf(record.DetectJson);
    return record;
}

}  // namespace tallisk
