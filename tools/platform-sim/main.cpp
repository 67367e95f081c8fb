// platform-sim: the marking platform and its object store on 127.0.0.1, for
// tests and the demo. See README.md for the options, the routes and the
// layout of the data folder.
#include "soap_platform.h"

#if __has_include("object_store_routes.h")
#include "object_store_routes.h"
#define PLATFORM_SIM_OBJECT_STORE 1
#endif

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QUrlQuery>

#include <cstdio>

namespace {

const QByteArray kXml = QByteArrayLiteral("text/xml;charset=utf-8");

QByteArray serviceDescription(quint16 port) {
    QFile file(QStringLiteral(":/platform-sim/ZelkService.wsdl"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray wsdl = file.readAll();
    wsdl.replace("http://127.0.0.1:8080/webservice/ZelkService",
                 "http://127.0.0.1:" + QByteArray::number(port) + "/webservice/ZelkService");
    return wsdl;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("platform-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A local stand-in of the marking platform and its object store."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("TCP port on 127.0.0.1 (0: any free port)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dataOption(
        QStringLiteral("data"),
        QStringLiteral("Folder of platform.json and of what is received (created with demo data "
                       "when empty)."),
        QStringLiteral("DIR"), QStringLiteral("platform-sim-data"));
    const QCommandLineOption serviceNsOption(
        QStringLiteral("service-namespace"), QStringLiteral("Namespace of the service interface."),
        QStringLiteral("URI"), tallisk::soap::Namespaces::defaultService());
    const QCommandLineOption arrayNsOption(
        QStringLiteral("array-namespace"), QStringLiteral("Namespace of the array types."),
        QStringLiteral("URI"), tallisk::soap::Namespaces::defaultArray());
    const QCommandLineOption bucketOption(QStringLiteral("bucket"),
                                          QStringLiteral("Object store bucket."),
                                          QStringLiteral("NAME"), QStringLiteral("zelk-demo"));
    const QCommandLineOption keyIdOption(QStringLiteral("access-key-id"),
                                         QStringLiteral("Object store access key id."),
                                         QStringLiteral("ID"), QStringLiteral("demo-key-id"));
    parser.addOptions(
        {portOption, dataOption, serviceNsOption, arrayNsOption, bucketOption, keyIdOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "platform-sim: --port needs a number from 0 to 65535\n");
        return 2;
    }
    const QString dataFolder = QDir(parser.value(dataOption)).absolutePath();
    SoapPlatform platform(dataFolder, {parser.value(serviceNsOption), parser.value(arrayNsOption)});
    QString error;
    if (!platform.load(&error)) {
        std::fprintf(stderr, "platform-sim: %s\n", qPrintable(error));
        return 1;
    }

    QHttpServer server;
    quint16 boundPort = 0;
    // The platform takes its SOAP calls at the address with or without "?wsdl".
    server.route(QStringLiteral("/webservice/ZelkService"), QHttpServerRequest::Method::Post,
                 [&platform](const QHttpServerRequest& request) {
                     const SoapPlatform::Reply reply = platform.handle(request.body());
                     return QHttpServerResponse(
                         kXml, reply.body,
                         static_cast<QHttpServerResponse::StatusCode>(reply.status));
                 });
    server.route(QStringLiteral("/webservice/ZelkService"), QHttpServerRequest::Method::Get,
                 [&boundPort](const QHttpServerRequest& request) {
                     if (!request.query().hasQueryItem(QStringLiteral("wsdl"))) {
                         return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
                     }
                     return QHttpServerResponse(kXml, serviceDescription(boundPort));
                 });
    server.route(QStringLiteral("/_sim/soap/expire-tokens"), QHttpServerRequest::Method::Post,
                 [&platform]() {
                     platform.expireAllTokens();
                     return QHttpServerResponse(platform.stats());
                 });
    server.route(QStringLiteral("/_sim/soap/stats"), QHttpServerRequest::Method::Get,
                 [&platform]() { return QHttpServerResponse(platform.stats()); });

#ifdef PLATFORM_SIM_OBJECT_STORE
    ObjectStoreOptions store;
    store.folder = dataFolder + QStringLiteral("/oss");
    store.bucket = parser.value(bucketOption);
    store.accessKeyId = parser.value(keyIdOption);
    // The secret comes from the environment, never from the command line,
    // where every local user could read it.
    store.accessKeySecret =
        qEnvironmentVariable("PLATFORM_SIM_OSS_SECRET", QStringLiteral("demo-key-secret"));
    QDir().mkpath(store.folder);
    addObjectStoreRoutes(server, store);
#endif

    boundPort = server.listen(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (boundPort == 0) {
        std::fprintf(stderr, "platform-sim: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("platform-sim listening on http://127.0.0.1:%u\n", boundPort);
    std::printf("data folder %s\n", qPrintable(dataFolder));
    std::fflush(stdout);
    return app.exec();
}
