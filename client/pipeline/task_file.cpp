/*
 * Saves the waiting entries of the two process-wide registries as one JSON document and restores
 * them. Two TField tables map JSON keys to record members: ElementOf walks a table with std::visit
 * to write an element, and RecordOf walks the same table to fill a default record, skipping fields
 * marked not restored. SaveTaskToFile takes every waiting entry so no worker can claim it while
 * the file is written, then finishes them. LoadTaskFromFile parses tolerantly and appends upload
 * tasks before detection tasks.
 */
#include "pipeline/task_file.h"

#include "foundation/globals.h"
#include "foundation/json_text.h"
#include "foundation/log.h"
#include "pipeline/pipeline_host.h"
#include "pipeline/task_list.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>

#include <cmath>
#include <variant>

namespace tallisk {

namespace {

const QString kLoadSource = QStringLiteral("TfrmMain.LoadTaskFromFile");
// Saving is a step of the shut-down, whose errors are logged under its name.
const QString kSaveSource = QStringLiteral("TfrmMain.FormDestroy");

// The writer's member for each type a record holds.
void WriteMember(TJsonObjectWriter& w, const char* name, const QString& value) {
    w.AddText(name, value);
}
void WriteMember(TJsonObjectWriter& w, const char* name, std::int32_t value) {
    w.AddInteger(name, value);
}
void WriteMember(TJsonObjectWriter& w, const char* name, ExamTypes value) {
    w.AddInteger(name, static_cast<std::int32_t>(value));
}
void WriteMember(TJsonObjectWriter& w, const char* name, TWindowHandle value) {
    w.AddUnsigned(name, quint64(value));
}
void WriteMember(TJsonObjectWriter& w, const char* name, bool value) {
    w.AddBool(name, value);
}

// One key of an element: the record's member it holds, and whether reading
// the file sets that member (otherwise it keeps the new record's value).
template <class R>
struct TField {
    const char* name;
    // One alternative per member type a field can have; every type listed needs a WriteMember and
    // a ReadInto overload, or the visits below fail to compile.
    std::variant<QString R::*, std::int32_t R::*, bool R::*, ExamTypes R::*, TWindowHandle R::*>
        member;
    // Table entries given only a name and a member keep true, so only the entries that list false
    // are skipped on load.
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
    {"DoubtJson", &TScanPaper::DoubtJson},
};

// Writes the keys in table order; std::visit picks the WriteMember overload by the member
// pointer's type, so ExamTypes is written as its integer value and a handle as an unsigned number.
template <class R, std::size_t N>
QByteArray ElementOf(const R& record, const TField<R> (&fields)[N]) {
    TJsonObjectWriter w;
    for (const TField<R>& field : fields) {
        std::visit([&](auto member) { WriteMember(w, field.name, record.*member); }, field.member);
    }
    return w.Finish();
}

QByteArray DetectElement(const TDetectTaskData& task) {
    return ElementOf(task, kDetectFields);
}

QByteArray UploadElement(const TScanPaper& paper) {
    return ElementOf(paper, kUploadFields);
}

template <class T>
QByteArray ArrayOf(const QList<T>& records, QByteArray (*element)(const T&)) {
    QList<QByteArray> elements;
    elements.reserve(records.size());
    for (const T& record : records) {
        elements.append(element(record));
    }
    return JsonArrayOf(elements);
}

// Reading an element: a missing key is empty, 0 or false; a value of another
// type is converted as far as it reads.
QString TextOf(const QJsonObject& element, const char* key) {
    const QJsonValue value = element.value(QLatin1String(key));
    if (value.isString()) {
        return value.toString();
    }
    // Numbers are printed with 17 significant digits so a double round-trips: 12 gives "12", 0.1
    // gives "0.10000000000000001".
    if (value.isDouble()) {
        return QString::number(value.toDouble(), 'g', 17);
    }
    if (value.isBool()) {
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    // Null, arrays, objects and a missing key all give an empty text.
    return QString();
}

qint64 IntegerOf(const QJsonObject& element, const char* key) {
    const QJsonValue value = element.value(QLatin1String(key));
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The 9e18 bound keeps the cast inside the qint64 range (about 9.22e18); NaN, infinities
        // and larger values read as 0, and 3.7 truncates to 3.
        return std::isfinite(number) && std::abs(number) < 9.0e18 ? qint64(number) : 0;
    }
    if (value.isString()) {
        // Surrounding blanks are dropped; text that is not a whole integer, such as "12a", gives
        // 0.
        return value.toString().trimmed().toLongLong();
    }
    if (value.isBool()) {
        return value.toBool() ? 1 : 0;
    }
    return 0;
}

std::int32_t Int32Of(const QJsonObject& element, const char* key) {
    const qint64 number = IntegerOf(element, key);
    // Values outside int32 read as 0 rather than wrapping: 3000000000 gives 0.
    return number >= INT32_MIN && number <= INT32_MAX ? std::int32_t(number) : 0;
}

bool BoolOf(const QJsonObject& element, const char* key) {
    const QJsonValue value = element.value(QLatin1String(key));
    if (value.isBool()) {
        return value.toBool();
    }
    if (value.isString()) {
        // Only "true" in any case counts; "yes" or "1" as text read as false, since a string never
        // falls through to the number check.
        return value.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    // Numbers go through IntegerOf: 2 is true, 0.5 truncates to 0 and is false, and null or
    // missing is false.
    return IntegerOf(element, key) != 0;
}

ExamTypes ExamTypeOf(const QJsonObject& element, const char* key) {
    const qint64 number = IntegerOf(element, key);
    return number >= 0 && number <= 3 ? static_cast<ExamTypes>(number) : ExamTypes::Exam_Null;
}

TWindowHandle HandleOf(const QJsonObject& element, const char* key) {
    const qint64 number = IntegerOf(element, key);
    // Zero or negative numbers give no window.
    return number > 0 ? TWindowHandle(number) : 0;
}

// Each overload assigns unconditionally, so a missing key replaces the record's default: a missing
// isException becomes an empty text, not "0".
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
    // Starts from a default record, so unrestored members keep their defaults: an upload task's
    // GUID stays empty and gets a new one when added, and Handle and MsgId stay 0.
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
    // A value that is not an array reads as an empty one, and elements that are not objects are
    // skipped, so a damaged array restores what it can.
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
    // Take marks each returned entry taken, so the loop ends once none is waiting; entries a
    // worker already holds are passed over and stay where they are.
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
    // No separator is added: a SysPath of "/opt/app/" gives "/opt/app/Task.json".
    return LoginInfo.SysPath + QStringLiteral("Task.json");
}

QByteArray TaskDocument(const QList<TDetectTaskData>& detectTasks,
                        const QList<TScanPaper>& uploadTasks) {
    TJsonObjectWriter document;
    document.AddRaw("DetectTaskData", ArrayOf(detectTasks, &DetectElement));
    document.AddRaw("UploadTaskData", ArrayOf(uploadTasks, &UploadElement));
    return document.Finish();
}

bool SaveTaskToFile() {
    QList<TDetectTaskData> detectTasks = TakeWaiting(DetectTaskList);
    QList<TScanPaper> uploadTasks = TakeWaiting(UploadTaskList);
    // Reversed copies: the file lists the last waiting entry first, so with A, B, C waiting it
    // holds C, B, A.
    QList<TDetectTaskData> detectOrder(detectTasks.crbegin(), detectTasks.crend());
    QList<TScanPaper> uploadOrder(uploadTasks.crbegin(), uploadTasks.crend());

    // QSaveFile writes to a temporary file and replaces the old one only on commit, so a failed
    // save leaves the previous task file as it was.
    QSaveFile file(TaskFileName());
    const QByteArray document = TaskDocument(detectOrder, uploadOrder);
    const bool written =
        file.open(QIODevice::WriteOnly) && file.write(document) == document.size() && file.commit();

    // Runs whether or not the write succeeded; removing the taken entries before re-adding them
    // keeps one entry per GUID, since the re-added ones keep theirs.
    FinishAll(DetectTaskList, detectTasks);
    FinishAll(UploadTaskList, uploadTasks);
    if (written) {
        return true;
    }
    // Not lost: back to the front of their registries, as waiting entries.
    WriteLog(kSaveSource, TaskFileName() + u',' + file.errorString(), LogError);
    // Inserted in taken order ahead of every other entry, with IsWorking reset to 0, so they are
    // the next ones a worker takes.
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
    // The reading's value is used even when it is incomplete, so a damaged file still restores
    // what came through.
    const TJsonReading reading = ReadJsonTolerantly(text);
    const QJsonValue& document = reading.value;
    bool complete = reading.complete;
    QString fault = reading.error;
    // A text that parsed completely but is not an object, such as "[]", still counts as a failure.
    if (!document.isObject() && complete) {
        complete = false;
        fault = QStringLiteral("the document is no object");
    }
    if (document.isObject()) {
        const QJsonObject root = document.toObject();
        // Appended after existing entries; each count is the registry's size afterwards, so it
        // includes entries that were already there.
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
