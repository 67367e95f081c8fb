#include "store_sim.h"

#include "foundation/http_exchange.h"
#include "object_store_routes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>

namespace tallisk::testing {

StoreSim::StoreSim(const QString& bucket, const QString& accessKeyId,
                   const QString& accessKeySecret)
    : context_(std::make_unique<QObject>()) {
    context_->moveToThread(&thread_);
    thread_.start();
    const ObjectStoreOptions options{dir_.path() + "/objects", bucket, accessKeyId,
                                     accessKeySecret};
    QMetaObject::invokeMethod(
        context_.get(),
        [this, options] {
            server_ = std::make_unique<QHttpServer>();
            addObjectStoreRoutes(*server_, options);
            port_ = server_->listen(QHostAddress::LocalHost, 0);
        },
        Qt::BlockingQueuedConnection);
    EXPECT_NE(port_, 0) << "the store could not listen";
}

StoreSim::~StoreSim() {
    QMetaObject::invokeMethod(
        context_.get(), [this] { server_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

QString StoreSim::host() const {
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

QString StoreSim::objectFile(const QString& key) const {
    return dir_.path() + "/objects/" + key;
}

void StoreSim::putObject(const QString& key, const QByteArray& bytes) const {
    const QString path = objectFile(key);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void StoreSim::failNext(int count, int status) {
    int answer = 0;
    admin("POST", QStringLiteral("/_sim/oss/fail?count=%1&status=%2").arg(count).arg(status),
          &answer);
    EXPECT_EQ(answer, 200) << "the failure switch refused";
}

QJsonObject StoreSim::stats() {
    return QJsonDocument::fromJson(admin("GET", QStringLiteral("/_sim/oss/stats"))).object();
}

QString StoreSim::lastHeader(const QString& name) {
    const QJsonObject headers = stats().value("lastHeaders").toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            return it.value().toString();
        }
    }
    return QString();
}

int StoreSim::plainStatus(const QByteArray& method, const QString& path) {
    int status = 0;
    admin(method, path, &status);
    return status;
}

QByteArray StoreSim::admin(const QByteArray& method, const QString& pathAndQuery, int* status) {
    THttpRequest request;
    request.method = method;
    request.url = QUrl(QStringLiteral("http://%1%2").arg(host(), pathAndQuery));
    request.transferTimeoutMs = 10000;
    const THttpReply reply = HttpExchange(request);
    if (status != nullptr) {
        *status = reply.status;
    }
    return reply.body;
}

}  // namespace tallisk::testing
