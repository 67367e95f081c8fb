// The records of the platform service ZelkService: the answers derived from
// ReturnBase and the element records they carry. Member names are the wire
// names. Each record is described once, by a `describe` function that hands
// every field with its wire name to a visitor; reading from and writing to
// SOAP values, and the JSON of tallisk-cli, are such visitors.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tallisk {

// The common head of every answer: each derived record's describe visits these three fields first,
// through describeBase, so when a record is written they come before the record's own fields.
struct ReturnBase {
    // The bean's type name: recordToValue uses it as the bean's type, and TRecordWriter uses it as
    // an array's item type and as the suffix of ArrayOf_tns1_ for a nil empty array. Each derived
    // record declares its own kType, which hides the base's, so a StudentInfoBean is written with
    // type StudentInfoBean, not ReturnBase.
    static constexpr const char* kType = "ReturnBase";
    QString id;
    QString result;  // "00" success, "99" token no longer valid, else refused
    QString resultStr;
};

// Its wire names use underscores; the reader matches names exactly, so a member renamed to another
// spelling would always read as null.
struct ScanInfoBean {
    static constexpr const char* kType = "ScanInfoBean";
    QString already_scan, name, not_scan, proportion, row_num, to_be_re_scan;
};

// Not derived from ReturnBase, so unlike the answers it has no id, result or resultStr of its own.
struct PaperModelInfo {
    static constexpr const char* kType = "PaperModelInfo";
    QString modeType, modelJsonStrA, modelJsonStrB, pageNum, picHeight, picWidth, qrcodeStr,
        uploadFilesPathA, uploadFilesPathB;
};

// All fields are text, so the reader converts none of them; whatever the service sends, digits
// included, arrives as a string.
struct PaperLabelBean {
    static constexpr const char* kType = "PaperLabelBean";
    QString alreadyScan, classId, className, classPeople, courseId, courseName, labelId, labelTitle,
        missExam, qrcodeStr, uploaded;
};

struct ItemExamBean {
    static constexpr const char* kType = "ItemExamBean";
    QString examName, itemExamId;
};

struct ItemExamCoursInfoBean {
    static constexpr const char* kType = "ItemExamCoursInfoBean";
    QString coursId, coursName, examCrousId, labelId, labelName, paperOrder;
};

struct ClassCourseBean {
    static constexpr const char* kType = "ClassCourseBean";
    QString classId, className, courseId, courseName, gradeId, gradeName;
};

struct PaperInfoBean {
    static constexpr const char* kType = "PaperInfoBean";
    QString courseId, courseName, examName, gradeId, gradeName, qrcodeStr;
};

struct ExceptionPaperBean {
    static constexpr const char* kType = "ExceptionPaperBean";
    QString className, courseName, description, qrcodeStr, studentNumber, uploadFilesPathA,
        uploadFilesPathB, userId, userName;
};

// The only record here with a numeric field, which picks the visitors' qint32 overload.
struct ItemExamStudentBean {
    static constexpr const char* kType = "ItemExamStudentBean";
    QString classId, className, examId, examNumber, examPoint, examRoom;
    // Read with trimmed().toInt(), so " 17 " gives 17, while a missing, nil or non-numeric id
    // gives 0; written as xsd:int, so 0 goes out as "0" and never as nil.
    qint32 id = 0;
    QString pointName, schoolId, schoolName, seatNo, sex, userId, userName;
};

// Flags such as isDelete and isException stay text exactly as sent; nothing here turns them into
// booleans.
struct PaperScoreInfo {
    static constexpr const char* kType = "PaperScoreInfo";
    QString examCrousId, examId, examType, info, isDelete, isException, isLocalModel, isUpdate,
        mapJson, objectiveStr, objectiveStrModify, offset, pageNum, picHeight, picWidth, qrcodeStr,
        replaceNumber, studentNumber, uploadFilesPathA, uploadFilesPathB;
};

// An element record that is also a ReturnBase, so each student in ReturnStudentInfo carries its
// own id, result and resultStr before its other fields.
struct StudentInfoBean : ReturnBase {
    static constexpr const char* kType = "StudentInfoBean";
    QString classId, className, scorePicUrl, studentNumber, userId, userName;
};

