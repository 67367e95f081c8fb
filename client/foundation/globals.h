// Process-wide records of the client: the signed-in user with the paths and
// the edition, and the current exam, subject, paper and batch selection.
#pragma once

#include <QMutex>
#include <QString>

#include <cstdint>

namespace tallisk {

enum class ExamTypes : std::uint8_t {
    Exam_Null = 0,
    Exam_Unit = 1,
    Exam_Unified = 2,
    Exam_Internal = 3,
};

// The fields a sign-in answer sets; read and written as a whole under the
// record's lock because workers re-sign in silently while others read them.
struct TSignInFields {
    QString LoginID;
    QString LoginPwd;
    QString UserID;
    QString UserName;
    QString TokenID;
};

struct TLoginInfo {
    // Edition and version, fixed at start-up.
    std::int32_t ClientType = 0;
    QString SysVer;
    QString SysVerCaption;
    QString WebWSDL;
    QString MacAddr;

    // Installation folder and the folders below it, each with a trailing "/".
    QString SysPath;
    QString ImagePath;
    QString LocalJSONPath;
    // The local database file: with SQLite the connection's database name is
    // the file path, so this is what a connection is opened with.
    QString AdoConnStr;

    QString ScanDevType;
    bool DefUIStyle = true;

    TSignInFields signIn() const;
    void setSignIn(const TSignInFields& fields);
    QString userId() const;
    QString tokenId() const;

  private:
    mutable QMutex signInLock_;
    TSignInFields signIn_;
};

struct TPubBusinessInfo {
    ExamTypes CurrExamType = ExamTypes::Exam_Null;
    QString CurrBatchId;
    QString CurrExamID;
    QString CurrExamName;
    QString CurrCourseID;
    QString CurrCourseName;
    QString CurrPaperId;
    QString CurrPaperName;
    QString CurrPaperOrder;
    QString CurrHostDir;
};

extern TLoginInfo LoginInfo;
extern TPubBusinessInfo PubBusinessInfo;

// The locks of the three lookup caches, one per cache and none taken while
// another is held. The log buffer, the settings cache and the sign-in fields
// above keep their locks beside what they guard.
extern QMutex LabelModelLock;     // LabelModelCache
extern QMutex CourseInfoLock;     // CourseInfoCache
extern QMutex LocalTemplateLock;  // LocalTemplateCache

}  // namespace tallisk
