// platform-sim: the marking platform and its object store on 127.0.0.1, for
// tests and the demo. See README.md for the options, the routes and the
// layout of the data folder.
#include "platform_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHttpServer>

#include <cstdio>

// QCoreApplication has to exist before the parser processes the arguments and before the server is
// built, and its exec() at the end runs the event loop that serves every request.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("platform-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A local stand-in of the marking platform and its object store."));
    parser.addHelpOption();
    // The default "0" lets the system choose a free port. The port actually bound is printed once
    // listening starts, so a test that starts this program can read the port from its output.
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
    const QCommandLineOption studentsOption(
        QStringLiteral("students"),
        QStringLiteral("Admission numbers, one per line, added to the demo data's students when "
                       "the data folder is created."),
        QStringLiteral("FILE"));
    parser.addOptions({portOption, dataOption, serviceNsOption, arrayNsOption, bucketOption,
                       keyIdOption, studentsOption});
    // process() prints the help and exits the program for --help. It also exits on unknown
    // options, before any check below runs.
    parser.process(app);

    bool portOk = false;
    // toUInt fails on text and on negative numbers. A value such as "70000" parses but is refused
    // by the range check. Usage errors exit with 2 and runtime failures with 1.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "platform-sim: --port needs a number from 0 to 65535\n");
        return 2;
    }
    // The path is made absolute once, against the starting directory, so the folder printed below
    // and the "/oss" folder derived from it name the same place.
    const QString dataFolder = QDir(parser.value(dataOption)).absolutePath();
    TSoapPlatform platform(dataFolder,
                           {parser.value(serviceNsOption), parser.value(arrayNsOption)});
    // The student list has to be read before Load, because Load builds the demo data only when
    // platform.json is missing. With an existing data folder the list changes nothing on disk.
    if (parser.isSet(studentsOption)) {
        QFile list(parser.value(studentsOption));
        if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "platform-sim: cannot read %s\n",
                         qPrintable(parser.value(studentsOption)));
            return 2;
        }
        QStringList numbers;
        // Lines are trimmed, which also drops a trailing "\r". Blank lines and repeats are skipped
        // and first-seen order is kept, so "A1\n\nA2\nA1" gives A1, A2.
        for (const QString& line : QString::fromUtf8(list.readAll()).split(u'\n')) {
            const QString number = line.trimmed();
            if (!number.isEmpty() && !numbers.contains(number)) {
                numbers.append(number);
            }
        }
        platform.AddDemoStudents(numbers);
    }
    QString error;
    if (!platform.Load(&error)) {
        std::fprintf(stderr, "platform-sim: %s\n", qPrintable(error));
        return 1;
    }

    QHttpServer server;
    // The description route reads the port through this pointer on each request. The value stays 0
    // until listen() returns, and the variable lives in main for as long as exec() runs.
    quint16 boundPort = 0;
    AddPlatformRoutes(server, platform, &boundPort);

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

    // listen() returns the bound port, or 0 on failure. With port 0 it returns the port the system
    // chose.
    boundPort = server.listen(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (boundPort == 0) {
        std::fprintf(stderr, "platform-sim: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("platform-sim listening on http://127.0.0.1:%u\n", boundPort);
    std::printf("data folder %s\n", qPrintable(dataFolder));
    // The flush lets a parent process reading a pipe see the address at once, because stdout is
    // buffered when it is not a terminal.
    std::fflush(stdout);
    return app.exec();
}
