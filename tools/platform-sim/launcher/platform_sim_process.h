// platform-sim as a child process of a test or a benchmark: on a free port
// of 127.0.0.1 with a fresh data folder (the demo data), stopped with the
// object.
#pragma once

#include "service/zelk_service.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace tallisk {

class PlatformSim {
  public:
    // `program` is the platform-sim executable.
    explicit PlatformSim(QString program) : program_(std::move(program)) {}
    ~PlatformSim() { stop(); }

    // Starts it and waits for its address; false when it did not come up.
    bool start();
    void stop();
    // Starts it again after stop() on the same port with the same data
    // folder (what it received is kept), as a platform back from an outage.
    bool restart();
    // Stops and continues the process (SIGSTOP, SIGCONT): the port still
    // takes connections but nothing answers, as a hung platform.
    void pause();
    void resume();

    QString url() const { return url_; }                 // http://127.0.0.1:PORT
    QString host() const { return url_.mid(7); }         // 127.0.0.1:PORT, the store's Vhost
    QString endpoint() const;                            // the service's address
    QString dataFolder() const { return data_.path(); }  // platform.json, templates/, received/

    // The client's config.ini for the service and the object store of this
    // platform-sim (the demo bucket, key id and secret).
    QByteArray clientConfig() const;

    // POST to an admin route such as "/_sim/soap/expire-tokens".
    THttpAnswer admin(const QString& path) const;
    // Every token issued so far is refused from now on.
    void expireTokens() const { admin(QStringLiteral("/_sim/soap/expire-tokens")); }
    // uploadScore calls answered so far.
    int uploadScoreCalls() const;
    // Object store requests answered so far.
    int storeRequests() const;
    // The next `count` object store requests fail with a server error.
    void failStoreRequests(int count) const;
    // The next `count` SOAP operations answer HTTP 500 without an envelope.
    void failSoapCalls(int count) const;
    // The records uploadScore received, oldest first.
    QList<QJsonObject> receivedScores() const;

  private:
    QString program_;
    QTemporaryDir data_;
    QProcess process_;
    QString url_;
    quint16 port_ = 0;
};

}  // namespace tallisk
