// The SOAP transport's bounds against a platform that answers without end:
// a reply announced past the size limit and one that drips.
#include "service/zelk_service.h"

#include "local_tcp_server.h"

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
    explicit EndlessPlatform(QByteArray head)
        : server_([head = std::move(head)](QTcpSocket* socket) {
              QObject::connect(socket, &QTcpSocket::readyRead, socket, [head, socket] {
                  socket->readAll();
                  if (socket->property("answered").toBool()) {
                      return;
                  }
                  socket->setProperty("answered", true);
                  socket->write(head);
                  auto* timer = new QTimer(socket);
                  QObject::connect(timer, &QTimer::timeout, socket,
                                   [socket] { socket->write(" "); });
                  timer->start(20);
              });
          }) {}

    QString endpoint() const {
        return QStringLiteral("http://%1/webservice/ZelkService").arg(server_.hostPort());
    }

  private:
    testing::LocalTcpServer server_;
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
