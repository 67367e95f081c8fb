#include "foundation/json_text.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstring>
#include <utility>

namespace tallisk {

namespace {

// A recursive-descent reader that stops at the first fault and hands back the
// part of the value it had completed, so a cut or damaged file still gives
// what was written before the damage.
class TPartialJsonReader {
  public:
    explicit TPartialJsonReader(const QByteArray& text) : text_(text) {}

    bool parse(QJsonValue& result) {
        if (!value(result)) {
            return false;
        }
        skipSpace();
        return pos_ == text_.size() || fail("unexpected text after the document");
    }
    QString error() const { return error_; }

  private:
    bool fail(const char* what) {
        if (error_.isEmpty()) {
            error_ = QStringLiteral("%1 at offset %2").arg(QLatin1String(what)).arg(pos_);
        }
        return false;
    }
    void skipSpace() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }
    bool take(char ch) {
        skipSpace();
        if (pos_ < text_.size() && text_[pos_] == ch) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool value(QJsonValue& out) {
        skipSpace();
        if (pos_ >= text_.size()) {
            return fail("unexpected end");
        }
        const char ch = text_[pos_];
        if (ch == '{') {
            return object(out);
        }
        if (ch == '[') {
            return array(out);
        }
        if (ch == '"') {
            QString s;
            if (!string(s)) {
                return false;
            }
            out = s;
            return true;
        }
        if (ch == '-' || (ch >= '0' && ch <= '9')) {
            return number(out);
        }
        for (const auto& [word, literal] :
             {std::pair<const char*, QJsonValue>{"true", true}, {"false", false}, {"null", {}}}) {
            const qsizetype length = qsizetype(std::strlen(word));
            if (text_.mid(pos_, length) == word) {
                pos_ += length;
                out = literal;
                return true;
            }
        }
        return fail("unexpected character");
    }

    // Counts the containers open while one is read.
    struct TNesting {
        explicit TNesting(int& depth) : depth_(depth) { ++depth_; }
        ~TNesting() { --depth_; }
        int& depth_;
    };

    bool object(QJsonValue& out) {
        const TNesting nesting(depth_);
        ++pos_;
        QJsonObject members;
        const auto partial = [&]() {
            out = members;
            return false;
        };
        if (take('}')) {
            out = members;
            return true;
        }
        for (;;) {
            skipSpace();
            QString name;
            if (pos_ >= text_.size() || text_[pos_] != '"') {
                fail("member name expected");
                return partial();
            }
            if (!string(name)) {
                return partial();
            }
            if (!take(':')) {
                fail("':' expected");
                return partial();
            }
            QJsonValue member;
            if (!value(member)) {
                if (member.isArray() || member.isObject()) {
                    members.insert(name, member);
                }
                return partial();
            }
            members.insert(name, member);
            if (take('}')) {
                out = members;
                return true;
            }
            if (!take(',')) {
                fail("',' or '}' expected");
                return partial();
            }
        }
    }

    bool array(QJsonValue& out) {
        const TNesting nesting(depth_);
        ++pos_;
        QJsonArray elements;
        if (take(']')) {
            out = elements;
            return true;
        }
        for (;;) {
            QJsonValue element;
            if (!value(element)) {
                out = elements;
                return false;
            }
            elements.append(element);
            if (take(']')) {
                out = elements;
                return true;
            }
            if (!take(',')) {
                out = elements;
                return fail("',' or ']' expected");
            }
        }
    }

    bool number(QJsonValue& out) {
        const qsizetype start = pos_;
        while (pos_ < text_.size() && std::strchr("+-0123456789.eE", text_[pos_]) != nullptr) {
            ++pos_;
        }
        bool ok = false;
        const double number = text_.mid(start, pos_ - start).toDouble(&ok);
        if (!ok) {
            return fail("bad number");
        }
        // Inside a container a number that runs to the end may have lost digits.
        if (depth_ > 0 && pos_ == text_.size()) {
            return fail("unexpected end");
        }
        out = number;
        return true;
    }

    bool string(QString& out) {
        ++pos_;
        QByteArray plain;  // UTF-8 bytes not yet added to `out`
        while (pos_ < text_.size()) {
            const char ch = text_[pos_++];
            if (ch == '"') {
                out += QString::fromUtf8(plain);
                return true;
            }
            if (static_cast<unsigned char>(ch) < 0x20) {
                return fail("control character in a string");
            }
            if (ch != '\\') {
                plain += ch;
                continue;
            }
            out += QString::fromUtf8(plain);
            plain.clear();
            if (pos_ >= text_.size()) {
                break;
            }
            const char escaped = text_[pos_++];
            switch (escaped) {
                case '"':
                case '\\':
                case '/':
                    out += QChar(escaped);
                    break;
                case 'b':
                    out += u'\b';
                    break;
                case 'f':
                    out += u'\f';
                    break;
                case 'n':
                    out += u'\n';
                    break;
                case 'r':
                    out += u'\r';
                    break;
                case 't':
                    out += u'\t';
                    break;
                case 'u': {
                    bool ok = false;
                    const uint unit = text_.mid(pos_, 4).toUInt(&ok, 16);
                    if (!ok || text_.mid(pos_, 4).size() != 4) {
                        return fail("bad \\u escape");
                    }
                    pos_ += 4;
                    out += QChar(char16_t(unit));
                    break;
                }
                default:
                    return fail("bad escape");
            }
        }
        return fail("unterminated string");
    }

    const QByteArray& text_;
    qsizetype pos_ = 0;
    int depth_ = 0;
    QString error_;
};

}  // namespace

void AppendJsonString(QByteArray& out, const QString& value) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const QChar ch : value) {
        const char16_t unit = ch.unicode();
        switch (unit) {
            case u'"':
                out += "\\\"";
                continue;
            case u'\\':
                out += "\\\\";
                continue;
            case u'\b':
                out += "\\b";
                continue;
            case u'\f':
                out += "\\f";
                continue;
            case u'\n':
                out += "\\n";
                continue;
            case u'\r':
                out += "\\r";
                continue;
            case u'\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        if (unit < 0x20 || unit > 0x7f) {
            out += "\\u";
            out += kHex[(unit >> 12) & 0xf];
            out += kHex[(unit >> 8) & 0xf];
            out += kHex[(unit >> 4) & 0xf];
            out += kHex[unit & 0xf];
        } else {
            out += char(unit);
        }
    }
    out += '"';
}

