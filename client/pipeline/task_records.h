// The two records handed between windows and workers: a detection task and a
// paper (the output of detection and the element of the upload list). Every
// field is a value: copying a record copies its texts, so a worker's copy
// stays valid after the registry entry it came from is released.
#pragma once

#include "foundation/globals.h"

#include <QString>

#include <cstdint>

namespace tallisk {

// Window to notify when a request is done; 0 for none.
using TWindowHandle = quintptr;

struct TDetectTaskData {
    QString GUID;
    TWindowHandle Handle = 0;
    std::int32_t MsgId = 0;
    std::int32_t IsWorking = 0;  // 0 waiting, 1 taken by a worker
    QString BatchId;
    QString ID;
    QString ImagePathA;
    QString ImagePathB;
    ExamTypes ExamType = ExamTypes::Exam_Null;
    QString DefExamId;
    QString DefExamName;
    QString DefCourseId;
    QString DefCourseName;
    QString DefPaperId;
    QString DefPaperName;
    std::int32_t DefDetectType = 0;  // 0 engine route, otherwise answer route
    bool AddUploadTask = false;
    bool MixScan = false;
    QString PaperOrder;  // "2": external answer card, no code reading
    bool RenewTemplateJson = false;
};

struct TScanPaper {
    QString GUID;
    TWindowHandle Handle = 0;
    std::int32_t MsgId = 0;
    std::int32_t IsWorking = 0;  // 0 waiting, 1 taken by a worker
    ExamTypes ExamType = ExamTypes::Exam_Null;
    QString ID;
    QString BatchID;
    QString ExamId;
    QString ExamCourseID;
    QString PaperQcode;
    QString PaperName;
    QString GradeName;
    QString ClassName;
    QString StudentId;
    QString StudentNumber;
    QString replaceNumber;
    QString StudentName;
    QString PaperAnswer;
    std::int32_t NoneFlag = 0;
    QString PaperState;
    QString ImagePathA;
    QString ImagePathB;
    // 0 ordinary upload, 1 overwrites an earlier upload, 2 admission number
    // update only (no images).
    std::int32_t IsUpdate = 0;
    QString OffSet;
    std::int32_t IsDelete = 0;  // 1 withdrawal (no images)
    std::int32_t DetResult = 0;
    std::int32_t UplResult = 0;
    QString TemplateJson;
    QString DetectJson;
    QString isException = QStringLiteral("0");
    QString DefPicwidth;
    QString DefPicheight;
    std::int32_t UnfilledCount = 0;
    bool IsLocalJSON = false;
    double MinSubjectMatchingRate = 100.0;
    // What the answer library doubts in its reading: question numbers, then
    // admission columns as "Z" + column from 1 ("3,17,Z2"); empty for none.
    QString DoubtItems;
    // The recogniser's whole doubt document behind DoubtItems (what it
    // measured and where), as KeptDoubtDocument keeps it; empty when the
    // reading names no doubt.
    QString DoubtJson;
    // Detection found the admission number in no row of a roster that has
    // students: uploaded all the same, and the operator is told.
    bool NotInRoster = false;
};

}  // namespace tallisk
