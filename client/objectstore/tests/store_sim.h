// The object store routes of platform-sim served on 127.0.0.1 (a free port)
// from a thread of the test process, so that it answers like a separate
// process whatever the client's thread is doing.
#pragma once

#include <QHttpServer>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace tallisk::testing {

class StoreSim {
  public:
    StoreSim(const QString& bucket, const QString& accessKeyId, const QString& accessKeySecret);
    ~StoreSim();
    StoreSim(const StoreSim&) = delete;
    StoreSim& operator=(const StoreSim&) = delete;

    quint16 port() const { return port_; }
    // "127.0.0.1:PORT", the host a client reaches the store at.
    QString host() const;
    // Where the store keeps an object.
    QString objectFile(const QString& key) const;
    void putObject(const QString& key, const QByteArray& bytes) const;

    // The admin routes: the next `count` object requests answer `status`;
    // the counters and the last request's headers.
    void failNext(int count, int status = 500);
    QJsonObject stats();
    int requests() { return stats().value("requests").toInt(); }
    // A header of the last object request as it arrived (name ignoring case);
    // null when it did not arrive.
    QString lastHeader(const QString& name);

    // Status of a plain (unsigned) request to the server.
    int plainStatus(const QByteArray& method, const QString& path);

  private:
    QByteArray admin(const QByteArray& method, const QString& pathAndQuery, int* status = nullptr);

    QTemporaryDir dir_;
    QThread thread_;
    std::unique_ptr<QObject> context_;  // lives on thread_
    std::unique_ptr<QHttpServer> server_;
    quint16 port_ = 0;
};

}  // namespace tallisk::testing
