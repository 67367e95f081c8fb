// SOAP 1.1 RPC/encoded messages as an Apache Axis 1.x service and its client
// exchange them: beans as multiRef elements referenced by href, every value
// typed with xsi:type, SOAP-encoded arrays, nil elements, and every character
// above U+007F written as a character reference.
//
// The decoder reads what such a peer sends (and the plainer forms it also
// accepts: inline beans, untyped elements, array items named "item"); the
// encoder writes the same forms Axis writes, so that a request of ours reads
// to the service exactly like one of its own client.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>
#include <utility>

namespace tallisk::soap {

inline constexpr char kEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char kEncodingNamespace[] = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr char kSchemaNamespace[] = "http://www.w3.org/2001/XMLSchema";
inline constexpr char kSchemaInstanceNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";
// Every record of the platform is registered as a type of this namespace.
inline constexpr char kBeanNamespace[] = "urn:BeanService";

// The two namespaces the platform forms from host names: the interface's and
// the array types'. The codec reads no settings: whoever owns them (the
// service wrapper, platform-sim's command line) passes them in.
struct Namespaces {
    QString service;
    QString array;

    // The platform's own.
    static QString defaultService();
    static QString defaultArray();
};

// A qualified XML name: a namespace URI and a local name.
struct QualifiedName {
    QString ns;
    QString name;
    bool isEmpty() const { return name.isEmpty(); }
    bool operator==(const QualifiedName&) const = default;
};

// One decoded (or to-be-encoded) value with its references resolved.
struct Value {
    enum Kind { Nil, Text, Struct, Array };

    Kind kind = Nil;
    // The xsi:type; for a nil array the ArrayOf_* type.
    QualifiedName type;
    // An array's element type (soapenc:arrayType without the dimension).
    QualifiedName itemType;
    QString text;
    QList<std::pair<QString, Value>> fields;  // Struct, in element order
    QList<Value> items;                       // Array

    static Value makeText(const QString& text);
    static Value makeInt(qint32 number);
    static Value makeNil(const QualifiedName& type = {});
    static Value makeBean(const QString& beanType);
    static Value makeArray(const QualifiedName& itemType);

    bool isNil() const { return kind == Nil; }
    // The first field of that name, or null.
    const Value* field(const QString& name) const;
    // A field's text; a null text when the field is missing, nil or not a text.
    QString textOf(const QString& name) const;
    Value& add(const QString& name, Value value);
};

using Part = std::pair<QString, Value>;

struct Fault {
    QString code;
    QString string;
    QString detail;
};

// An envelope's call or answer: the body's wrapper element and its parts.
struct Message {
    QualifiedName wrapper;  // "findScanInfo" or "findScanInfoResponse" in the service namespace
    QList<Part> parts;
    bool isFault = false;
    Fault fault;

    const Value* part(const QString& name) const;
};

// A message that is not a SOAP envelope of this form. The text is UTF-8.
class ESoapError : public std::runtime_error {
  public:
    explicit ESoapError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Reads one envelope. Raises ESoapError on malformed XML, a document type
// declaration, a missing body, a dangling or circular href, nesting deeper
// than 64 elements and references, or more than a million values (a shared
// element counted at each of its references).
Message decodeEnvelope(const QByteArray& body);

// A call as the Axis client writes it: texts typed xsd:string, beans as
// multiRef with fields typed soapenc:string, arrays inline.
QByteArray encodeRequest(const QString& serviceNamespace, const QString& operation,
                         const QList<Part>& arguments);

// An answer as the Axis server writes it: "<operation>Response" holding
// "<operation>Return", beans as multiRef with fields typed xsd:string.
QByteArray encodeResponse(const QString& serviceNamespace, const QString& operation,
                          const Value& result);

QByteArray encodeFault(const Fault& fault);

// The text with &, <, >, " escaped and every character above U+007F as a
// hexadecimal character reference.
QByteArray escapeText(const QString& text);

}  // namespace tallisk::soap
