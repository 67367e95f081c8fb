#include "foundation/http_exchange.h"

#include "local_tcp_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <memory>
#include <thread>
#include <vector>

namespace tallisk {
namespace {

QByteArray Pattern(int size);

// A raw HTTP/1.1 peer on its own thread. "/status/N" answers status N with
// the request's body and an "X-Method" header naming its method; "/silent"
// reads the request and never answers. The body routes answer N bytes of
// Pattern(N): "/bytes/N" whole, "/chunked/N" in chunks without announcing
// the length, "/cut/N" announced but closed after half of it, "/drip/N" a
// byte every 20 ms.
class EchoServer {
  public:
    EchoServer() : server_([](QTcpSocket* socket) { Accept(socket); }) {}

    QUrl Url(const QString& path) const {
        return QUrl(QStringLiteral("http://%1%2").arg(server_.hostPort(), path));
    }

  private:
    static void Accept(QTcpSocket* socket) {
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
            if (path.count('/') == 2 && !path.startsWith("/status/")) {
                ServeBody(socket, path.split('/').value(1), path.split('/').value(2).toInt());
                return;
            }
            const QByteArray body = received->mid(end + 4, length);
            socket->write("HTTP/1.1 " + path.mid(8) + " X\r\nX-Method: " + first.value(0) +
                          "\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    }

    static void ServeBody(QTcpSocket* socket, const QByteArray& route, int size) {
        const QByteArray body = Pattern(size);
        if (route == "chunked") {
            socket->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
            for (qsizetype at = 0; at < body.size(); at += 4096) {
                const QByteArray chunk = body.mid(at, 4096);
                socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
            }
            socket->write("0\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(size) +
                      "\r\nConnection: close\r\n\r\n");
        if (route == "drip") {
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, body, sent = 0]() mutable {
                if (sent < body.size()) {
                    socket->write(body.mid(sent++, 1));
                }
            });
            timer->start(20);
            return;
        }
        socket->write(route == "cut" ? body.left(size / 2) : body);
        socket->disconnectFromHost();
    }

    testing::LocalTcpServer server_;
};

QByteArray Pattern(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((static_cast<unsigned>(i) * 7919u) >> 3);
    }
    return bytes;
}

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
        {"answer cut off", server.Url("/cut/300000"), {}, 5000, 0, THttpFailure::Network, 0},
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

TEST(HttpExchange, DrippingServerIsCutOffByTheDeadline) {
    // A byte every 20 ms never lets the silence time-out run out; the whole
    // body would take 100 s.
    EchoServer server;
    THttpRequest request;
    request.url = server.Url("/drip/5000");
    request.transferTimeoutMs = 30000;
    request.deadlineMs = 400;
    const THttpReply reply = HttpExchange(request);
    EXPECT_EQ(reply.failure, THttpFailure::TimedOut);
    EXPECT_TRUE(reply.pastDeadline);
    EXPECT_EQ(reply.status, 0);
    EXPECT_TRUE(reply.body.isEmpty());

    request.url = server.Url("/silent");
    request.transferTimeoutMs = 300;
    request.deadlineMs = 30000;
    EXPECT_FALSE(HttpExchange(request).pastDeadline) << "silence is not the deadline";
}

TEST(HttpExchange, DeadlineGrowsWithTheAnnouncedBodyAtTheSlowestRateAllowed) {
    // 10 bytes a byte every 20 ms: about 200 ms, past a 100 ms deadline
    // unless the announced length buys its time.
    EchoServer server;
    struct Case {
        const char* name;
        qint64 minBytesPerSecond;
        THttpFailure failure;
    };
    const Case cases[] = {
        {"no allowance: cut off", 0, THttpFailure::TimedOut},
        {"10 bytes at 5 B/s buy 2 s: whole", 5, THttpFailure::None},
        {"10 bytes at 1 MB/s buy nothing worth having: cut off", 1 << 20, THttpFailure::TimedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        THttpRequest request;
        request.url = server.Url("/drip/10");
        request.deadlineMs = 100;
        request.minBytesPerSecond = c.minBytesPerSecond;
        const THttpReply reply = HttpExchange(request);
        EXPECT_EQ(reply.failure, c.failure);
        if (c.failure == THttpFailure::TimedOut) {
            EXPECT_TRUE(reply.pastDeadline);
            EXPECT_TRUE(reply.error.contains(server.Url("/").authority()))
                << reply.error.toStdString();
        } else {
            EXPECT_EQ(reply.body, Pattern(10));
        }
    }
}

TEST(HttpExchange, BodyInMemoryIsCappedAnnouncedOrNot) {
    EchoServer server;
    struct Case {
        const char* path;
        qint64 maxBodyBytes;
        THttpFailure failure;
    } const cases[] = {
        {"/bytes/100000", 100000, THttpFailure::None},
        {"/bytes/100001", 100000, THttpFailure::TooLarge},
        {"/chunked/100000", 100000, THttpFailure::None},
        {"/chunked/300000", 100000, THttpFailure::TooLarge},
        {"/chunked/300000", 0, THttpFailure::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        THttpRequest request;
        request.url = server.Url(c.path);
        request.maxBodyBytes = c.maxBodyBytes;
        const THttpReply reply = HttpExchange(request);
        EXPECT_EQ(reply.failure, c.failure) << reply.error.toStdString();
        if (c.failure == THttpFailure::None) {
            EXPECT_EQ(reply.status, 200);
            EXPECT_EQ(reply.body, Pattern(QString::fromLatin1(c.path).section('/', 2).toInt()));
        } else {
            EXPECT_TRUE(reply.body.isEmpty());
            EXPECT_TRUE(reply.error.contains(QString::number(c.maxBodyBytes)))
                << "the message names the limit: " << reply.error.toStdString();
        }
    }
}

TEST(HttpExchange, ResponseFileIsReplacedOnlyByAWholeAnswer) {
    EchoServer server;
    const QByteArray old = "the copy the caller had";
    struct Case {
        const char* name;
        const char* path;
        qint64 maxBodyBytes;
        THttpFailure failure;
        int status;
        QByteArray file;  // the target's content afterwards
    } const cases[] = {
        {"whole answer", "/bytes/300000", 300000, THttpFailure::None, 200, Pattern(300000)},
        {"chunked answer", "/chunked/300000", 0, THttpFailure::None, 200, Pattern(300000)},
        {"empty answer", "/bytes/0", 10, THttpFailure::None, 200, QByteArray()},
        {"announced past the cap", "/bytes/300000", 299999, THttpFailure::TooLarge, 0, old},
        {"received past the cap", "/chunked/300000", 100000, THttpFailure::TooLarge, 0, old},
        {"cut off", "/cut/300000", 0, THttpFailure::Network, 0, old},
        {"past the deadline", "/drip/5000", 0, THttpFailure::TimedOut, 0, old},
        {"error status", "/status/404", 0, THttpFailure::None, 404, old},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString target = dir.filePath("t.jpg");
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
        file.close();

        THttpRequest request;
        request.url = server.Url(c.path);
        request.responseFile = target;
        request.maxBodyBytes = c.maxBodyBytes;
        // Only the dripping answer may reach it.
        request.deadlineMs = QByteArray(c.path).startsWith("/drip/") ? 400 : 30000;
        const THttpReply reply = HttpExchange(request);
        EXPECT_EQ(reply.failure, c.failure) << reply.error.toStdString();
        EXPECT_EQ(reply.status, c.status);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll() == c.file);
        file.close();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"t.jpg"}))
            << "no temporary file is left";
        if (c.status == 200) {
            EXPECT_TRUE(reply.body.isEmpty()) << "the body went to the file only";
        }
    }
}

TEST(HttpExchange, ResponseFileThatCannotBeWrittenIsAFailure) {
    EchoServer server;
    THttpRequest request;
    request.url = server.Url("/bytes/1000");
    request.responseFile = QStringLiteral("/nonexistent/folder/t.jpg");
    const THttpReply reply = HttpExchange(request);
    EXPECT_EQ(reply.failure, THttpFailure::ResponseFile);
    EXPECT_TRUE(reply.error.startsWith(request.responseFile)) << reply.error.toStdString();
}

}  // namespace
}  // namespace tallisk
