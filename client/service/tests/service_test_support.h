// Helpers of the service client's tests: the captured envelopes and a
// transport that answers from a script instead of the network.
#pragma once

#include "service/record_values.h"
#include "service/zelk_service.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <gtest/gtest.h>

#include <functional>

namespace tallisk::testing {

// The bytes of one captured envelope, e.g. "04-userLogin.response.xml".
QByteArray soapFixture(const QString& fileName);

// Records every request and answers it with `answer`; a transport failure is
// simulated by raising EWebServiceError from `answer`.
class TScriptedTransport : public TSoapTransport {
  public:
    using Answer = std::function<THttpAnswer(const QByteArray& request)>;

    explicit TScriptedTransport(Answer answer = {}) : answer_(std::move(answer)) {}

    THttpAnswer post(const QString& endpoint, const QByteArray& envelope, int timeoutMs) override;
    void setAnswer(Answer answer);
    QList<QByteArray> requests() const;
    QString lastEndpoint() const;

  private:
    mutable QMutex lock_;
    Answer answer_;
    QList<QByteArray> requests_;
    QString lastEndpoint_;
};

// An HTTP 200 answer with a captured envelope.
THttpAnswer fixtureAnswer(const QString& fileName);

// An HTTP 200 answer carrying a record, written as the platform writes it.
template <class R>
THttpAnswer answerWith(const QString& operation, const R& record) {
    TRecordWriteOptions options;
    options.sortFields = true;
    options.nilEmptyArrays = record.result != QLatin1String("00");
    return {200, soap::encodeResponse(soap::Namespaces::defaultService(), operation,
                                      recordToValue(record, options))};
}

// The operation a request calls and its text arguments.
struct ReceivedCall {
    QString operation;
    soap::Message message;
    QString part(const char* name) const;
};
ReceivedCall receivedCall(const QByteArray& request);

}  // namespace tallisk::testing
