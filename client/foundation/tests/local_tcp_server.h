// A TCP server on 127.0.0.1 with a thread of its own, for the tests of
// clients that block their caller while they wait for a peer: every new
// connection is handed to `onConnection` on the server's thread, where the
// test's peer reads and writes it (the socket is owned by the server).
#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace tallisk::testing {

class LocalTcpServer {
  public:
    explicit LocalTcpServer(std::function<void(QTcpSocket*)> onConnection);
    ~LocalTcpServer();
    LocalTcpServer(const LocalTcpServer&) = delete;
    LocalTcpServer& operator=(const LocalTcpServer&) = delete;

    quint16 port() const { return port_; }
    // "127.0.0.1:PORT"
    QString hostPort() const;

  private:
    std::function<void(QTcpSocket*)> onConnection_;
    QThread thread_;
    QObject context_;
    std::unique_ptr<QTcpServer> server_;
    quint16 port_ = 0;
};

}  // namespace tallisk::testing
