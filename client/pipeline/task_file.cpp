#include "pipeline/task_file.h"

#include "foundation/globals.h"
#include "foundation/log.h"
#include "pipeline/pipeline_host.h"
#include "pipeline/task_list.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <variant>

namespace tallisk {

namespace {

const QString kLoadSource = QStringLiteral("TfrmMain.LoadTaskFromFile");
// Saving is a step of the shut-down, whose errors are logged under its name.
const QString kSaveSource = QStringLiteral("TfrmMain.FormDestroy");

// One JSON object written key by key, in the order of the calls.
class TObjectWriter {
  public:
    TObjectWriter() { out_ += '{'; }

    void add(const char* name, const QString& value) {
        key(name);
        quoted(out_, value);
    }
    void add(const char* name, std::int32_t value) {
        key(name);
        out_ += QByteArray::number(value);
    }
    void add(const char* name, ExamTypes value) { add(name, static_cast<std::int32_t>(value)); }
    void add(const char* name, TWindowHandle value) {
        key(name);
        out_ += QByteArray::number(quint64(value));
    }
    void add(const char* name, bool value) {
        key(name);
        out_ += value ? "true" : "false";
    }
    void raw(const char* name, const QByteArray& json) {
        key(name);
        out_ += json;
    }
    QByteArray finish() {
        out_ += '}';
        return out_;
    }

    // A JSON string: ASCII as it is (controls, quote and backslash escaped),
    // every other UTF-16 unit as \uXXXX.
    static void quoted(QByteArray& out, const QString& value) {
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

  private:
    void key(const char* name) {
        if (out_.size() > 1) {
            out_ += ',';
        }
        out_ += '"';
        out_ += name;
        out_ += "\":";
    }

    QByteArray out_;
};

// One key of an element: the record's member it holds, and whether reading
// the file sets that member (otherwise it keeps the new record's value).
template <class R>
struct TField {
    const char* name;
    std::variant<QString R::*, std::int32_t R::*, bool R::*, ExamTypes R::*, TWindowHandle R::*>
        member;
    bool restored = true;
};

// The keys in the order they are written. A window of the earlier run is no
// window of this one, so Handle and MsgId are not read back.
const TField<TDetectTaskData> kDetectFields[] = {
    {"GUID", &TDetectTaskData::GUID},
    {"Handle", &TDetectTaskData::Handle, false},
    {"MsgId", &TDetectTaskData::MsgId, false},
    {"BatchId", &TDetectTaskData::BatchId},
    {"ID", &TDetectTaskData::ID},
    {"ImagePathA", &TDetectTaskData::ImagePathA},
    {"ImagePathB", &TDetectTaskData::ImagePathB},
    {"ExamType", &TDetectTaskData::ExamType},
    {"DefExamId", &TDetectTaskData::DefExamId},
    {"DefExamName", &TDetectTaskData::DefExamName},
    {"DefCourseId", &TDetectTaskData::DefCourseId},
    {"DefCourseName", &TDetectTaskData::DefCourseName},
    {"DefPaperId", &TDetectTaskData::DefPaperId},
    {"DefPaperName", &TDetectTaskData::DefPaperName},
    {"DefDetectType", &TDetectTaskData::DefDetectType},
    {"AddUploadTask", &TDetectTaskData::AddUploadTask},
    {"MixScan", &TDetectTaskData::MixScan},
    {"PaperOrder", &TDetectTaskData::PaperOrder},
};

// An upload task's GUID is not read back either: the registry gives it a new one.
const TField<TScanPaper> kUploadFields[] = {
    {"GUID", &TScanPaper::GUID, false},
    {"Handle", &TScanPaper::Handle, false},
    {"MsgId", &TScanPaper::MsgId, false},
    {"ExamType", &TScanPaper::ExamType},
    {"ID", &TScanPaper::ID},
    {"BatchID", &TScanPaper::BatchID},
    {"ExamId", &TScanPaper::ExamId},
    {"ExamCourseID", &TScanPaper::ExamCourseID},
    {"PaperQcode", &TScanPaper::PaperQcode},
    {"PaperName", &TScanPaper::PaperName},
    {"GradeName", &TScanPaper::GradeName},
    {"ClassName", &TScanPaper::ClassName},
    {"StudentId", &TScanPaper::StudentId},
    {"StudentNumber", &TScanPaper::StudentNumber},
    {"replaceNumber", &TScanPaper::replaceNumber},
    {"StudentName", &TScanPaper::StudentName},
    {"PaperAnswer", &TScanPaper::PaperAnswer},
    {"NoneFlag", &TScanPaper::NoneFlag},
    {"PaperState", &TScanPaper::PaperState},
    {"ImagePathA", &TScanPaper::ImagePathA},
    {"ImagePathB", &TScanPaper::ImagePathB},
    {"IsUpdate", &TScanPaper::IsUpdate},
    {"OffSet", &TScanPaper::OffSet},
    {"IsDelete", &TScanPaper::IsDelete},
    {"DetResult", &TScanPaper::DetResult},
    {"UplResult", &TScanPaper::UplResult},
    {"TemplateJson", &TScanPaper::TemplateJson},
    {"DetectJson", &TScanPaper::DetectJson},
    {"isException", &TScanPaper::isException},
    {"DefPicwidth", &TScanPaper::DefPicwidth},
    {"DefPicheight", &TScanPaper::DefPicheight},
    {"UnfilledCount", &TScanPaper::UnfilledCount},
    {"IsLocalJSON", &TScanPaper::IsLocalJSON},
};

template <class R, std::size_t N>
QByteArray ElementOf(const R& record, const TField<R> (&fields)[N]) {
    TObjectWriter w;
    for (const TField<R>& field : fields) {
        std::visit([&](auto member) { w.add(field.name, record.*member); }, field.member);
    }
    return w.finish();
}

QByteArray DetectElement(const TDetectTaskData& task) {
    return ElementOf(task, kDetectFields);
}

QByteArray UploadElement(const TScanPaper& paper) {
    return ElementOf(paper, kUploadFields);
}

template <class T>
QByteArray ArrayOf(const QList<T>& records, QByteArray (*element)(const T&)) {
    QByteArray out = "[";
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += element(records[i]);
    }
    out += ']';
    return out;
}

// A JSON reader that keeps what it read before a fault: an object keeps its
// complete members and the complete part of a container member, an array
// keeps its complete elements. So a cut or damaged task file still gives the
// tasks written before the damage.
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

