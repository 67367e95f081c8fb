// The platform's operations in one table: each one's name, the arguments its
// wrapper takes, whether it needs a token, and a call of the wrapper
// (TWebServiceClass) by named arguments. tallisk-cli's "call" and its help,
// the wrapper's token check and platform-sim's sign-in check all read it.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tallisk {

class TWebServiceClass;

struct TServiceOperation {
    // The answer of a call by named texts: the record as JSON, the text of a
    // text answer, or nothing when the wrapper received no answer (logged).
    using Call = std::function<std::optional<QJsonValue>(TWebServiceClass&, const QJsonObject&)>;

    QString name;
    // What a caller gives the wrapper, in its order. A list argument
    // ("classIds") is one text of comma-separated items. For a record
    // operation these are the record's fields.
    QStringList arguments;
    // The record an operation sends ("PaperScoreInfo"), or empty.
    QString record;
    // The call carries the signed-in user's token as "tokenId"; without a
    // valid one the platform answers "99".
    bool needsToken = true;
    // Empty for the operations the client never calls.
    Call call;
};

// Every operation of the service, in the service description's order.
const QList<TServiceOperation>& ServiceOperations();

// The operation of that name, or null.
const TServiceOperation* FindServiceOperation(const QString& name);

// True for an unknown name: only a known operation can do without a token.
bool OperationNeedsToken(const QString& name);

}  // namespace tallisk
