/*
 * Turns SOAP 1.1 RPC-encoded messages into trees of Value and back. Decoding parses the whole
 * message into Node elements that carry their namespace scopes. It then takes the Body's Fault or,
 * failing that, its first child not marked soapenc:root="0" as the wrapper, and hands each part to
 * a Resolver that follows href references into id-carrying Body children, limiting both depth and
 * the total number of values. Encoding goes through Writer, which writes the wrapper's parts
 * inline, queues every struct as a multiRef written after the wrapper, and picks string types by
 * whether it writes a client's call or a server's answer.
 */
#include "service/soap_codec.h"

#include "foundation/log.h"

#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <utility>
#include <vector>

namespace tallisk::soap {

QString Namespaces::defaultService() {
    return QStringLiteral("http://service.platform.zelk.example");
}

// The default for TRecordWriteOptions::arrayNamespace, that is, the namespace given to the
// ArrayOf_ type of a nil empty array.
QString Namespaces::defaultArray() {
    return QStringLiteral("http://www.zelk.example/");
}

Value Value::makeText(const QString& text) {
    Value v;
    v.kind = Text;
    v.type = {QLatin1String(kSchemaNamespace), QStringLiteral("string")};
    // A null text becomes empty, so a Text value is never null; a field meant to be null has to be
    // made with makeNil, as TRecordWriter does.
    v.text = text.isNull() ? QStringLiteral("") : text;
    return v;
}

Value Value::makeInt(qint32 number) {
    Value v;
    v.kind = Text;
    v.type = {QLatin1String(kSchemaNamespace), QStringLiteral("int")};
    v.text = QString::number(number);
    return v;
}

// An empty type is allowed: the Writer then picks the string type that fits the side and the
// scope.
Value Value::makeNil(const QualifiedName& type) {
    Value v;
    v.kind = Nil;
    v.type = type;
    return v;
}

Value Value::makeBean(const QString& beanType) {
    Value v;
    v.kind = Struct;
    v.type = {QLatin1String(kBeanNamespace), beanType};
    return v;
}

// The value's own type is always soapenc:Array; the type of the items is kept apart in itemType,
// which the Writer puts into soapenc:arrayType.
Value Value::makeArray(const QualifiedName& itemType) {
    Value v;
    v.kind = Array;
    v.type = {QLatin1String(kEncodingNamespace), QStringLiteral("Array")};
    v.itemType = itemType;
    return v;
}

// A linear scan that returns the first field with that name, so a later duplicate is never found;
// returns nullptr when the name is absent.
const Value* Value::field(const QString& name) const {
    for (const auto& [fieldName, value] : fields) {
        if (fieldName == name) {
            return &value;
        }
    }
    return nullptr;
}

// Gives a null string, not an empty one, when the field is missing or is not Text (nil, struct or
// array), so callers can tell an absent field from an empty element.
QString Value::textOf(const QString& name) const {
    const Value* value = field(name);
    return value != nullptr && value->kind == Text ? value->text : QString();
}

// The returned reference points into fields and stays valid only until fields changes again.
Value& Value::add(const QString& name, Value value) {
    fields.append({name, std::move(value)});
    return fields.last().second;
}

const Value* Message::part(const QString& name) const {
    for (const auto& [partName, value] : parts) {
        if (partName == name) {
            return &value;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Decoding

namespace {

// Deep enough for any answer of the platform, shallow enough for the stack.
constexpr int kMaxDepth = 64;

// The attributes the decoder reads, copied out of the reader: the reader's
// attribute strings share its buffers, and keeping them for every element
// kept some sixty times the message's size alive.
struct Attributes {
    QString type;       // xsi:type
    QString nil;        // xsi:nil
    QString arrayType;  // soapenc:arrayType
    QString root;       // soapenc:root
    QString href;
    QString id;

    explicit Attributes(const QXmlStreamAttributes& all) {
        const auto copy = [&all](const char* ns, const char* name) {
            return all.value(QLatin1String(ns), QLatin1String(name)).toString();
        };
        type = copy(kSchemaInstanceNamespace, "type");
        nil = copy(kSchemaInstanceNamespace, "nil");
        arrayType = copy(kEncodingNamespace, "arrayType");
        root = copy(kEncodingNamespace, "root");
        // href and id are read as unprefixed attributes, with no namespace.
        href = all.value(QString(), QLatin1String("href")).toString();
        id = all.value(QString(), QLatin1String("id")).toString();
    }
    Attributes() = default;
};

// One parsed element: its namespace-qualified name, the copied attributes, its character data and
// its child elements in document order.
struct Node {
    QualifiedName name;
    Attributes attributes;
    // Prefix to namespace URI for the declarations in scope here, needed to
    // read QName values such as xsi:type="ns2:ScanInfoBean".
    QHash<QString, QString> scope;
    // Every character run of the element joined together, including whitespace that lies between
    // children.
    QString text;
    std::vector<Node> children;

    // Matches on the local name alone, ignoring the namespace, and returns the first such child or
    // nullptr.
    const Node* child(QStringView localName) const {
        for (const Node& c : children) {
            if (c.name.name == localName) {
                return &c;
            }
        }
        return nullptr;
    }
    // The element's own text first, then each child's allText in turn, so for mixed content the
    // result is not in document order.
    QString allText() const {
        QString result = text;
        for (const Node& c : children) {
            result += c.allText();
        }
        return result;
    }
};

// Called with the reader on a StartElement; it reads up to and including the matching EndElement.
// Each element copies its parent's scope and adds its own declarations, so a prefix redeclared
// inside shadows the outer one only below that element. The root is depth 0, and the check runs
// before any deeper recursion.
Node readElement(QXmlStreamReader& reader, const QHash<QString, QString>& parentScope, int depth) {
    if (depth > kMaxDepth) {
        throw ESoapError(QStringLiteral("SOAP message nested too deeply"));
    }
    Node node;
    node.name = {reader.namespaceUri().toString(), reader.name().toString()};
    node.attributes = Attributes(reader.attributes());
    node.scope = parentScope;
    for (const QXmlStreamNamespaceDeclaration& d : reader.namespaceDeclarations()) {
        node.scope.insert(d.prefix().toString(), d.namespaceUri().toString());
    }
    // If the reader stops on an error before the end tag, the partial node is returned, and
    // decodeEnvelope's hasError check rejects the message.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                node.children.push_back(readElement(reader, node.scope, depth + 1));
                break;
            case QXmlStreamReader::Characters:
                node.text += reader.text();
                break;
            case QXmlStreamReader::EndElement:
                return node;
            // An entity reference reported as a token is one the reader did not expand; it is
            // refused like a DTD.
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                throw ESoapError(QStringLiteral("SOAP message with a document type declaration"));
            default:
                break;
        }
    }
    return node;
}

// For example, "ns2:ScanInfoBean" with ns2 in scope gives that namespace and ScanInfoBean. With no
// colon, colon is -1, so the prefix is null and mid(0) keeps the whole value. A prefix not in
// scope gives an empty namespace rather than an error.
QualifiedName resolveQName(const Node& node, const QString& value) {
    if (value.isEmpty()) {
        return {};
    }
    const qsizetype colon = value.indexOf(u':');
    const QString prefix = colon < 0 ? QString() : value.left(colon);
    return {node.scope.value(prefix), value.mid(colon + 1)};
}

// Only "true" and "1" count, so xsi:nil="false", "TRUE" or a missing attribute leaves the element
// not nil.
bool isTrue(const QString& value) {
    return value == QLatin1String("true") || value == QLatin1String("1");
}

// A reply may point many references at one shared element, and shared
// elements at each other: forty of them, each referring twice to the one
// before, stand for 2^40 values. A shared element is resolved once and then
// shared (the lists of a Value are implicitly shared), but it is counted at
// every reference, so that neither the decoder nor whoever walks the decoded
// reply meets more than this many values. The largest real answer, a student
// list of a whole school, holds about twelve values per student.
constexpr qsizetype kMaxValues = 1'000'000;

// Turns parsed parts into Values, resolving each href="#id" target once and reusing the result.
// The running value count and the deepest level are kept across all parts of a message, because
// decodeEnvelope uses one Resolver for all of them.
class Resolver {
  public:
    explicit Resolver(const QHash<QString, const Node*>& references) : references_(references) {}

    Value resolve(const Node& node, int depth = 0) {
        // The depth of the decoded value: a referenced element takes the
        // place of the reference, so a long chain of references nests as
        // deeply as elements do and must not exhaust the stack either.
        reach(depth);
        const QString href = node.attributes.href;
        // The reference element's own attributes and children are ignored; the target is resolved
        // in its place, at the same depth.
        if (!href.isEmpty()) {
            return resolveReference(href, depth);
        }

        // Counted before nil is checked, so a nil element counts as one value.
        count(1);
        Value value;
        value.type = resolveQName(node, node.attributes.type);
        if (isTrue(node.attributes.nil)) {
            value.kind = Value::Nil;
            return value;
        }
        QString arrayType = node.attributes.arrayType;
        // Nil was checked first, so a nil ArrayOf_ element stays Nil. Otherwise an element is an
        // array if it has soapenc:arrayType, if its type is soapenc:Array, or if its type name
        // begins with ArrayOf_, even without an arrayType attribute.
        const bool isArray = !arrayType.isEmpty() ||
                             (value.type.ns == QLatin1String(kEncodingNamespace) &&
                              value.type.name == QLatin1String("Array")) ||
                             value.type.name.startsWith(QLatin1String("ArrayOf_"));
        if (isArray) {
            value.kind = Value::Array;
            // For example, "ns2:ScanInfoBean[3]" loses "[3]" and is resolved against the scope;
            // the declared count is never checked against the number of children.
            const qsizetype bracket = arrayType.indexOf(u'[');
            if (bracket >= 0) {
                arrayType.truncate(bracket);
            }
            value.itemType = resolveQName(node, arrayType);
            for (const Node& child : node.children) {
                value.items.append(resolve(child, depth + 1));
            }
        } else if (!node.children.empty() || value.type.ns == QLatin1String(kBeanNamespace)) {
            value.kind = Value::Struct;
            for (const Node& child : node.children) {
                value.fields.append({child.name.name, resolve(child, depth + 1)});
            }
        } else {
            value.kind = Value::Text;
            // A present but empty element becomes "", as opposed to the null string that textOf
            // gives for a missing or nil field.
            value.text = node.text.isNull() ? QStringLiteral("") : node.text;
        }
        return value;
    }

  private:
    // What a finished reference leaves behind for later references to the same id.
    struct Resolved {
        Value value;
        qsizetype size = 0;  // values inside, shared ones counted at every reference
        int height = 0;      // levels below its own
    };

    Value resolveReference(const QString& href, int depth) {
        // Only an href starting with '#' names an element. Any other href gives an empty id, which
        // no Body child is registered under, so it fails as a missing element.
        const QString id = href.startsWith(u'#') ? href.mid(1) : QString();
        const auto done = resolved_.constFind(id);
        if (done != resolved_.constEnd()) {
            // Shared again deeper down, it must still fit in the depth.
            reach(depth + done->height);
            // With forty levels, each referring twice to the one before, the size of each level
            // about doubles, so the count passes a million by about the twentieth level and
            // decoding stops there.
            count(done->size);
            return done->value;
        }
        const Node* target = references_.value(id);
        if (target == nullptr) {
            throw ESoapError(QStringLiteral("SOAP reference to a missing element: ") +
                             ShownValue(href));
        }
        // active_ holds the ids being resolved on the current path, so meeting one of them again
        // means the element refers to itself, directly or through others.
        if (active_.contains(id)) {
            throw ESoapError(QStringLiteral("circular SOAP reference: ") + ShownValue(href));
        }
        active_.insert(id);
        const qsizetype valuesBefore = values_;
        // deepest_ is reset to this depth so that, once the target is resolved, deepest_ minus
        // depth is the target's own height; the outer maximum is restored afterwards.
        const int deepestBefore = std::exchange(deepest_, depth);
        Value value = resolve(*target, depth);
        // The size is every value counted while resolving the target, shared ones included, so
        // each later reference adds the same number as the first. An entry is cached only after
        // the target resolved without throwing.
        resolved_.insert(id, {value, values_ - valuesBefore, deepest_ - depth});
        deepest_ = std::max(deepest_, deepestBefore);
        active_.remove(id);
        return value;
    }

    void reach(int depth) {
        if (depth > kMaxDepth) {
            throw ESoapError(QStringLiteral("SOAP message nested too deeply"));
        }
        deepest_ = std::max(deepest_, depth);
    }

    // Checked after adding, so the total may reach exactly kMaxValues; anything past that throws.
    void count(qsizetype values) {
        values_ += values;
        if (values_ > kMaxValues) {
            throw ESoapError(
                QStringLiteral("SOAP message of more than %1 values (a shared element counted "
                               "at each reference)")
                    .arg(kMaxValues));
        }
    }

    const QHash<QString, const Node*>& references_;
    QSet<QString> active_;
    QHash<QString, Resolved> resolved_;
    qsizetype values_ = 0;
    int deepest_ = 0;  // the deepest level reached in the current resolution
};

}  // namespace

Message decodeEnvelope(const QByteArray& body) {
    QXmlStreamReader reader(body);
    // With namespace processing on, names and attributes are matched by namespace URI, not by the
    // prefix written in the message.
    reader.setNamespaceProcessing(true);
    Node root;
    bool haveRoot = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The first element becomes the whole tree; tokens after its end tag are not read.
            root = readElement(reader, {}, 0);
            haveRoot = true;
            break;
        }
        if (token == QXmlStreamReader::DTD) {
            throw ESoapError(QStringLiteral("SOAP message with a document type declaration"));
        }
    }
    if (reader.hasError()) {
        // Qt's texts quote names from the message, which may be of any length.
        throw ESoapError(QStringLiteral("malformed SOAP message: ") +
                         ShownValue(reader.errorString()));
    }
    if (!haveRoot || root.name.ns != QLatin1String(kEnvelopeNamespace) ||
        root.name.name != QLatin1String("Envelope")) {
        throw ESoapError(QStringLiteral("not a SOAP 1.1 envelope"));
    }
    const Node* soapBody = nullptr;
    // If the envelope holds more than one Body, the last one is used.
    for (const Node& child : root.children) {
        if (child.name.ns == QLatin1String(kEnvelopeNamespace) &&
            child.name.name == QLatin1String("Body")) {
            soapBody = &child;
        }
    }
    if (soapBody == nullptr) {
        throw ESoapError(QStringLiteral("SOAP envelope without a body"));
    }

