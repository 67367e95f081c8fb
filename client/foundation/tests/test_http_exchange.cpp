#include "foundation/http_exchange.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <thread>
#include <vector>

namespace tallisk {
namespace {

// A raw HTTP/1.1 peer on its own thread. "/status/N" answers status N with
// the request's body and an "X-Method" header naming its method; "/silent"
// reads the request and never answers.
class EchoServer {
  public:
    EchoServer() {
        context_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                server_ = std::make_unique<QTcpServer>();
                QObject::connect(server_.get(), &QTcpServer::newConnection, &context_,
                                 [this] { Accept(); });
                server_->listen(QHostAddress::LocalHost, 0);
                port_ = server_->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~EchoServer() {
        QMetaObject::invokeMethod(
            &context_, [this] { server_.reset(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

    QUrl Url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
    }

  private:
    void Accept() {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            socket->setParent(server_.get());
            auto received = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, received] {
                *received += socket->readAll();
                const qsizetype end = received->indexOf("\r\n\r\n");
                if (end < 0) {
                    return;
                }
                const QList<QByteArray> lines = received->left(end).split('\n');
                qsizetype length = 0;
                for (const QByteArray& line : lines) {
                    if (line.toLower().startsWith("content-length:")) {
                        length = line.mid(15).trimmed().toLongLong();
                    }
                }
                if (received->size() < end + 4 + length) {
                    return;
                }
                const QList<QByteArray> first = lines.first().trimmed().split(' ');
                const QByteArray path = first.value(1);
                if (path == "/silent") {
                    return;
                }
                const QByteArray body = received->mid(end + 4, length);
                socket->write("HTTP/1.1 " + path.mid(8) + " X\r\nX-Method: " + first.value(0) +
                              "\r\nContent-Length: " + QByteArray::number(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        }
    }

    QThread thread_;
    QObject context_;
    std::unique_ptr<QTcpServer> server_;
    quint16 port_ = 0;
};

QByteArray HeaderOf(const THttpReply& reply, const QByteArray& name) {
    for (const auto& [key, value] : reply.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return QByteArray();
}

TEST(HttpExchange, AnswerArrivesWhileTheCallersQueuedEventsWait) {
    EchoServer server;
    bool handled = false;
    QMetaObject::invokeMethod(
        qApp, [&handled] { handled = true; }, Qt::QueuedConnection);

    THttpRequest request;
    request.method = "PUT";
    request.url = server.Url("/status/201");
    request.body = "reading";
    const THttpReply reply = HttpExchange(request);

    EXPECT_FALSE(handled) << "the exchange ran the caller's event loop";
    EXPECT_EQ(reply.failure, THttpFailure::None);
    EXPECT_EQ(reply.status, 201);
    EXPECT_EQ(reply.body, "reading");
    EXPECT_EQ(HeaderOf(reply, "X-Method"), "PUT");
    QCoreApplication::processEvents();
    EXPECT_TRUE(handled);
}

TEST(HttpExchange, BodyFileIsStreamedAsTheBody) {
    EchoServer server;
    QTemporaryDir dir;
    QByteArray content;
    for (int i = 0; i < 50000; ++i) {
        content += static_cast<char>('a' + i % 26);
    }
    QFile file(dir.filePath("page.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    THttpRequest request;
    request.method = "PUT";
    request.url = server.Url("/status/200");
    request.body = "ignored";
    request.bodyFile = file.fileName();
    const THttpReply reply = HttpExchange(request);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, content);
}

TEST(HttpExchange, ThreadsWithoutEventLoopsCallAtOnce) {
    EchoServer server;
    std::vector<THttpReply> replies(4);
    std::vector<std::thread> callers;
    for (size_t i = 0; i < replies.size(); ++i) {
        callers.emplace_back([&server, &replies, i] {
            THttpRequest request;
            request.method = "POST";
            request.url = server.Url("/status/200");
            request.body = QByteArray::number(static_cast<int>(i));
            replies[i] = HttpExchange(request);
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    for (size_t i = 0; i < replies.size(); ++i) {
        EXPECT_EQ(replies[i].status, 200) << i;
        EXPECT_EQ(replies[i].body, QByteArray::number(static_cast<int>(i))) << i;
    }
}

TEST(HttpExchange, EachFailureIsToldApartFromAnAnswer) {
    EchoServer server;
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    struct Case {
        const char* name;
        QUrl url;
        QString bodyFile;
        int transferTimeoutMs;
        int deadlineMs;
        THttpFailure failure;
        int status;
    };
    const Case cases[] = {
        {"error status is an answer",
         server.Url("/status/404"),
         {},
         5000,
         0,
         THttpFailure::None,
         404},
        {"silence past the deadline", server.Url("/silent"), {}, 0, 300, THttpFailure::TimedOut, 0},
        {"silence past the transfer time-out",
         server.Url("/silent"),
         {},
         300,
         0,
         THttpFailure::TimedOut,
         0},
        {"connection refused",
         QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)),
         {},
         5000,
         0,
         THttpFailure::Network,
         0},
        {"not http", QUrl("ftp://127.0.0.1/x"), {}, 5000, 0, THttpFailure::InvalidAddress, 0},
        {"missing body file", server.Url("/status/200"), "/nonexistent/page.jpg", 5000, 0,
         THttpFailure::BodyFile, 0},
    };
    for (const Case& c : cases) {
        THttpRequest request;
        request.method = "PUT";
        request.url = c.url;
        request.bodyFile = c.bodyFile;
        request.transferTimeoutMs = c.transferTimeoutMs;
        request.deadlineMs = c.deadlineMs;
        const THttpReply reply = HttpExchange(request);
        EXPECT_EQ(reply.failure, c.failure) << c.name;
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.error.isEmpty(), c.failure == THttpFailure::None) << c.name;
    }
}

}  // namespace
}  // namespace tallisk
