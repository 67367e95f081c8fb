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

class SoapPlatform {
  public:
    struct Reply {
        int status = 200;
        QByteArray body;
    };

    SoapPlatform(QString dataFolder, tallisk::soap::Namespaces namespaces);

    // Reads platform.json of the data folder, writing the built-in demo data
    // there first when the folder has none, and replays received/scores.jsonl
    // into the scan progress. False with `error` set when the data cannot be
    // read.
    bool load(QString* error);

    Reply handle(const QByteArray& request);

    // Every token issued so far answers "99" from now on.
    void expireAllTokens();
    QJsonObject stats() const;

    // The demo data written into an empty data folder.
    static QJsonObject demoData();

  private:
    // One call's parts.
    struct Call {
        const tallisk::soap::Message& message;
        // A text part's text; empty when missing.
        QString arg(const char* name) const;
    };
    // One operation as the platform answers it.
    struct Operation {
        std::function<tallisk::soap::Value(const Call&)> handle;
        // The operation's record answer refusing an unknown or expired token.
        std::function<tallisk::soap::Value()> tokenRefusal;
        // A record part whose nil the platform answers with a fault before
        // looking at the token; empty for none.
        QString recordPart;
    };

    template <class R>
    void on(const char* name, std::function<tallisk::soap::Value(const Call&)> handle,
            const char* recordPart = nullptr);
    void registerOperations();
    tallisk::soap::Value dispatch(const QString& operation, const tallisk::soap::Message& message);

    tallisk::soap::Value userLogin(const Call& call);
    tallisk::soap::Value checkVersion(const Call& call);
    tallisk::soap::Value uploadScore(const Call& call);
    tallisk::soap::Value uploadModel(const Call& call);
    tallisk::soap::Value uploadModelJson(const Call& call);
    tallisk::soap::Value findScanInfo(const Call& call, bool total);
    tallisk::soap::Value findMissExamInfo(const Call& call);
    tallisk::soap::Value getClassCourse(const Call& call);
    tallisk::soap::Value getItemExamStudentList(const Call& call);
    tallisk::soap::Value getExceptionPaper(const Call& call);
    tallisk::soap::Value getStudentInfo(const Call& call);
    tallisk::soap::Value getItemExamList(const Call& call);
    tallisk::soap::Value getPaperLabelList(const Call& call);
    tallisk::soap::Value getPaperInfoList(const Call& call);
    tallisk::soap::Value studentsByScore(const Call& call, bool wantScanned);
    tallisk::soap::Value examCoursInfo(const Call& call, bool onePaper);
    tallisk::soap::Value studentsByNameOrNumber(const Call& call);
    tallisk::soap::Value studentByNumber(const Call& call);
    tallisk::soap::Value getPaperPosition(const Call& call);
    tallisk::soap::Value getLabelModel(const Call& call);

    // Answer parts shared by several operations.
    tallisk::soap::Value studentList(const QJsonArray& students) const;
    tallisk::ScanInfoBean scanInfoOf(const QString& name, const QString& qrcodeStr,
                                     const QJsonArray& students) const;
    int exceptionCount(const QString& qrcodeStr, const QJsonArray& students) const;
    tallisk::ItemExamCoursInfoBean coursInfo(const QJsonObject& paper) const;
    QJsonObject paperOfCourse(const QString& examType, const QString& examId,
                              const QString& courseId) const;
    QString courseName(const QString& courseId) const;
    QString examName(const QString& examId) const;

    QString userOfToken(const QString& token) const;

    QJsonObject user(const QString& loginName) const;
    QJsonObject paper(const QString& qrcodeStr) const;
    QJsonObject classById(const QString& classId) const;
    QJsonArray studentsOfClasses(const QStringList& classIds) const;
    QStringList classesOfPaper(const QJsonObject& paper) const;
    bool scanned(const QString& qrcodeStr, const QString& studentNumber) const;
    void appendLine(const QString& fileName, const QJsonObject& line) const;
    QString now() const;

    QString folder_;
    tallisk::soap::Namespaces namespaces_;
    QJsonObject data_;
    QHash<QString, QString> tokens_;  // token -> login name
    QSet<QString> expired_;
    // paper code -> student number -> "frontPath;backPath"
    QHash<QString, QMap<QString, QString>> progress_;
    QMap<QString, int> calls_;
    QHash<QString, Operation> operations_;
};