    QHash<QString, const Node*> references;
    const Node* wrapper = nullptr;
    const Node* fault = nullptr;
    // Every Body child with an id is registered for href lookups. The wrapper is the first child
    // whose soapenc:root is not "0", so multiRefs that the Writer marks root="0" are skipped even
    // when they come first.
    for (const Node& child : soapBody->children) {
        const QString id = child.attributes.id;
        if (!id.isEmpty()) {
            references.insert(id, &child);
        }
        if (child.name.ns == QLatin1String(kEnvelopeNamespace) &&
            child.name.name == QLatin1String("Fault")) {
            fault = &child;
        } else if (wrapper == nullptr && child.attributes.root != u'0') {
            wrapper = &child;
        }
    }

    Message message;
    // A Fault child of the Body takes precedence over any wrapper. Its texts are taken whole with
    // allText, and the message's parts stay empty.
    if (fault != nullptr) {
        message.isFault = true;
        message.wrapper = fault->name;
        const Node* code = fault->child(u"faultcode");
        const Node* string = fault->child(u"faultstring");
        const Node* detail = fault->child(u"detail");
        // A fault without one of these elements leaves the matching text null.
        message.fault.code = code != nullptr ? code->allText() : QString();
        message.fault.string = string != nullptr ? string->allText() : QString();
        message.fault.detail = detail != nullptr ? detail->allText() : QString();
        return message;
    }
    if (wrapper == nullptr) {
        throw ESoapError(QStringLiteral("SOAP body without a call or an answer"));
    }
    message.wrapper = wrapper->name;
    // One Resolver serves all parts, so a multiRef shared by two parts is resolved once, and the
    // value limit covers the whole message.
    Resolver resolver(references);
    for (const Node& child : wrapper->children) {
        message.parts.append({child.name.name, resolver.resolve(child)});
    }
    return message;
}

