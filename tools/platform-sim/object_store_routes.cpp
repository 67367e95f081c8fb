/*
 * Serves a local object store inside the HTTP server. Signed GET and PUT requests read and write
 * files under one folder, and two unsigned admin routes let a test inject failures and read
 * counters. addObjectStoreRoutes creates one StoreState and shares it through a shared_ptr with
 * the three route handlers, so the state lives as long as the routes do. Each object request goes
 * through serveObject in a fixed order: it records the headers, consumes a pending injected
 * failure, checks the access key id, then checks the HMAC-SHA1 signature over stringToSign, then
 * validates the key, and only after that touches the disk.
 */
#include "object_store_routes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QHttpServerRouterRule>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

namespace {

using StatusCode = QHttpServerResponse::StatusCode;

// requests counts every object request, including injected failures. failNext is how many more
// requests will answer failStatus. lastHeaders is replaced on each object request.
struct StoreState {
    ObjectStoreOptions options;
    int requests = 0;
    int failNext = 0;
    int failStatus = 500;
    QJsonObject lastHeaders;
};

// Names are matched case-insensitively and the first match wins. An absent header yields an empty
// array, so a missing Content-MD5 or Date signs as an empty line.
QByteArray headerValue(const QHttpServerRequest& request, QByteArrayView name) {
    for (const auto& [key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return QByteArray();
}

// Object requests are told apart from the server's other requests by their
// signature scheme, so that the catch-all path below takes nothing else.
class SignedObjectRule : public QHttpServerRouterRule {
  public:
    using QHttpServerRouterRule::QHttpServerRouterRule;

  protected:
    // The Authorization test runs before the path match. An unsigned request therefore falls
    // through to the other routes, even though "/<arg>" would match any path.
    bool matches(const QHttpServerRequest& request, QRegularExpressionMatch* match) const override {
        return headerValue(request, "Authorization").startsWith("OSS ") &&
               QHttpServerRouterRule::matches(request, match);
    }
};

QHttpServerResponse errorResponse(StatusCode status, const QString& code, const QString& message,
                                  const QByteArray& stringToSign = QByteArray()) {
    // The message is HTML-escaped. The code is inserted as given, and every caller here passes a
    // fixed literal.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error>\n  <Code>" +
                     code.toUtf8() + "</Code>\n  <Message>" + message.toHtmlEscaped().toUtf8() +
                     "</Message>\n";
    // The canonical text is returned only on a signature mismatch, so a client can compare it with
    // the text it signed itself.
    if (!stringToSign.isEmpty()) {
        xml += "  <StringToSign>" + QString::fromUtf8(stringToSign).toHtmlEscaped().toUtf8() +
               "</StringToSign>\n";
    }
    xml += "</Error>\n";
    return QHttpServerResponse(QByteArrayLiteral("application/xml"), xml, status);
}

// The canonical text the client signs: method, Content-MD5, Content-Type
// and Date lines, the "x-oss-" headers by lower-case name, then "/" + bucket
// + the decoded object path.
QByteArray stringToSign(const QHttpServerRequest& request, const QByteArray& method,
                        const QString& bucket, const QString& decodedPath) {
    QByteArray text = method + '\n';
    text += headerValue(request, "Content-MD5") + '\n';
    text += headerValue(request, "Content-Type") + '\n';
    text += headerValue(request, "Date") + '\n';
    QList<QPair<QByteArray, QByteArray>> ossHeaders;
    for (const auto& [key, value] : request.headers()) {
        // Names are lower-cased before the prefix test, so "X-OSS-Meta" is included. Values are
        // trimmed before they are signed.
        const QByteArray name = key.toLower();
        if (name.startsWith("x-oss-")) {
            ossHeaders << qMakePair(name, value.trimmed());
        }
    }
    // The pairs sort by name and then by value. For example, x-oss-b arriving before x-oss-a is
    // signed as x-oss-a, then x-oss-b.
    std::sort(ossHeaders.begin(), ossHeaders.end());
    for (const auto& [name, value] : ossHeaders) {
        text += name + ':' + value + '\n';
    }
    // decodedPath keeps its leading slash, so bucket "b" with key "a/c" ends the text with
    // "/b/a/c".
    return text + '/' + bucket.toUtf8() + decodedPath.toUtf8();
}

// Keys become paths below the folder; segments that would leave it or
// collapse into another key are refused.
bool validKey(const QString& key) {
    // The length limit counts UTF-16 units of the decoded key.
    if (key.isEmpty() || key.size() > 1023) {
        return false;
    }
    // Any empty, ".", ".." or NUL-containing segment refuses the whole key. For example, "a//b",
    // "a/../b" and "/x" (left when the path was "//x") are all refused, so the file name built
    // from the key stays under the folder.
    const QStringList segments = key.split(u'/');
    return std::none_of(segments.begin(), segments.end(), [](const QString& segment) {
        return segment.isEmpty() || segment == QStringLiteral(".") ||
               segment == QStringLiteral("..") || segment.contains(QChar(0));
    });
}

QHttpServerResponse serveObject(StoreState& state, const QHttpServerRequest& request) {
    // The counter and headers are recorded before the failure switch, so /_sim/oss/stats also
    // reflects requests that were made to fail.
    ++state.requests;
    state.lastHeaders = QJsonObject();
    for (const auto& [key, value] : request.headers()) {
        state.lastHeaders.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    }
    // An injected failure answers before any key or signature check and before any file access, so
    // it has no effect on stored objects.
    if (state.failNext > 0) {
        --state.failNext;
        return errorResponse(static_cast<StatusCode>(state.failStatus),
                             QStringLiteral("SimFailure"),
                             QStringLiteral("failure requested by the test switch"));
    }

    // The route admits only GET and PUT, so anything that is not PUT is GET here.
    const QByteArray method = request.method() == QHttpServerRequest::Method::Put ? "PUT" : "GET";
    // The percent-decoded path is what gets signed, so "/a%20b" is signed as "/a b".
    const QString path = QUrl::fromPercentEncoding(request.url().path(QUrl::FullyEncoded).toUtf8());
    // mid(4) drops the "OSS " prefix that SignedObjectRule already required. The split is at the
    // last colon, so "OSS id:c2ln" gives id "id" and signature "c2ln".
    const QByteArray authorization = headerValue(request, "Authorization").mid(4);
    const qsizetype colon = authorization.lastIndexOf(':');
    const QString accessKeyId = QString::fromUtf8(authorization.left(colon));
    const QByteArray signature = authorization.mid(colon + 1).trimmed();
    if (colon < 0 || accessKeyId != state.options.accessKeyId) {
        return errorResponse(StatusCode::Forbidden, QStringLiteral("InvalidAccessKeyId"),
                             QStringLiteral("The access key id does not exist."));
    }
    const QByteArray toSign = stringToSign(request, method, state.options.bucket, path);
    // The expected signature is the base64 of the HMAC-SHA1 of the canonical text, keyed with the
    // configured secret.
    const QByteArray expected =
        QMessageAuthenticationCode::hash(toSign, state.options.accessKeySecret.toUtf8(),
                                         QCryptographicHash::Sha1)
            .toBase64();
    if (signature != expected) {
        return errorResponse(StatusCode::Forbidden, QStringLiteral("SignatureDoesNotMatch"),
                             QStringLiteral("The request signature does not match."), toSign);
    }

    // The key is the decoded path without its single leading slash.
    const QString key = path.mid(1);
    if (!validKey(key)) {
        return errorResponse(StatusCode::BadRequest, QStringLiteral("InvalidObjectName"),
                             QStringLiteral("The object name is not valid here."));
    }
    const QString fileName = state.options.folder + u'/' + key;

    if (method == "GET") {
        QFile file(fileName);
        // A key that names a directory, for example the "a" of a stored "a/b", answers NoSuchKey
        // instead of being opened.
        if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) {
            return errorResponse(StatusCode::NotFound, QStringLiteral("NoSuchKey"),
                                 QStringLiteral("The specified key does not exist."));
        }
        QHttpServerResponse response(QByteArrayLiteral("application/octet-stream"), file.readAll());
        return response;
    }

    const QByteArray body = request.body();
    const QByteArray md5 = headerValue(request, "Content-MD5");
    const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Md5);
    // Content-MD5 is optional. When present it must be the base64 of the raw MD5 of the body, not
    // its hex form.
    if (!md5.isEmpty() && md5 != digest.toBase64()) {
        return errorResponse(StatusCode::BadRequest, QStringLiteral("InvalidDigest"),
                             QStringLiteral("The Content-MD5 does not match the body."));
    }
    // QSaveFile writes to a temporary file and renames it on commit. A concurrent GET never sees
    // half an object, and a failed write keeps the previous one. Parent folders are created for
    // keys that contain slashes.
    QSaveFile file(fileName);
    if (!QDir().mkpath(QFileInfo(fileName).path()) || !file.open(QIODevice::WriteOnly) ||
        file.write(body) != body.size() || !file.commit()) {
        return errorResponse(StatusCode::InternalServerError, QStringLiteral("InternalError"),
                             QStringLiteral("The object could not be stored."));
    }
    QHttpServerResponse response(StatusCode::Ok);
    // The ETag is the upper-case hex MD5 of the stored body, in quotes.
    response.addHeader(QByteArrayLiteral("ETag"), '"' + digest.toHex().toUpper() + '"');
    return response;
}

}  // namespace

