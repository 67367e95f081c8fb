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

namespace tallisk {

namespace {

const QString kLoadSource = QStringLiteral("TfrmMain.LoadTaskFromFile");
// Saving is a step of the shut-down, whose errors are logged under its name.
const QString kSaveSource = QStringLiteral("TfrmMain.FormDestroy");

// One JSON object written key by key, in the order of the calls.
class TObjectWriter {
  public:
    TObjectWriter() { out_ += '{'; }

    void text(const char* name, const QString& value) {
        key(name);
        quoted(out_, value);
    }
    void number(const char* name, qint64 value) {
        key(name);
        out_ += QByteArray::number(value);
    }
    void number(const char* name, quint64 value) {
        key(name);
        out_ += QByteArray::number(value);
    }
    void boolean(const char* name, bool value) {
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

QByteArray DetectElement(const TDetectTaskData& task) {
    TObjectWriter w;
    w.text("GUID", task.GUID);
    w.number("Handle", quint64(task.Handle));
    w.number("MsgId", qint64(task.MsgId));
    w.text("BatchId", task.BatchId);
    w.text("ID", task.ID);
    w.text("ImagePathA", task.ImagePathA);
    w.text("ImagePathB", task.ImagePathB);
    w.number("ExamType", qint64(task.ExamType));
    w.text("DefExamId", task.DefExamId);
    w.text("DefExamName", task.DefExamName);
    w.text("DefCourseId", task.DefCourseId);
    w.text("DefCourseName", task.DefCourseName);
    w.text("DefPaperId", task.DefPaperId);
    w.text("DefPaperName", task.DefPaperName);
    w.number("DefDetectType", qint64(task.DefDetectType));
    w.boolean("AddUploadTask", task.AddUploadTask);
    w.boolean("MixScan", task.MixScan);
    w.text("PaperOrder", task.PaperOrder);
    return w.finish();
}

QByteArray UploadElement(const TScanPaper& paper) {
    TObjectWriter w;
    w.text("GUID", paper.GUID);
    w.number("Handle", quint64(paper.Handle));
    w.number("MsgId", qint64(paper.MsgId));
    w.number("ExamType", qint64(paper.ExamType));
    w.text("ID", paper.ID);
    w.text("BatchID", paper.BatchID);
    w.text("ExamId", paper.ExamId);
    w.text("ExamCourseID", paper.ExamCourseID);
    w.text("PaperQcode", paper.PaperQcode);
    w.text("PaperName", paper.PaperName);
    w.text("GradeName", paper.GradeName);
    w.text("ClassName", paper.ClassName);
    w.text("StudentId", paper.StudentId);
    w.text("StudentNumber", paper.StudentNumber);
    w.text("replaceNumber", paper.replaceNumber);
    w.text("StudentName", paper.StudentName);
    w.text("PaperAnswer", paper.PaperAnswer);
    w.number("NoneFlag", qint64(paper.NoneFlag));
    w.text("PaperState", paper.PaperState);
    w.text("ImagePathA", paper.ImagePathA);
    w.text("ImagePathB", paper.ImagePathB);
    w.number("IsUpdate", qint64(paper.IsUpdate));
    w.text("OffSet", paper.OffSet);
    w.number("IsDelete", qint64(paper.IsDelete));
    w.number("DetResult", qint64(paper.DetResult));
    w.number("UplResult", qint64(paper.UplResult));
    w.text("TemplateJson", paper.TemplateJson);
    w.text("DetectJson", paper.DetectJson);
    w.text("isException", paper.isException);
    w.text("DefPicwidth", paper.DefPicwidth);
    w.text("DefPicheight", paper.DefPicheight);
    w.number("UnfilledCount", qint64(paper.UnfilledCount));
    w.boolean("IsLocalJSON", paper.IsLocalJSON);
    return w.finish();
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

ExamTypes ExamTypeOf(const QJsonObject& element) {
    const qint64 number = IntegerOf(element, "ExamType");
    return number >= 0 && number <= 3 ? static_cast<ExamTypes>(number) : ExamTypes::Exam_Null;
}

TScanPaper UploadTaskOf(const QJsonObject& e) {
    TScanPaper paper;
    // No GUID (the registry gives a new one) and no window of the earlier
    // run; the matching rate was not stored.
    paper.Handle = 0;
    paper.MsgId = 0;
    paper.MinSubjectMatchingRate = 0;
    paper.ExamType = ExamTypeOf(e);
    paper.ID = TextOf(e, "ID");
    paper.BatchID = TextOf(e, "BatchID");
    paper.ExamId = TextOf(e, "ExamId");
    paper.ExamCourseID = TextOf(e, "ExamCourseID");
    paper.PaperQcode = TextOf(e, "PaperQcode");
    paper.PaperName = TextOf(e, "PaperName");
    paper.GradeName = TextOf(e, "GradeName");
    paper.ClassName = TextOf(e, "ClassName");
    paper.StudentId = TextOf(e, "StudentId");
    paper.StudentNumber = TextOf(e, "StudentNumber");
    paper.replaceNumber = TextOf(e, "replaceNumber");
    paper.StudentName = TextOf(e, "StudentName");
    paper.PaperAnswer = TextOf(e, "PaperAnswer");
    paper.NoneFlag = Int32Of(e, "NoneFlag");
    paper.PaperState = TextOf(e, "PaperState");
    paper.ImagePathA = TextOf(e, "ImagePathA");
    paper.ImagePathB = TextOf(e, "ImagePathB");
    paper.IsUpdate = Int32Of(e, "IsUpdate");
    paper.OffSet = TextOf(e, "OffSet");
    paper.IsDelete = Int32Of(e, "IsDelete");
    paper.DetResult = Int32Of(e, "DetResult");
    paper.UplResult = Int32Of(e, "UplResult");
    paper.TemplateJson = TextOf(e, "TemplateJson");
    paper.DetectJson = TextOf(e, "DetectJson");
    paper.isException = TextOf(e, "isException");
    paper.DefPicwidth = TextOf(e, "DefPicwidth");
    paper.DefPicheight = TextOf(e, "DefPicheight");
    paper.UnfilledCount = Int32Of(e, "UnfilledCount");
    paper.IsLocalJSON = BoolOf(e, "IsLocalJSON");
    return paper;
}

TDetectTaskData DetectTaskOf(const QJsonObject& e) {
    TDetectTaskData task;
    task.GUID = TextOf(e, "GUID");
    // A window of the earlier run is no window of this one.
    task.Handle = 0;
    task.MsgId = 0;
    task.BatchId = TextOf(e, "BatchId");
    task.ID = TextOf(e, "ID");
    task.ImagePathA = TextOf(e, "ImagePathA");
    task.ImagePathB = TextOf(e, "ImagePathB");
    task.ExamType = ExamTypeOf(e);
    task.DefExamId = TextOf(e, "DefExamId");
    task.DefExamName = TextOf(e, "DefExamName");
    task.DefCourseId = TextOf(e, "DefCourseId");
    task.DefCourseName = TextOf(e, "DefCourseName");
    task.DefPaperId = TextOf(e, "DefPaperId");
    task.DefPaperName = TextOf(e, "DefPaperName");
    task.DefDetectType = Int32Of(e, "DefDetectType");
    task.AddUploadTask = BoolOf(e, "AddUploadTask");
    task.MixScan = BoolOf(e, "MixScan");
    task.PaperOrder = TextOf(e, "PaperOrder");
    task.RenewTemplateJson = false;
    return task;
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