// Also a ReturnBase, so each position carries its own id, result and resultStr before the page and
// the four coordinates, which are all text.
struct PaperPositionBean : ReturnBase {
    static constexpr const char* kType = "PaperPositionBean";
    QString page, x1, x2, y1, y2;
};

// A list field reads as empty when its element is missing or nil; written with nilEmptyArrays, an
// empty scanInfoBeans becomes a nil field typed ArrayOf_tns1_ScanInfoBean.
struct ReturnScanInfo : ReturnBase {
    static constexpr const char* kType = "ReturnScanInfo";
    QList<ScanInfoBean> scanInfoBeans;
};

struct ReturnPaperLabel : ReturnBase {
    static constexpr const char* kType = "ReturnPaperLabel";
    QList<PaperLabelBean> paperLabelBean;
};

struct ReturnItemExam : ReturnBase {
    static constexpr const char* kType = "ReturnItemExam";
    QList<ItemExamBean> itemExamBeanArr;
};

struct ReturnPaperPosition : ReturnBase {
    static constexpr const char* kType = "ReturnPaperPosition";
    QList<PaperPositionBean> paperPositionBeans;
};

struct ReturnItemExamCoursInfo : ReturnBase {
    static constexpr const char* kType = "ReturnItemExamCoursInfo";
    QList<ItemExamCoursInfoBean> itemExamCoursInfoBean;
};

struct ReturnClassCourse : ReturnBase {
    static constexpr const char* kType = "ReturnClassCourse";
    QList<ClassCourseBean> classCourseArr;
};

struct ReturnPaperInfo : ReturnBase {
    static constexpr const char* kType = "ReturnPaperInfo";
    QList<PaperInfoBean> paperInfoBean;
};

struct ReturnExceptionPaper : ReturnBase {
    static constexpr const char* kType = "ReturnExceptionPaper";
    QList<ExceptionPaperBean> exceptionPaperArr;
};

struct ReturnItemExamStudent : ReturnBase {
    static constexpr const char* kType = "ReturnItemExamStudent";
    QList<ItemExamStudentBean> itemExamStudentArr;
};

struct ReturnStudentInfo : ReturnBase {
    static constexpr const char* kType = "ReturnStudentInfo";
    QList<StudentInfoBean> studentInfoArr;
    // Visited after the list, so when fields are written in describe order, timeStamp follows
    // studentInfoArr.
    QString timeStamp;
};

struct ReturnUserLogin : ReturnBase {
    static constexpr const char* kType = "ReturnUserLogin";
    // A tokenId that is absent or nil reads as a null string, which TRecordWriter turns back into
    // a nil field rather than an empty one.
    QString tokenId, userId, userName;
};

struct ReturnVersion : ReturnBase {
    static constexpr const char* kType = "ReturnVersion";
    QString ftppath, version;
};

struct ReturnLabelModel : ReturnBase {
    static constexpr const char* kType = "ReturnLabelModel";
    // picheight and picwidth are lower case here, unlike picHeight and picWidth in PaperModelInfo;
    // names are compared case-sensitively, so each record must keep its own spelling.
    QString labelId, labelName, modeType, modelJsonStrA, modelJsonStrB, pageNum, picheight,
        picwidth, uploadFilesPath;
};

// Field descriptions, in declared order (the order a record travels in).

template <class V>
void describe(V& v, ScanInfoBean& r) {
    // Every visitor sees the fields in this order. The reader looks each name up in the bean, so
    // for reading the order does not matter; it only sets the order in which the writer emits
    // fields when sortFields is off.
    v("already_scan", r.already_scan);
    v("name", r.name);
    v("not_scan", r.not_scan);
    v("proportion", r.proportion);
    v("row_num", r.row_num);
    v("to_be_re_scan", r.to_be_re_scan);
}

