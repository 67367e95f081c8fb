// JSON text the way the client's own files hold it: written key by key in a
// fixed order with every character outside ASCII escaped as \uXXXX, and read
// back tolerantly, keeping what parsed before a fault.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <cstdint>

namespace tallisk {

// Appends `value` as a JSON string: ASCII as it is (controls, quote and
// backslash escaped), every other UTF-16 unit as \uXXXX.
void AppendJsonString(QByteArray& out, const QString& value);

// One JSON object written member by member, in the order of the calls,
// without spaces.
class TJsonObjectWriter {
  public:
    TJsonObjectWriter();

    void AddText(const char* name, const QString& value);
    void AddInteger(const char* name, std::int64_t value);
    void AddUnsigned(const char* name, std::uint64_t value);
    void AddBool(const char* name, bool value);
    // `json` is written as it is: an array or object made elsewhere.
    void AddRaw(const char* name, const QByteArray& json);

    QByteArray Finish();

  private:
    void Key(const char* name);

    QByteArray out_;
};

// A JSON array of elements that are JSON texts already.
QByteArray JsonArrayOf(const QList<QByteArray>& elements);

// What the tolerant reader made of a text. `value` holds whatever parsed
// before a fault: an object keeps its complete members and the complete part
// of a container member, an array keeps its complete elements.
struct TJsonReading {
    QJsonValue value;
    bool complete = false;  // the whole text was one valid document
    QString error;          // the first fault and its offset; empty when complete
};

TJsonReading ReadJsonTolerantly(const QByteArray& text);

}  // namespace tallisk