TJsonObjectWriter::TJsonObjectWriter() {
    out_ += '{';
}

void TJsonObjectWriter::AddText(const char* name, const QString& value) {
    Key(name);
    AppendJsonString(out_, value);
}

void TJsonObjectWriter::AddInteger(const char* name, std::int64_t value) {
    Key(name);
    out_ += QByteArray::number(qint64(value));
}

void TJsonObjectWriter::AddUnsigned(const char* name, std::uint64_t value) {
    Key(name);
    out_ += QByteArray::number(quint64(value));
}

void TJsonObjectWriter::AddBool(const char* name, bool value) {
    Key(name);
    out_ += value ? "true" : "false";
}

void TJsonObjectWriter::AddRaw(const char* name, const QByteArray& json) {
    Key(name);
    out_ += json;
}

QByteArray TJsonObjectWriter::Finish() {
    out_ += '}';
    return out_;
}

void TJsonObjectWriter::Key(const char* name) {
    if (out_.size() > 1) {
        out_ += ',';
    }
    out_ += '"';
    out_ += name;
    out_ += "\":";
}

QByteArray JsonArrayOf(const QList<QByteArray>& elements) {
    QByteArray out = "[";
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += elements[i];
    }
    out += ']';
    return out;
}

TJsonReading ReadJsonTolerantly(const QByteArray& text) {
    TPartialJsonReader reader(text);
    TJsonReading reading;
    reading.complete = reader.parse(reading.value);
    reading.error = reader.error();
    return reading;
}

}  // namespace tallisk
