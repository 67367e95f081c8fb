// The SOAP transport's bounds against a platform that answers without end:
// a reply announced past the size limit and one that drips.
#include "service/zelk_service.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <memory>

namespace tallisk {
namespace {

// Answers every request with `head` and then a byte every 20 ms for as long
// as the connection stays.
class EndlessPlatform {
  public:
    explicit EndlessPlatform(QByteArray head) : head_(std::move(head)) {
        context_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                server_ = std::make_unique<QTcpServer>();
                QObject::connect(server_.get(), &QTcpServer::newConnection, &context_, [this] {
                    while (QTcpSocket* socket = server_->nextPendingConnection()) {
                        socket->setParent(server_.get());
                        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                            socket->readAll();
                            if (socket->property("answered").toBool()) {
                                return;
                            }
                            socket->setProperty("answered", true);
                            socket->write(head_);
                            auto* timer = new QTimer(socket);
                            QObject::connect(timer, &QTimer::timeout, socket,
                                             [socket] { socket->write(" "); });
                            timer->start(20);
                        });
                    }
                });
                server_->listen(QHostAddress::LocalHost, 0);
                port_ = server_->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~EndlessPlatform() {
        QMetaObject::invokeMethod(
            &context_, [this] { server_.reset(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    EndlessPlatform(const EndlessPlatform&) = delete;
    EndlessPlatform& operator=(const EndlessPlatform&) = delete;

    QString endpoint() const {
        return QStringLiteral("http://127.0.0.1:%1/webservice/ZelkService").arg(port_);
    }

  private:
    const QByteArray head_;
    QThread thread_;
    QObject context_;
    std::unique_ptr<QTcpServer> server_;
    quint16 port_ = 0;
};

TEST(SoapTransport, EndlessRepliesAreRefused) {
    struct Case {
        const char* name;
        QByteArray head;
        const char* message;
    } const cases[] = {
        // Never silent for long, never done: only the deadline ends it.
        {"dripping", "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<", "within 0.5 s"},
        {"announced past the limit",
         "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
             QByteArray::number(kSoapMaxReplyBytes + 1) + "\r\n\r\n<",
         "larger than 64 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndlessPlatform platform(c.head);
        THttpTransport transport;
        try {
            transport.post(platform.endpoint(), "<envelope/>", 500);
            ADD_FAILURE() << "no error raised";
        } catch (const EWebServiceError& error) {
            EXPECT_TRUE(error.message().contains(QLatin1String(c.message)))
                << error.message().toStdString();
        }
    }
}

}  // namespace
}  // namespace tallisk
