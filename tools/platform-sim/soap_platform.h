// The SOAP half of platform-sim: the 27 operations of ZelkService answered
// from a folder of demo data, in the wire form of an Axis 1.x service
// (multiRef beans, fields sorted by name, nil arrays in refused answers).
// The data layout is described in README.md beside this file.
//
// Not thread-safe: QHttpServer runs every handler on the thread of the server.
#pragma once

#include "service/soap_codec.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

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
    tallisk::soap::Value dispatch(const QString& operation, const tallisk::soap::Message& call);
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
};