    bool object(QJsonValue& out) {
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
    QString error_;
};

// Reading an element: a missing key is empty, 0 or false; a value of another
// type is converted as far as it reads.
QString TextOf(const QJsonObject& element, const char* key) {
    const QJsonValue value = element.value(QLatin1String(key));
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble()) {
        return QString::number(value.toDouble(), 'g', 17);
    }
    if (value.isBool()) {
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return QString();
}

qint64 IntegerOf(const QJsonObject& element, const char* key) {
    const QJsonValue value = element.value(QLatin1String(key));
    if (value.isDouble()) {
        const double number = value.toDouble();
        return std::isfinite(number) && std::abs(number) < 9.0e18 ? qint64(number) : 0;
    }
    if (value.isString()) {
        return value.toString().trimmed().toLongLong();
    }
    if (value.isBool()) {
        return value.toBool() ? 1 : 0;
    }
    return 0;
}

std::int32_t Int32Of(const QJsonObject& element, const char* key) {
    const qint64 number = IntegerOf(element, key);
    return number >= INT32_MIN && number <= INT32_MAX ? std::int32_t(number) : 0;
}

bool BoolOf(const QJsonObject& element, const char* key) {
    const QJsonValue value = element.value(QLatin1String(key));
    if (value.isBool()) {
        return value.toBool();
    }
    if (value.isString()) {
        return value.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    return IntegerOf(element, key) != 0;
}

ExamTypes ExamTypeOf(const QJsonObject& element, const char* key) {
    const qint64 number = IntegerOf(element, key);
    return number >= 0 && number <= 3 ? static_cast<ExamTypes>(number) : ExamTypes::Exam_Null;
}

TWindowHandle HandleOf(const QJsonObject& element, const char* key) {
    const qint64 number = IntegerOf(element, key);
    return number > 0 ? TWindowHandle(number) : 0;
}

void ReadInto(QString& value, const QJsonObject& element, const char* key) {
    value = TextOf(element, key);
}
void ReadInto(std::int32_t& value, const QJsonObject& element, const char* key) {
    value = Int32Of(element, key);
}
void ReadInto(bool& value, const QJsonObject& element, const char* key) {
    value = BoolOf(element, key);
}
void ReadInto(ExamTypes& value, const QJsonObject& element, const char* key) {
    value = ExamTypeOf(element, key);
}
void ReadInto(TWindowHandle& value, const QJsonObject& element, const char* key) {
    value = HandleOf(element, key);
}

template <class R, std::size_t N>
R RecordOf(const QJsonObject& element, const TField<R> (&fields)[N]) {
    R record;
    for (const TField<R>& field : fields) {
        if (field.restored) {
            std::visit([&](auto member) { ReadInto(record.*member, element, field.name); },
                       field.member);
        }
    }
    return record;
}

TScanPaper UploadTaskOf(const QJsonObject& element) {
    TScanPaper paper = RecordOf(element, kUploadFields);
    // The matching rate was not stored.
    paper.MinSubjectMatchingRate = 0;
    return paper;
}

TDetectTaskData DetectTaskOf(const QJsonObject& element) {
    return RecordOf(element, kDetectFields);
}

template <class T>
QList<T> RecordsOf(const QJsonValue& array, T (*read)(const QJsonObject&)) {
    QList<T> records;
    for (const QJsonValue& element : array.toArray()) {
        if (element.isObject()) {
            records.append(read(element.toObject()));
        }
    }
    return records;
}

// Takes every waiting entry, front to back; the entries stay listed as taken
// until they are finished, so no worker can take one meanwhile.
template <class T>
QList<T> TakeWaiting(TTaskList<T>& list) {
    QList<T> taken;
    while (std::optional<T> entry = list.Take()) {
        taken.append(std::move(*entry));
    }
    return taken;
}

template <class T>
void FinishAll(TTaskList<T>& list, const QList<T>& taken) {
    for (const T& entry : taken) {
        list.Finish(entry);
    }
}

}  // namespace

QString TaskFileName() {
    return LoginInfo.SysPath + QStringLiteral("Task.json");
}

QByteArray TaskDocument(const QList<TDetectTaskData>& detectTasks,
                        const QList<TScanPaper>& uploadTasks) {
    TObjectWriter document;
    document.raw("DetectTaskData", ArrayOf(detectTasks, &DetectElement));
    document.raw("UploadTaskData", ArrayOf(uploadTasks, &UploadElement));
    return document.finish();
}

bool SaveTaskToFile() {
    QList<TDetectTaskData> detectTasks = TakeWaiting(DetectTaskList);
    QList<TScanPaper> uploadTasks = TakeWaiting(UploadTaskList);
    QList<TDetectTaskData> detectOrder(detectTasks.crbegin(), detectTasks.crend());
    QList<TScanPaper> uploadOrder(uploadTasks.crbegin(), uploadTasks.crend());

    QSaveFile file(TaskFileName());
    const QByteArray document = TaskDocument(detectOrder, uploadOrder);
    const bool written =
        file.open(QIODevice::WriteOnly) && file.write(document) == document.size() && file.commit();

    FinishAll(DetectTaskList, detectTasks);
    FinishAll(UploadTaskList, uploadTasks);
    if (written) {
        return true;
    }
    // Not lost: back to the front of their registries, as waiting entries.
    WriteLog(kSaveSource, TaskFileName() + u',' + file.errorString(), LogError);
    DetectTaskList.Add(detectTasks, true);
    UploadTaskList.Add(uploadTasks, true);
    return false;
}

bool LoadTaskFromFile(TPipelineHost* host) {
    QFile file(TaskFileName());
    if (!file.exists()) {
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        WriteLog(kLoadSource, TaskFileName() + u',' + file.errorString(), LogError);
        return false;
    }
    const QByteArray text = file.readAll();
    if (text.trimmed().isEmpty()) {
        return true;
    }
    TPartialJsonReader reader(text);
    QJsonValue document;
    bool complete = reader.parse(document);
    QString fault = reader.error();
    if (!document.isObject() && complete) {
        complete = false;
        fault = QStringLiteral("the document is no object");
    }
    if (document.isObject()) {
        const QJsonObject root = document.toObject();
        const int uploads = AddUploadTask(
            RecordsOf(root.value(QLatin1String("UploadTaskData")), &UploadTaskOf), false);
        if (host != nullptr) {
            host->SetUploadTaskQty(uploads);
        }
        const int detects = AddDetectTask(
            RecordsOf(root.value(QLatin1String("DetectTaskData")), &DetectTaskOf), false);
        if (host != nullptr) {
            host->SetDetectTaskQty(detects);
        }
    }
    if (!complete) {
        WriteLog(kLoadSource, TaskFileName() + u',' + fault, LogError);
    }
    return complete;
}

}  // namespace tallisk