template <class V>
void describe(V& v, PaperModelInfo& r) {
    v("modeType", r.modeType);
    v("modelJsonStrA", r.modelJsonStrA);
    v("modelJsonStrB", r.modelJsonStrB);
    v("pageNum", r.pageNum);
    v("picHeight", r.picHeight);
    v("picWidth", r.picWidth);
    v("qrcodeStr", r.qrcodeStr);
    v("uploadFilesPathA", r.uploadFilesPathA);
    v("uploadFilesPathB", r.uploadFilesPathB);
}

template <class V>
void describe(V& v, PaperLabelBean& r) {
    v("alreadyScan", r.alreadyScan);
    v("classId", r.classId);
    v("className", r.className);
    v("classPeople", r.classPeople);
    v("courseId", r.courseId);
    v("courseName", r.courseName);
    v("labelId", r.labelId);
    v("labelTitle", r.labelTitle);
    v("missExam", r.missExam);
    v("qrcodeStr", r.qrcodeStr);
    v("uploaded", r.uploaded);
}

template <class V>
void describe(V& v, ItemExamBean& r) {
    v("examName", r.examName);
    v("itemExamId", r.itemExamId);
}

template <class V>
void describe(V& v, ItemExamCoursInfoBean& r) {
    v("coursId", r.coursId);
    v("coursName", r.coursName);
    v("examCrousId", r.examCrousId);
    v("labelId", r.labelId);
    v("labelName", r.labelName);
    v("paperOrder", r.paperOrder);
}

template <class V>
void describe(V& v, ClassCourseBean& r) {
    v("classId", r.classId);
    v("className", r.className);
    v("courseId", r.courseId);
    v("courseName", r.courseName);
    v("gradeId", r.gradeId);
    v("gradeName", r.gradeName);
}

template <class V>
void describe(V& v, PaperInfoBean& r) {
    v("courseId", r.courseId);
    v("courseName", r.courseName);
    v("examName", r.examName);
    v("gradeId", r.gradeId);
    v("gradeName", r.gradeName);
    v("qrcodeStr", r.qrcodeStr);
}

template <class V>
void describe(V& v, ExceptionPaperBean& r) {
    v("className", r.className);
    v("courseName", r.courseName);
    v("description", r.description);
    v("qrcodeStr", r.qrcodeStr);
    v("studentNumber", r.studentNumber);
    v("uploadFilesPathA", r.uploadFilesPathA);
    v("uploadFilesPathB", r.uploadFilesPathB);
    v("userId", r.userId);
    v("userName", r.userName);
}

template <class V>
void describe(V& v, ItemExamStudentBean& r) {
    v("classId", r.classId);
    v("className", r.className);
    v("examId", r.examId);
    v("examNumber", r.examNumber);
    v("examPoint", r.examPoint);
    v("examRoom", r.examRoom);
    // A visitor needs overloads for QString, qint32 and QList, as the reader and the writer have;
    // this is the one field that needs the qint32 one.
    v("id", r.id);
    v("pointName", r.pointName);
    v("schoolId", r.schoolId);
    v("schoolName", r.schoolName);
    v("seatNo", r.seatNo);
    v("sex", r.sex);
    v("userId", r.userId);
    v("userName", r.userName);
}

template <class V>
void describe(V& v, PaperScoreInfo& r) {
    v("examCrousId", r.examCrousId);
    v("examId", r.examId);
    v("examType", r.examType);
    v("info", r.info);
    v("isDelete", r.isDelete);
    v("isException", r.isException);
    v("isLocalModel", r.isLocalModel);
    v("isUpdate", r.isUpdate);
    v("mapJson", r.mapJson);
    v("objectiveStr", r.objectiveStr);
    v("objectiveStrModify", r.objectiveStrModify);
    v("offset", r.offset);
    v("pageNum", r.pageNum);
    v("picHeight", r.picHeight);
    v("picWidth", r.picWidth);
    v("qrcodeStr", r.qrcodeStr);
    v("replaceNumber", r.replaceNumber);
    v("studentNumber", r.studentNumber);
    v("uploadFilesPathA", r.uploadFilesPathA);
    v("uploadFilesPathB", r.uploadFilesPathB);
}

