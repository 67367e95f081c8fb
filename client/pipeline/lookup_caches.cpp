/*
 * These are three caches keyed by the upper-cased paper code, each guarded by an outside mutex.
 * Two of them fill lazily from a lookup source and keep only answers whose result is "00", so a
 * failed or missing answer is asked again on the next call. The local template cache is filled
 * only by Put or Load, and its lines are joined again when read. TemplateJson links two caches: it
 * reads the local text first and only then asks the label model cache.
 */
#include "pipeline/lookup_caches.h"

#include "service/web_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>

namespace tallisk {

namespace {

// Keys ignore case.
QString KeyOf(const QString& text) {
    return text.toUpper();
}

QStringList LinesOf(const QString& text) {
    // "\r\n" is listed first so that a CRLF counts as one break and not two. Text later joins the
    // lines with '\n', so every ending comes back as LF.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return text.split(lineBreak);
}

}  // namespace

std::optional<ReturnLabelModel> TWebServiceLookup::getLabelModel(const QString& qrcodeStr) {
    // Without the wrapper the answer is nullopt, and the caches return null without storing
    // anything.
    if (ZELK_WebService == nullptr) {
        return std::nullopt;
    }
    return ZELK_WebService->getLabelModel(qrcodeStr);
}

std::optional<ReturnItemExamCoursInfo> TWebServiceLookup::getExamCoursInfo(
    const QString& examType, const QString& examId, const QString& qrcodeStr) {
    if (ZELK_WebService == nullptr) {
        return std::nullopt;
    }
    return ZELK_WebService->getExamCoursInfo(examType, examId, qrcodeStr);
}

TLabelModelPtr TLabelModelCache::Get(const QString& code) {
    // An empty code is turned away before any lock or lookup.
    if (code.isEmpty()) {
        return nullptr;
    }
    const QString key = KeyOf(code);
    QMutexLocker lock(&lock_);
    if (const auto found = entries_.constFind(key); found != entries_.cend()) {
        return found.value();
    }
    std::optional<ReturnLabelModel> answer = source_.getLabelModel(code);
    // A missing or non-"00" answer is not stored, so the next Get for this code asks the platform
    // again.
    if (!answer || answer->result != QLatin1String("00")) {
        return nullptr;
    }
    auto model = std::make_shared<const ReturnLabelModel>(std::move(*answer));
    entries_.insert(key, model);
    return model;
}

QString TLabelModelCache::UploadPath(const QString& code) {
    const TLabelModelPtr model = Get(code);
    return model ? model->uploadFilesPath : QString();
}

void TLabelModelCache::Drop(const QString& code) {
    QMutexLocker lock(&lock_);
    if (code.isEmpty()) {
        entries_.clear();
    } else {
        // Removal uses the same upper-cased key, so "p1" drops the entry cached for "P1".
        entries_.remove(KeyOf(code));
    }
}

int TLabelModelCache::Count() const {
    QMutexLocker lock(&lock_);
    return int(entries_.size());
}

TCourseInfoPtr TCourseInfoCache::Get(const QString& code, const QString& examId,
                                     ExamTypes examType) {
    // The arguments are checked before the lock is taken, so a call that is turned away never
    // waits on other lookups.
    if (code.isEmpty() || examId.isEmpty() ||
        (examType != ExamTypes::Exam_Unified && examType != ExamTypes::Exam_Internal)) {
        return nullptr;
    }
    const QString typeNumber = QString::number(int(examType));
    // The three parts are joined with no separator and then upper-cased. For example, code "p7"
    // with exam id "e3" gives "P7E3" followed by the type number. The same type number is sent to
    // the platform as the exam type text.
    const QString key = KeyOf(code + examId + typeNumber);
    QMutexLocker lock(&lock_);
    if (const auto found = entries_.constFind(key); found != entries_.cend()) {
        return found.value();
    }
    std::optional<ReturnItemExamCoursInfo> answer =
        source_.getExamCoursInfo(typeNumber, examId, code);
    if (!answer || answer->result != QLatin1String("00")) {
        return nullptr;
    }
    auto info = std::make_shared<const ReturnItemExamCoursInfo>(std::move(*answer));
    entries_.insert(key, info);
    return info;
}

void TCourseInfoCache::Drop() {
    QMutexLocker lock(&lock_);
    entries_.clear();
}

int TCourseInfoCache::Count() const {
    QMutexLocker lock(&lock_);
    return int(entries_.size());
}

void TLocalTemplateCache::Put(const QString& code, const QString& text) {
    // The text is split outside the lock, so other callers wait only for the insert.
    QStringList lines = LinesOf(text);
    QMutexLocker lock(&lock_);
    entries_.insert(KeyOf(code), std::move(lines));
}

void TLocalTemplateCache::Drop(const QString& code) {
    QMutexLocker lock(&lock_);
    if (code.isEmpty()) {
        entries_.clear();
    } else {
        entries_.remove(KeyOf(code));
    }
}

QStringList TLocalTemplateCache::Load(const QString& folder) {
    // Read the files before taking the lock; only the swap is guarded.
    QHash<QString, QStringList> loaded;
    QStringList keys;
    const QFileInfoList files = QDir(folder).entryInfoList(
        {QStringLiteral("*.json")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        // The name filter is checked again on the real suffix, ignoring case, so only files whose
        // last extension is json are read. A file that cannot be opened is skipped.
        if (file.suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) != 0) {
            continue;
        }
        QFile input(file.filePath());
        if (!input.open(QIODevice::ReadOnly)) {
            continue;
        }
        // completeBaseName keeps everything before the last dot, so "P1.v2.json" is keyed as
        // "P1.v2".
        const QString key = file.completeBaseName();
        // Two files whose names differ only by case share one key. The list keeps the first
        // spelling, while the lines come from the later file in sorted order.
        if (!loaded.contains(KeyOf(key))) {
            keys.append(key);
        }
        loaded.insert(KeyOf(key), LinesOf(QString::fromUtf8(input.readAll())));
    }
    QMutexLocker lock(&lock_);
    entries_ = std::move(loaded);
    return keys;
}

QString TLocalTemplateCache::Text(const QString& code) const {
    QMutexLocker lock(&lock_);
    const auto found = entries_.constFind(KeyOf(code));
    // Lines are joined with '\n' and trimmed, so blank space around the template is dropped.
    return found == entries_.cend() ? QString() : found.value().join(QLatin1Char('\n')).trimmed();
}

int TLocalTemplateCache::Count() const {
    QMutexLocker lock(&lock_);
    return int(entries_.size());
}

bool TLocalTemplateCache::TemplateJson(const QString& code, TLabelModelCache& models,
                                       QString& text) const {
    text.clear();
    if (code.isEmpty()) {
        return false;
    }
    // Text() releases this cache's lock before the label model cache is asked.
    text = Text(code);
    // Only when no local text exists is the label model cache asked, and that may reach the
    // platform.
    if (text.isEmpty()) {
        if (const TLabelModelPtr model = models.Get(code)) {
            text = model->modelJsonStrA;
        }
    }
    return !text.isEmpty();
}

namespace {
TWebServiceLookup WebServiceLookup;
}  // namespace

TLabelModelCache LabelModelCache(LabelModelLock, WebServiceLookup);
TCourseInfoCache CourseInfoCache(CourseInfoLock, WebServiceLookup);
TLocalTemplateCache LocalTemplateCache(LocalTemplateLock);

TLabelModelPtr GetLabelModel(const QString& code) {
    return LabelModelCache.Get(code);
}

QString GetUploadPath(const QString& code) {
    return LabelModelCache.UploadPath(code);
}

TCourseInfoPtr GetExamCourseInfo(const QString& code, const QString& examId, ExamTypes examType) {
    return CourseInfoCache.Get(code, examId, examType);
}

bool GetTemplateJson(const QString& code, QString& text) {
    return LocalTemplateCache.TemplateJson(code, LabelModelCache, text);
}

void DropLabelModel(const QString& code) {
    LabelModelCache.Drop(code);
}

void PutLocalTemplate(const QString& code, const QString& text) {
    LocalTemplateCache.Put(code, text);
}

void DropLocalTemplate(const QString& code) {
    LocalTemplateCache.Drop(code);
}

// Load replaces the whole table, so templates put in earlier by PutLocalTemplate are dropped.
QStringList LoadLocalTemplates() {
    return LocalTemplateCache.Load(LoginInfo.LocalJSONPath);
}

}  // namespace tallisk
