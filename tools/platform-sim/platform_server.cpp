/*
 * Installs a TSoapPlatform's HTTP routes on a QHttpServer. A POST to the service path runs
 * platform.Handle, and a GET with "?wsdl" serves the embedded description with its address
 * rewritten to the bound port. Routes under /_sim/soap expire tokens, inject failures and report
 * the platform's stats. A single int held in a shared_ptr is captured by both the POST route and
 * the fail route, so a count set through one is consumed by the other.
 */
#include "platform_server.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonObject>
#include <QUrlQuery>

#include <memory>

namespace {

// This content type is used both for the SOAP answers and for the served description.
const QByteArray kXml = QByteArrayLiteral("text/xml;charset=utf-8");

}  // namespace

QByteArray ServiceDescription(quint16 port) {
    // The description is read from the Qt resource system. If the resource cannot be opened, the
    // GET answers an empty body.
    QFile file(QStringLiteral(":/platform-sim/ZelkService.wsdl"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray wsdl = file.readAll();
    wsdl.replace("http://127.0.0.1:8080/webservice/ZelkService",
                 "http://127.0.0.1:" + QByteArray::number(port) + "/webservice/ZelkService");
    return wsdl;
}

void AddPlatformRoutes(QHttpServer& server, TSoapPlatform& platform, const quint16* boundPort) {
    // SOAP calls still to fail with a bare server error, as a platform
    // behind a failing gateway does (set by /_sim/soap/fail).
    const auto failing = std::make_shared<int>(0);
    server.route(
        QStringLiteral("/webservice/ZelkService"), QHttpServerRequest::Method::Post,
        [&platform, failing](const QHttpServerRequest& request) {
            // A pending failure answers before the body is parsed, so that call is neither counted
            // in Stats nor applied to the platform.
            if (*failing > 0) {
                --*failing;
                return QHttpServerResponse(QByteArrayLiteral("text/plain"),
                                           QByteArrayLiteral("Bad Gateway"),
                                           QHttpServerResponse::StatusCode::InternalServerError);
            }
            // Handle answers 200 for results and refusals, and 500 for faults.
            const TSoapPlatform::TReply reply = platform.Handle(request.body());
            return QHttpServerResponse(kXml, reply.body,
                                       static_cast<QHttpServerResponse::StatusCode>(reply.status));
        });
    server.route(QStringLiteral("/webservice/ZelkService"), QHttpServerRequest::Method::Get,
                 [boundPort](const QHttpServerRequest& request) {
                     // A GET without the "wsdl" query item answers 404.
                     if (!request.query().hasQueryItem(QStringLiteral("wsdl"))) {
                         return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
                     }
                     // The port is read when the request arrives, not when the route is installed,
                     // so the description carries the port that listen() chose later.
                     return QHttpServerResponse(kXml, ServiceDescription(*boundPort));
                 });
    server.route(QStringLiteral("/_sim/soap/expire-tokens"), QHttpServerRequest::Method::Post,
                 [&platform]() {
                     platform.ExpireAllTokens();
                     return QHttpServerResponse(platform.Stats());
                 });
    server.route(QStringLiteral("/_sim/soap/fail"), QHttpServerRequest::Method::Post,
                 [failing](const QHttpServerRequest& request) {
                     *failing = request.query().queryItemValue(QStringLiteral("count")).toInt();
                     return QHttpServerResponse(QJsonObject{{QStringLiteral("failing"), *failing}});
                 });
    server.route(QStringLiteral("/_sim/soap/stats"), QHttpServerRequest::Method::Get,
                 [&platform]() { return QHttpServerResponse(platform.Stats()); });
}