void addObjectStoreRoutes(QHttpServer& server, const ObjectStoreOptions& options) {
    auto state = std::make_shared<StoreState>();
    state->options = options;
    // The folder is created here as well, so a test that calls this function directly, without
    // main, still gets a working store.
    QDir().mkpath(options.folder);

    server.route(
        "/_sim/oss/fail", QHttpServerRequest::Method::Post,
        [state](const QHttpServerRequest& request) {
            const QUrlQuery query = request.query();
            bool countOk = false;
            const int count = query.queryItemValue(QStringLiteral("count")).toInt(&countOk);
            const QString statusText = query.queryItemValue(QStringLiteral("status"));
            // A missing status means 500. A missing or non-numeric count fails toInt and answers
            // 400. For example, "?count=2&status=503" makes the next two object requests answer
            // 503, and count=0 clears pending failures.
            bool statusOk = statusText.isEmpty();
            const int status = statusOk ? 500 : statusText.toInt(&statusOk);
            if (!countOk || count < 0 || !statusOk || status < 100 || status > 599) {
                return QHttpServerResponse(StatusCode::BadRequest);
            }
            state->failNext = count;
            state->failStatus = status;
            return QHttpServerResponse(QJsonObject{{"failNext", count}, {"status", status}});
        });
    server.route("/_sim/oss/stats", QHttpServerRequest::Method::Get, [state]() {
        return QHttpServerResponse(QJsonObject{{"requests", state->requests},
                                               {"failNext", state->failNext},
                                               {"lastHeaders", state->lastHeaders}});
    });
    // A QUrl argument takes the rest of the path, slashes included: the key.
    server.route<SignedObjectRule>(
        "/<arg>", QHttpServerRequest::Method::Get | QHttpServerRequest::Method::Put,
        [state](const QUrl&, const QHttpServerRequest& request) {
            // The QUrl argument is ignored, because serveObject takes the path, and so the key,
            // from the request itself.
            return serveObject(*state, request);
        });
}
