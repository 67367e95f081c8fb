#include "foundation/http_exchange.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

namespace tallisk {

namespace {

// What Qt may hold of the answer before this thread takes it: a disk slower
// than the network must not pile the body up in memory.
constexpr qint64 kReadBufferBytes = qint64(1) << 20;

// Where the answer's body goes as it arrives: into memory, or, for a 200
// answer when the request names a response file, into a temporary file beside
// that file, which replaces it only on Commit. Refuses bytes past its limit.
// A file never committed is removed when the sink goes.
class BodySink {
  public:
    explicit BodySink(const THttpRequest& request) : request_(request) {}

    bool started() const { return started_; }
    THttpFailure refusal() const { return refusal_; }
    QString refusalText() const { return refusalText_; }

    // Picks the destination once the status and the announced length (-1:
    // none) are known; false when it refuses the answer.
    bool Start(int status, qint64 announced) {
        started_ = true;
        announced_ = announced;
        limit_ = request_.maxBodyBytes;
        const bool toFile = !request_.responseFile.isEmpty() && status == 200;
        if (!request_.responseFile.isEmpty() && !toFile) {
            limit_ = limit_ > 0 ? std::min(limit_, kHttpMaxErrorBodyBytes) : kHttpMaxErrorBodyBytes;
        }
        if (limit_ > 0 && announced > limit_) {
            return TooLarge();
        }
        if (toFile) {
            file_ = std::make_unique<QSaveFile>(request_.responseFile);
            if (!file_->open(QIODevice::WriteOnly)) {
                return FileFailed();
            }
        }
        return true;
    }

    // False when the body would pass the limit or the file refuses the bytes.
    bool Take(const QByteArray& bytes) {
        received_ += bytes.size();
        if (limit_ > 0 && received_ > limit_) {
            return TooLarge();
        }
        if (!file_) {
            memory_ += bytes;
            return true;
        }
        return file_->write(bytes) == bytes.size() || FileFailed();
    }

    // Moves a whole file body into place; true as well when there is none.
    bool Commit() {
        if (file_ && !file_->commit()) {
            return FileFailed();
        }
        file_.reset();
        return true;
    }

    QByteArray TakeMemory() { return std::move(memory_); }

    // Whether the body has the length the answer announced: Qt may take a
    // connection closed early for the end of the body.
    bool Whole() const { return announced_ < 0 || received_ == announced_; }
    QString CutText() const {
        return QStringLiteral("the answer was cut off after %1 of %2 bytes")
            .arg(received_)
            .arg(announced_);
    }

  private:
    bool TooLarge() {
        refusal_ = THttpFailure::TooLarge;
        refusalText_ =
            QStringLiteral("the answer's body is larger than the limit of %1 bytes").arg(limit_);
        file_.reset();
        return false;
    }

    bool FileFailed() {
        refusal_ = THttpFailure::ResponseFile;
        refusalText_ = request_.responseFile + QStringLiteral(": ") + file_->errorString();
        file_.reset();
        return false;
    }

