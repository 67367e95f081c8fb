// The SOAP half of platform-sim: the 27 operations of ZelkService answered
// from a folder of demo data, in the wire form of an Axis 1.x service
// (multiRef beans, fields sorted by name, nil arrays in refused answers).
// The data layout is described in README.md beside this file.
//
// Not thread-safe: QHttpServer runs every handler on the thread of the server.
#pragma once

#include "service/service_records.h"
#include "service/soap_codec.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>

class TSoapPlatform {
  public:
    struct TReply {
        int status = 200;
        QByteArray body;
    };

    TSoapPlatform(QString dataFolder, tallisk::soap::Namespaces namespaces);

    // Admission numbers added to the demo data's students, alternately to its
    // two classes, when Load writes it (the demo stack's own students).
    void AddDemoStudents(const QStringList& numbers) { demoStudents_ = numbers; }

    // Reads platform.json of the data folder, writing the built-in demo data
    // there first when the folder has none, and replays received/scores.jsonl
    // into the scan progress. False with `error` set when the data cannot be
    // read.
    bool Load(QString* error);

    TReply Handle(const QByteArray& request);

    // Every token issued so far answers "99" from now on.
    void ExpireAllTokens();
    QJsonObject Stats() const;

    // The demo data written into an empty data folder.
    static QJsonObject DemoData(const QStringList& extraStudents = {});

  private:
    // One call's parts.
    struct TCall {
        const tallisk::soap::Message& message;
        // A text part's text; empty when missing.
        QString Arg(const char* name) const;
    };
    // One operation as the platform answers it.
    struct TOperation {
        std::function<tallisk::soap::Value(const TCall&)> handle;
        // The operation's record answer refusing an unknown or expired token.
        std::function<tallisk::soap::Value()> tokenRefusal;
        // A record part whose nil the platform answers with a fault before
        // looking at the token; empty for none.
        QString recordPart;
    };

    template <class R>
    void On(const char* name, std::function<tallisk::soap::Value(const TCall&)> handle,
            const char* recordPart = nullptr);
    void RegisterOperations();
    tallisk::soap::Value Dispatch(const QString& operation, const tallisk::soap::Message& message);

    tallisk::soap::Value userLogin(const TCall& call);
    tallisk::soap::Value checkVersion(const TCall& call);
    tallisk::soap::Value uploadScore(const TCall& call);
    tallisk::soap::Value uploadModel(const TCall& call);
    tallisk::soap::Value uploadModelJson(const TCall& call);
    tallisk::soap::Value findScanInfo(const TCall& call, bool total);
    tallisk::soap::Value findMissExamInfo(const TCall& call);
    tallisk::soap::Value getClassCourse(const TCall& call);
    tallisk::soap::Value getItemExamStudentList(const TCall& call);
    tallisk::soap::Value getExceptionPaper(const TCall& call);
    tallisk::soap::Value getStudentInfo(const TCall& call);
    tallisk::soap::Value getItemExamList(const TCall& call);
    tallisk::soap::Value getPaperLabelList(const TCall& call);
    tallisk::soap::Value getPaperInfoList(const TCall& call);
    tallisk::soap::Value StudentsByScore(const TCall& call, bool wantScanned);
    tallisk::soap::Value ExamCoursInfo(const TCall& call, bool onePaper);
    tallisk::soap::Value StudentsByNameOrNumber(const TCall& call);
    tallisk::soap::Value StudentByNumber(const TCall& call);
    tallisk::soap::Value getPaperPosition(const TCall& call);
    tallisk::soap::Value getLabelModel(const TCall& call);

    // Answer parts shared by several operations.
    tallisk::soap::Value StudentList(const QJsonArray& students) const;
    tallisk::ScanInfoBean ScanInfoOf(const QString& name, const QString& qrcodeStr,
                                     const QJsonArray& students) const;
    int ExceptionCount(const QString& qrcodeStr, const QJsonArray& students) const;
    tallisk::ItemExamCoursInfoBean CoursInfo(const QJsonObject& paper) const;
    QJsonObject PaperOfCourse(const QString& examType, const QString& examId,
                              const QString& courseId) const;
    QString CourseName(const QString& courseId) const;
    QString ExamName(const QString& examId) const;

    QString UserOfToken(const QString& token) const;

    QJsonObject User(const QString& loginName) const;
    QJsonObject Paper(const QString& qrcodeStr) const;
    QJsonObject ClassById(const QString& classId) const;
    QJsonArray StudentsOfClasses(const QStringList& classIds) const;
    QStringList ClassesOfPaper(const QJsonObject& paper) const;
    bool Scanned(const QString& qrcodeStr, const QString& studentNumber) const;
    void AppendLine(const QString& fileName, const QJsonObject& line) const;
    QString Now() const;

    QString folder_;
    tallisk::soap::Namespaces namespaces_;
    QJsonObject data_;
    QHash<QString, QString> tokens_;  // token -> login name
    QSet<QString> expired_;
    // paper code -> student number -> "frontPath;backPath"
    QHash<QString, QMap<QString, QString>> progress_;
    QMap<QString, int> calls_;
    QHash<QString, TOperation> operations_;
    QStringList demoStudents_;
};