// A separate name rather than another overload of describe: a derived describe passes its own
// record here and it binds to ReturnBase&, whereas calling describe with the derived record would
// pick that same overload again and recurse without end.
template <class V>
void describeBase(V& v, ReturnBase& r) {
    v("id", r.id);
    v("result", r.result);
    v("resultStr", r.resultStr);
}

// Lets a bare ReturnBase, which has no fields beyond the common three, be read and written like
// any other record.
template <class V>
void describe(V& v, ReturnBase& r) {
    describeBase(v, r);
}

template <class V>
void describe(V& v, StudentInfoBean& r) {
    // Base fields first, so a written StudentInfoBean lists id, result and resultStr before
    // classId.
    describeBase(v, r);
    v("classId", r.classId);
    v("className", r.className);
    v("scorePicUrl", r.scorePicUrl);
    v("studentNumber", r.studentNumber);
    v("userId", r.userId);
    v("userName", r.userName);
}

template <class V>
void describe(V& v, PaperPositionBean& r) {
    describeBase(v, r);
    v("page", r.page);
    v("x1", r.x1);
    v("x2", r.x2);
    v("y1", r.y1);
    v("y2", r.y2);
}

template <class V>
void describe(V& v, ReturnScanInfo& r) {
    describeBase(v, r);
    // Each item is read with recordFromValue; an item that is not a struct yields a default record
    // with null texts rather than an error.
    v("scanInfoBeans", r.scanInfoBeans);
}

template <class V>
void describe(V& v, ReturnPaperLabel& r) {
    describeBase(v, r);
    v("paperLabelBean", r.paperLabelBean);
}

template <class V>
void describe(V& v, ReturnItemExam& r) {
    describeBase(v, r);
    v("itemExamBeanArr", r.itemExamBeanArr);
}

template <class V>
void describe(V& v, ReturnPaperPosition& r) {
    describeBase(v, r);
    // Each PaperPositionBean in the list gets its own base fields as well, because that element's
    // describe calls describeBase too.
    v("paperPositionBeans", r.paperPositionBeans);
}

template <class V>
void describe(V& v, ReturnItemExamCoursInfo& r) {
    describeBase(v, r);
    v("itemExamCoursInfoBean", r.itemExamCoursInfoBean);
}

template <class V>
void describe(V& v, ReturnClassCourse& r) {
    describeBase(v, r);
    // List wire names vary (…Arr, a singular …Bean, a plural …Beans) and are written as given; the
    // ArrayOf_ type of a nil empty list comes from the item's kType, not from this name.
    v("classCourseArr", r.classCourseArr);
}

template <class V>
void describe(V& v, ReturnPaperInfo& r) {
    describeBase(v, r);
    v("paperInfoBean", r.paperInfoBean);
}

template <class V>
void describe(V& v, ReturnExceptionPaper& r) {
    describeBase(v, r);
    v("exceptionPaperArr", r.exceptionPaperArr);
}

template <class V>
void describe(V& v, ReturnItemExamStudent& r) {
    describeBase(v, r);
    v("itemExamStudentArr", r.itemExamStudentArr);
}

template <class V>
void describe(V& v, ReturnStudentInfo& r) {
    describeBase(v, r);
    v("studentInfoArr", r.studentInfoArr);
    v("timeStamp", r.timeStamp);
}

template <class V>
void describe(V& v, ReturnUserLogin& r) {
    describeBase(v, r);
    v("tokenId", r.tokenId);
    v("userId", r.userId);
    v("userName", r.userName);
}

template <class V>
void describe(V& v, ReturnVersion& r) {
    describeBase(v, r);
    v("ftppath", r.ftppath);
    v("version", r.version);
}

template <class V>
void describe(V& v, ReturnLabelModel& r) {
    describeBase(v, r);
    v("labelId", r.labelId);
    v("labelName", r.labelName);
    v("modeType", r.modeType);
    v("modelJsonStrA", r.modelJsonStrA);
    v("modelJsonStrB", r.modelJsonStrB);
    v("pageNum", r.pageNum);
    v("picheight", r.picheight);
    v("picwidth", r.picwidth);
    v("uploadFilesPath", r.uploadFilesPath);
}

}  // namespace tallisk