// ---------------------------------------------------------------------------
// Encoding

QByteArray escapeText(const QString& text) {
    // The output is pure ASCII: every code point above 0x7F becomes a hexadecimal character
    // reference, so é gives "&#xE9;". toUcs4 joins surrogate pairs, so an emoji such as U+1F600
    // gives the single reference "&#x1F600;".
    QByteArray out;
    out.reserve(text.size() + 16);
    for (const char32_t c : text.toUcs4()) {
        switch (c) {
            case U'&':
                out += "&amp;";
                break;
            case U'<':
                out += "&lt;";
                break;
            case U'>':
                out += "&gt;";
                break;
            case U'"':
                out += "&quot;";
                break;
            case U'\r':
                // A raw CR would be folded into the line feed by the reader.
                out += "&#xD;";
                break;
            default:
                if (c > 0x7F) {
                    out += "&#x" + QByteArray::number(static_cast<uint>(c), 16).toUpper() + ';';
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

namespace {

// Declares soapenv, xsd and xsi once for the whole message, which is why typeName writes the xsd:
// prefix without declaring it.
constexpr char kEnvelopeHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
    "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soapenv:Body>";
constexpr char kEnvelopeTail[] = "</soapenv:Body></soapenv:Envelope>";
constexpr char kEncodingStyle[] =
    " soapenv:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"";
constexpr char kDeclareEncoding[] = " xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\"";

// One Writer builds one message: writeCall appends to out_, and every struct met on the way is
// queued in pending_ and written as a multiRef after the wrapper.
class Writer {
  public:
    enum Side { ClientSide, ServerSide };
    explicit Writer(Side side) : side_(side) {}

    // Where a value is written: the wrapper's direct parts, or inside a
    // multiRef that declares soapenc and a prefix for the bean namespace.
    struct Scope {
        // True for the wrapper's direct parts, false for array items and multiRef fields.
        bool topLevel = true;
        QByteArray beanPrefix;
    };

    void writeCall(const QString& serviceNamespace, const QString& wrapper,
                   const QList<Part>& parts) {
        out_ += kEnvelopeHead;
        out_ += "<ns1:" + wrapper.toUtf8() + kEncodingStyle + " xmlns:ns1=\"" +
                escapeText(serviceNamespace) + '"';
        if (parts.isEmpty()) {
            out_ += "/>";
        } else {
            out_ += '>';
            for (const auto& [name, value] : parts) {
                writeValue(name.toUtf8(), value, Scope{});
            }
            out_ += "</ns1:" + wrapper.toUtf8() + '>';
        }
        writeMultiRefs();
        out_ += kEnvelopeTail;
    }

    QByteArray result() const { return out_; }

  private:
    // Starts at ns2 because ns1 is the wrapper's prefix; numbers are never reused within a
    // message, so every declaration gets a distinct prefix.
    QByteArray newPrefix() { return "ns" + QByteArray::number(nextPrefix_++); }

    // The prefixed name of a type, declaring the prefix in `declarations`
    // when none is in scope.
    QByteArray typeName(const QualifiedName& type, const Scope& scope, QByteArray& declarations) {
        const QByteArray local = type.name.toUtf8();
        if (type.ns == QLatin1String(kSchemaNamespace)) {
            return "xsd:" + local;
        }
        if (type.ns == QLatin1String(kEncodingNamespace)) {
            // Inside a multiRef, soapenc is already declared. At top level it is declared on the
            // element itself, and only once even when both the item type and the array type need
            // it.
            if (scope.topLevel && !declarations.contains("xmlns:soapenc")) {
                declarations += kDeclareEncoding;
            }
            return "soapenc:" + local;
        }
        if (type.ns == QLatin1String(kBeanNamespace) && !scope.beanPrefix.isEmpty()) {
            return scope.beanPrefix + ':' + local;
        }
        // Any other namespace, or a bean type outside a multiRef, gets a fresh prefix declared on
        // this element; a top-level array of beans, for example, declares ns2 for its item type.
        const QByteArray prefix = newPrefix();
        declarations += " xmlns:" + prefix + "=\"" + escapeText(type.ns) + '"';
        return prefix + ':' + local;
    }

    // Axis's client types bean fields and array items as soapenc:string and
    // its top-level arguments as xsd:string; its server uses xsd throughout.
    QualifiedName stringType(const Scope& scope) const {
        if (side_ == ClientSide && !scope.topLevel) {
            return {QLatin1String(kEncodingNamespace), QStringLiteral("string")};
        }
        return {QLatin1String(kSchemaNamespace), QStringLiteral("string")};
    }

    void writeValue(const QByteArray& name, const Value& value, const Scope& scope) {
        QByteArray declarations;
        switch (value.kind) {
            case Value::Struct: {
                // Structs are never written inline: each becomes an href to an id numbered by its
                // position in the queue, id0 for the first.
                const QByteArray id = "id" + QByteArray::number(pending_.size());
                // Only a pointer is kept, so the struct must stay alive until writeMultiRefs runs
                // at the end of the same writeCall.
                pending_.append({id, &value});
                out_ += '<' + name + " href=\"#" + id + "\"/>";
                return;
            }
            case Value::Nil: {
                // A nil keeps its own type, such as the ArrayOf_tns1_ type that TRecordWriter
                // gives empty arrays; an untyped nil gets the string type of the side and scope.
                const QualifiedName type = value.type.isEmpty() ? stringType(scope) : value.type;
                const QByteArray typeText = typeName(type, scope, declarations);
                out_ += '<' + name + " xsi:type=\"" + typeText + "\" xsi:nil=\"true\"" +
                        declarations + "/>";
                return;
            }
            case Value::Text: {
                const bool isInt = value.type.ns == QLatin1String(kSchemaNamespace) &&
                                   value.type.name == QLatin1String("int");
                // Only xsd:int is kept. Every other Text type, the xsd:string of makeText
                // included, is replaced by the side's string type, so inside beans the client
                // writes soapenc:string.
                const QualifiedName type = isInt ? value.type : stringType(scope);
                const QByteArray typeText = typeName(type, scope, declarations);
                out_ += '<' + name + " xsi:type=\"" + typeText + '"' + declarations + '>' +
                        escapeText(value.text) + "</" + name + '>';
                return;
            }
            case Value::Array: {
                Scope itemScope = scope;
                QualifiedName itemType = value.itemType;
                const bool textItems =
                    itemType.isEmpty() || (itemType.ns == QLatin1String(kSchemaNamespace) &&
                                           itemType.name == QLatin1String("string"));
                if (textItems) {
                    itemType = side_ == ClientSide
                                   ? QualifiedName{QLatin1String(kEncodingNamespace),
                                                   QStringLiteral("string")}
                                   : QualifiedName{QLatin1String(kSchemaNamespace),
                                                   QStringLiteral("string")};
                }
                // For example, two ScanInfoBean items at top level give
                // soapenc:arrayType="ns2:ScanInfoBean[2]" and xsi:type="soapenc:Array", with ns2
                // and soapenc declared on the element.
                const QByteArray itemTypeText = typeName(itemType, scope, declarations);
                const QByteArray arrayTypeText =
                    typeName({QLatin1String(kEncodingNamespace), QStringLiteral("Array")}, scope,
                             declarations);
                out_ += '<' + name + " soapenc:arrayType=\"" + itemTypeText + '[' +
                        QByteArray::number(value.items.size()) + "]\" xsi:type=\"" + arrayTypeText +
                        '"' + declarations;
                if (value.items.isEmpty()) {
                    out_ += "/>";
                    return;
                }
                out_ += '>';
                itemScope.topLevel = false;
                for (const Value& item : value.items) {
                    // Items reuse the array's element name, and struct items become hrefs to
                    // multiRefs.
                    writeValue(name, item, itemScope);
                }
                out_ += "</" + name + '>';
                return;
            }
        }
    }

    void writeMultiRefs() {
        // Written breadth first, so the returned record is id0 and the ids
        // follow the order of the references.
        for (qsizetype i = 0; i < pending_.size(); ++i) {
            // Copied out of the queue, because writing the fields may append to pending_ and
            // reallocate it.
            const auto [id, value] = pending_[i];
            // Each multiRef gets a fresh prefix for the bean namespace, and its fields' bean types
            // reuse it through the scope.
            const QByteArray prefix = newPrefix();
            const QByteArray declareBean = " xmlns:" + prefix + "=\"" + kBeanNamespace + '"';
            out_ += "<multiRef id=\"" + id + "\" soapenc:root=\"0\"" + kEncodingStyle +
                    " xsi:type=\"" + prefix + ':' + value->type.name.toUtf8() + '"';
            // The first multiRef declares soapenc before its bean prefix; every later one declares
            // it after.
            out_ += i == 0 ? kDeclareEncoding + declareBean : declareBean + kDeclareEncoding;
            out_ += '>';
            const Scope scope{false, prefix};
            for (const auto& [name, field] : value->fields) {
                writeValue(name.toUtf8(), field, scope);
            }
            out_ += "</multiRef>";
        }
    }

    Side side_;
    QByteArray out_;
    int nextPrefix_ = 2;
    QList<std::pair<QByteArray, const Value*>> pending_;
};

}  // namespace

QByteArray encodeRequest(const QString& serviceNamespace, const QString& operation,
                         const QList<Part>& arguments) {
    // The client side writes bean fields and array items as soapenc:string and top-level arguments
    // as xsd:string.
    Writer writer(Writer::ClientSide);
    writer.writeCall(serviceNamespace, operation, arguments);
    return writer.result();
}

QByteArray encodeResponse(const QString& serviceNamespace, const QString& operation,
                          const Value& result) {
    Writer writer(Writer::ServerSide);
    // For example, operation "login" gives a loginResponse wrapper with one part, loginReturn; a
    // struct result becomes multiRef id0.
    writer.writeCall(serviceNamespace, operation + QStringLiteral("Response"),
                     {{operation + QStringLiteral("Return"), result}});
    return writer.result();
}

QByteArray encodeFault(const Fault& fault) {
    QByteArray out = kEnvelopeHead;
    out += "<soapenv:Fault><faultcode>" + escapeText(fault.code) + "</faultcode><faultstring>" +
           escapeText(fault.string) + "</faultstring><detail>";
    // An empty detail leaves an empty detail element; otherwise the text goes into one hostname
    // element, which allText recovers when the fault is decoded.
    if (!fault.detail.isEmpty()) {
        out += "<ns1:hostname xmlns:ns1=\"http://xml.apache.org/axis/\">" +
               escapeText(fault.detail) + "</ns1:hostname>";
    }
    out += "</detail></soapenv:Fault>";
    out += kEnvelopeTail;
    return out;
}

}  // namespace tallisk::soap
