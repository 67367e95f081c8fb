// The service records as JSON objects (wire names as keys, nil as null), for
// tallisk-cli and for anything that keeps or shows an answer.
#pragma once

#include "service/service_records.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace tallisk {

class TRecordJsonWriter {
  public:
    explicit TRecordJsonWriter(QJsonObject& out) : out_(out) {}

    void operator()(const char* name, QString& field) {
        out_.insert(QLatin1String(name), field.isNull() ? QJsonValue() : QJsonValue(field));
    }
    void operator()(const char* name, qint32& field) { out_.insert(QLatin1String(name), field); }
    template <class E>
    void operator()(const char* name, QList<E>& list);

  private:
    QJsonObject& out_;
};

template <class T>
QJsonObject recordToJson(const T& record) {
    QJsonObject out;
    TRecordJsonWriter writer(out);
    // The visitor only reads; describe takes a mutable record for the reader's sake.
    describe(writer, const_cast<T&>(record));
    return out;
}

template <class E>
void TRecordJsonWriter::operator()(const char* name, QList<E>& list) {
    QJsonArray array;
    for (const E& item : list) {
        array.append(recordToJson(item));
    }
    out_.insert(QLatin1String(name), array);
}

// Fills the text fields of a record from an object's strings of the same
// name; other fields keep their values. Returns the names that match no field.
class TRecordJsonReader {
  public:
    explicit TRecordJsonReader(const QJsonObject& in) : in_(in) {}

    void operator()(const char* name, QString& field) {
        const QJsonValue value = in_.value(QLatin1String(name));
        if (value.isString()) {
            field = value.toString();
        }
        known_ << QLatin1String(name);
    }
    void operator()(const char* name, qint32& field) {
        const QJsonValue value = in_.value(QLatin1String(name));
        if (!value.isUndefined()) {
            field = value.toVariant().toInt();
        }
        known_ << QLatin1String(name);
    }
    template <class E>
    void operator()(const char* name, QList<E>&) {
        known_ << QLatin1String(name);
    }

    QStringList unknownNames() const {
        QStringList unknown;
        for (auto it = in_.begin(); it != in_.end(); ++it) {
            if (!known_.contains(it.key())) {
                unknown << it.key();
            }
        }
        return unknown;
    }

  private:
    const QJsonObject& in_;
    QStringList known_;
};

}  // namespace tallisk
