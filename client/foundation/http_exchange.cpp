#include "foundation/http_exchange.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <memory>

namespace tallisk {

namespace {

// The exchange itself, on the thread that runs it; its event loop is the
// only one that thread has.
THttpReply ExchangeHere(const THttpRequest& request) {
    THttpReply result;
    const QString scheme = request.url.scheme().toLower();
    if (!request.url.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        result.failure = THttpFailure::InvalidAddress;
        result.error =
            QStringLiteral("invalid address: ") + request.url.toDisplayString(QUrl::RemoveUserInfo);
        return result;
    }
    QFile file;
    if (!request.bodyFile.isEmpty()) {
        file.setFileName(request.bodyFile);
        if (!file.open(QIODevice::ReadOnly)) {
            result.failure = THttpFailure::BodyFile;
            result.error = file.errorString();
            return result;
        }
    }

    QNetworkAccessManager network;
    QNetworkRequest http(request.url);
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                      QNetworkRequest::ManualRedirectPolicy);
    http.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    http.setTransferTimeout(request.transferTimeoutMs);
    for (const auto& [name, value] : request.headers) {
        http.setRawHeader(name, value);
    }

    std::unique_ptr<QNetworkReply> reply;
    if (file.isOpen()) {
        reply.reset(network.sendCustomRequest(http, request.method, &file));
    } else if (!request.body.isEmpty() || request.method == "POST" || request.method == "PUT") {
        reply.reset(network.sendCustomRequest(http, request.method, request.body));
    } else {
        reply.reset(network.sendCustomRequest(http, request.method));
    }

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool pastDeadline = false;
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        pastDeadline = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (request.deadlineMs > 0) {
        deadline.start(request.deadlineMs);
    }
    if (!reply->isFinished()) {
        loop.exec();
    }
    deadline.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (pastDeadline || reply->error() == QNetworkReply::TimeoutError ||
        reply->error() == QNetworkReply::OperationCanceledError) {
        result.failure = THttpFailure::TimedOut;
        result.error = reply->errorString();
        return result;
    }
    if (!status.isValid()) {
        result.failure = THttpFailure::Network;
        result.error = reply->errorString();
        return result;
    }
    result.status = status.toInt();
    result.headers = reply->rawHeaderPairs();
    result.body = reply->readAll();
    return result;
}

}  // namespace

THttpReply HttpExchange(const THttpRequest& request) {
    THttpReply result;
    std::unique_ptr<QThread> worker(
        QThread::create([&request, &result] { result = ExchangeHere(request); }));
    worker->start();
    worker->wait();
    return result;
}

}  // namespace tallisk
