#include "local_tcp_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace tallisk::testing {

LocalTcpServer::LocalTcpServer(std::function<void(QTcpSocket*)> onConnection)
    : onConnection_(std::move(onConnection)) {
    context_.moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(
        &context_,
        [this] {
            server_ = std::make_unique<QTcpServer>();
            QObject::connect(server_.get(), &QTcpServer::newConnection, &context_, [this] {
                while (QTcpSocket* socket = server_->nextPendingConnection()) {
                    socket->setParent(server_.get());
                    onConnection_(socket);
                }
            });
            server_->listen(QHostAddress::LocalHost, 0);
            port_ = server_->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

LocalTcpServer::~LocalTcpServer() {
    QMetaObject::invokeMethod(
        &context_, [this] { server_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

QString LocalTcpServer::hostPort() const {
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

}  // namespace tallisk::testing
