/*
 * Runs platform-sim as a child process and drives it for tests. start launches it on the stored
 * port with the temporary data folder and reads its address from the process output. pause and
 * resume send stop and continue signals. The other methods call its admin and statistics routes or
 * read the scores it saved, and every route URL is built from url_, so a successful start must
 * come first.
 */
#include "platform_sim_process.h"

#include "foundation/http_exchange.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>

#include <signal.h>

namespace tallisk {

namespace {

// The JSON object a GET of a statistics route answers; empty on failure.
QJsonObject getJson(const QString& url) {
    // Transfer failures are not reported: an empty or non-object body gives an empty object, and
    // the counters below then read as 0.
    THttpRequest request;
    request.url = QUrl(url);
    request.transferTimeoutMs = 10000;
    return QJsonDocument::fromJson(HttpExchange(request).body).object();
}

}  // namespace

bool PlatformSim::start() {
    if (!data_.isValid()) {
        return false;
    }
    process_.setProgram(program_);
    // On the first start port_ is 0; afterwards it holds the port read back below, so a restart
    // asks for the same port again.
    process_.setArguments(
        {QStringLiteral("--port"), QString::number(port_), QStringLiteral("--data"), data_.path()});
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    const QRegularExpression listening(
        QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
    QByteArray output;
    // Output is accumulated because the announcement may arrive in pieces; each wait lasts up to
    // 20 seconds, and the loop gives up once no output comes within that time, which includes the
    // process exiting.
    while (process_.waitForReadyRead(20000)) {
        output += process_.readAll();
        const auto match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            url_ = match.captured(1);
            port_ = static_cast<quint16>(url_.section(u':', -1).toUInt());
            return true;
        }
    }
    return false;
}

void PlatformSim::stop() {
    if (process_.state() != QProcess::NotRunning) {
        resume();  // a stopped process would not die before it continues
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool PlatformSim::restart() {
    stop();
    // The port may still be held for a moment by the dying process.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (start()) {
            return true;
        }
        process_.kill();
        process_.waitForFinished(5000);
        QThread::msleep(250);
    }
    return false;
}

void PlatformSim::pause() {
    if (process_.processId() > 0) {
        ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP);
    }
}

void PlatformSim::resume() {
    if (process_.processId() > 0) {
        ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
    }
}

QString PlatformSim::endpoint() const {
    return url_ + QStringLiteral("/webservice/ZelkService?wsdl");
}

QByteArray PlatformSim::clientConfig() const {
    return QStringLiteral(
               "[WEB]\nURL=%1\n[OSS]\nEndpoint=oss.invalid\nBucket=zelk-demo\n"
               "AccessKeyId=demo-key-id\nAccessKeySecret=demo-key-secret\nVhost=%2\n"
               "UseSSL=0\n")
        .arg(endpoint(), host())
        .toUtf8();
}

// Only a transport failure throws; an HTTP error status is returned to the caller, and the helpers
// below ignore the answer.
THttpAnswer PlatformSim::admin(const QString& path) const {
    THttpRequest request;
    request.method = "POST";
    request.url = QUrl(url_ + path);
    request.transferTimeoutMs = 10000;
    request.deadlineMs = 10000;
    const THttpReply reply = HttpExchange(request);
    if (reply.failure != THttpFailure::None) {
        throw EWebServiceError(reply.error);
    }
    return {reply.status, reply.body};
}

int PlatformSim::uploadScoreCalls() const {
    return getJson(url_ + QStringLiteral("/_sim/soap/stats"))
        .value(QStringLiteral("calls"))
        .toObject()
        .value(QStringLiteral("uploadScore"))
        .toInt();
}

int PlatformSim::storeRequests() const {
    return getJson(url_ + QStringLiteral("/_sim/oss/stats"))
        .value(QStringLiteral("requests"))
        .toInt();
}

void PlatformSim::failStoreRequests(int count) const {
    admin(QStringLiteral("/_sim/oss/fail?count=%1").arg(count));
}

void PlatformSim::failSoapCalls(int count) const {
    admin(QStringLiteral("/_sim/soap/fail?count=%1").arg(count));
}

QList<QJsonObject> PlatformSim::receivedScores() const {
    QList<QJsonObject> scores;
    QFile file(data_.path() + QStringLiteral("/received/scores.jsonl"));
    if (file.open(QIODevice::ReadOnly)) {
        // One JSON record per line, and blank lines are skipped. A missing file gives an empty
        // list, and a line that is not a JSON object adds an empty object.
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty()) {
                scores.append(QJsonDocument::fromJson(line)
                                  .object()
                                  .value(QStringLiteral("paperScoreInfo"))
                                  .toObject());
            }
        }
    }
    return scores;
}

}  // namespace tallisk