    const THttpRequest& request_;
    bool started_ = false;
    qint64 limit_ = 0;
    qint64 received_ = 0;
    qint64 announced_ = -1;
    QByteArray memory_;
    std::unique_ptr<QSaveFile> file_;
    THttpFailure refusal_ = THttpFailure::None;
    QString refusalText_;
};

THttpReply Failed(THttpFailure failure, const QString& error) {
    THttpReply result;
    result.failure = failure;
    result.error = error;
    return result;
}

// Errors of the network layer (refused, reset, cut off, timed out, aborted,
// ...), as opposed to those Qt derives from an answer's status.
// The peer as a log line names it: host and port, never the path or query,
// which may carry a signature.
QString PeerName(const QUrl& url) {
    return url.port() > 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
}

bool IsNetworkError(QNetworkReply::NetworkError error) {
    return error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
}

// The exchange itself, on the thread that runs it; its event loop is the
// only one that thread has.
THttpReply ExchangeHere(const THttpRequest& request) {
    const QString scheme = request.url.scheme().toLower();
    if (!request.url.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return Failed(THttpFailure::InvalidAddress,
                      QStringLiteral("invalid address: ") +
                          request.url.toDisplayString(QUrl::RemoveUserInfo));
    }
    QFile file;
    if (!request.bodyFile.isEmpty()) {
        file.setFileName(request.bodyFile);
        if (!file.open(QIODevice::ReadOnly)) {
            return Failed(THttpFailure::BodyFile, file.errorString());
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
    reply->setReadBufferSize(kReadBufferBytes);

    // The body is taken as it arrives, so that Qt holds little of it and a
    // body past the limit is cut off as soon as it passes it.
    BodySink sink(request);
    QElapsedTimer clock;
    clock.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    qint64 deadlineMs = request.deadlineMs;
    const auto start = [&] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (sink.started() || !status.isValid()) {
            return;
        }
        // The length of the body as it arrives, when the header tells it: not
        // for a body Qt decompresses, nor for answers that carry none.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        const int code = status.toInt();
        const bool bodyless = request.method == "HEAD" || code / 100 == 1 || code == 204 ||
                              code == 304 || reply->hasRawHeader("Content-Encoding");
        const qint64 announced = length.isValid() && !bodyless ? length.toLongLong() : -1;
        if (!sink.Start(code, announced)) {
            reply->abort();
            return;
        }
        if (deadline.isActive() && request.minBytesPerSecond > 0 && announced > 0) {
            deadlineMs += announced * 1000 / request.minBytesPerSecond;
            deadline.start(static_cast<int>(std::clamp<qint64>(deadlineMs - clock.elapsed(), 0,
                                                               std::numeric_limits<int>::max())));
        }
    };
    const auto drain = [&] {
        start();
        while (sink.started() && sink.refusal() == THttpFailure::None &&
               reply->bytesAvailable() > 0) {
            if (!sink.Take(reply->read(kReadBufferBytes))) {
                reply->abort();
            }
        }
    };

    QEventLoop loop;
    bool pastDeadline = false;
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        pastDeadline = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, start);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (request.deadlineMs > 0) {
        deadline.start(request.deadlineMs);
    }
    if (!reply->isFinished()) {
        loop.exec();
    }
    deadline.stop();
    if (!pastDeadline && !IsNetworkError(reply->error())) {
        // Whatever arrived after the last readyRead; an answer without a body
        // still starts the sink, so that an empty 200 answer makes an empty file.
        drain();
    }

    if (sink.refusal() != THttpFailure::None) {
        return Failed(sink.refusal(), sink.refusalText());
    }
    if (pastDeadline) {
        THttpReply result =
            Failed(THttpFailure::TimedOut, QStringLiteral("no whole answer from %1 within %2 s")
                                               .arg(PeerName(request.url))
                                               .arg(static_cast<double>(deadlineMs) / 1000.0));
        result.pastDeadline = true;
        return result;
    }
    if (reply->error() == QNetworkReply::TimeoutError ||
        reply->error() == QNetworkReply::OperationCanceledError) {
        // Qt says "Operation canceled"; the log needs to know who went silent.
        return Failed(THttpFailure::TimedOut,
                      QStringLiteral("no data from %1 for %2 s")
                          .arg(PeerName(request.url))
                          .arg(static_cast<double>(request.transferTimeoutMs) / 1000.0));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || IsNetworkError(reply->error())) {
        return Failed(THttpFailure::Network, reply->errorString());
    }
    if (!sink.Whole()) {
        return Failed(THttpFailure::Network, sink.CutText());
    }
    if (!sink.Commit()) {
        return Failed(sink.refusal(), sink.refusalText());
    }
    THttpReply result;
    result.status = status.toInt();
    result.headers = reply->rawHeaderPairs();
    result.body = sink.TakeMemory();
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
