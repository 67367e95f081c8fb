#include "platform_server.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QUrlQuery>

namespace {

const QByteArray kXml = QByteArrayLiteral("text/xml;charset=utf-8");

}  // namespace

QByteArray ServiceDescription(quint16 port) {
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
    server.route(QStringLiteral("/webservice/ZelkService"), QHttpServerRequest::Method::Post,
                 [&platform](const QHttpServerRequest& request) {
                     const TSoapPlatform::TReply reply = platform.Handle(request.body());
                     return QHttpServerResponse(
                         kXml, reply.body,
                         static_cast<QHttpServerResponse::StatusCode>(reply.status));
                 });
    server.route(QStringLiteral("/webservice/ZelkService"), QHttpServerRequest::Method::Get,
                 [boundPort](const QHttpServerRequest& request) {
                     if (!request.query().hasQueryItem(QStringLiteral("wsdl"))) {
                         return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
                     }
                     return QHttpServerResponse(kXml, ServiceDescription(*boundPort));
                 });
    server.route(QStringLiteral("/_sim/soap/expire-tokens"), QHttpServerRequest::Method::Post,
                 [&platform]() {
                     platform.ExpireAllTokens();
                     return QHttpServerResponse(platform.Stats());
                 });
    server.route(QStringLiteral("/_sim/soap/stats"), QHttpServerRequest::Method::Get,
                 [&platform]() { return QHttpServerResponse(platform.Stats()); });
}
