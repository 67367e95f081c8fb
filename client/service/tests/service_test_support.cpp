/*
 * Test helpers that read captured envelopes from SOAP_FIXTURE_DIR, wrap them as HTTP 200 answers,
 * and decode requests into ReceivedCall. TScriptedTransport records each posted envelope and its
 * endpoint under a mutex, then answers with the current script.
 */
#include "service_test_support.h"

#include <QFile>
#include <QMutexLocker>

namespace tallisk::testing {

QByteArray soapFixture(const QString& fileName) {
    QFile file(QStringLiteral(SOAP_FIXTURE_DIR "/") + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // Marks the test as failed but carries on with an empty body, which then fails wherever it
        // is decoded.
        ADD_FAILURE() << "missing fixture " << fileName.toStdString();
        return {};
    }
    return file.readAll();
}

THttpAnswer fixtureAnswer(const QString& fileName) {
    return {200, soapFixture(fileName)};
}

QString ReceivedCall::part(const char* name) const {
    const soap::Value* value = message.part(QLatin1String(name));
    // The marker lets a missing part show in assertion output, apart from an empty text.
    return value != nullptr ? value->text : QStringLiteral("<missing>");
}

ReceivedCall receivedCall(const QByteArray& request) {
    ReceivedCall call;
    // A malformed request raises ESoapError out of the test.
    call.message = soap::decodeEnvelope(request);
    call.operation = call.message.wrapper.name;
    return call;
}

THttpAnswer TScriptedTransport::post(const QString& endpoint, const QByteArray& envelope, int) {
    Answer answer;
    {
        QMutexLocker lock(&lock_);
        requests_.append(envelope);
        lastEndpoint_ = endpoint;
        // The script is copied under the lock and called outside it, so an answer may itself call
        // setAnswer or requests without deadlocking. The request is recorded even when no script
        // is set.
        answer = answer_;
    }
    if (!answer) {
        // Having no script stands for a refused connection.
        throw EWebServiceError(QStringLiteral("Connection refused"));
    }
    return answer(envelope);
}

void TScriptedTransport::setAnswer(Answer answer) {
    QMutexLocker lock(&lock_);
    answer_ = std::move(answer);
}

QList<QByteArray> TScriptedTransport::requests() const {
    QMutexLocker lock(&lock_);
    return requests_;
}

QString TScriptedTransport::lastEndpoint() const {
    QMutexLocker lock(&lock_);
    return lastEndpoint_;
}

}  // namespace tallisk::testing
