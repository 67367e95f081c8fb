// The lookup caches beside the registries: what the platform returns per
// paper code (the label model, the exam-course record) and the templates
// made on this workstation. Each cache has its own lock and never takes
// another cache's lock while holding it. Cached values are shared: a caller
// keeps the object it received alive after the entry is dropped.
#pragma once

#include "foundation/globals.h"
#include "service/service_records.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tallisk {

// The platform calls the caches fill from; tests replace it.
class TLookupSource {
  public:
    virtual ~TLookupSource() = default;
    virtual std::optional<ReturnLabelModel> getLabelModel(const QString& qrcodeStr) = 0;
    virtual std::optional<ReturnItemExamCoursInfo> getExamCoursInfo(const QString& examType,
                                                                    const QString& examId,
                                                                    const QString& qrcodeStr) = 0;
};

// Asks the process's service wrapper (ZELK_WebService); nothing while it
// has not been created.
class TWebServiceLookup final : public TLookupSource {
  public:
    std::optional<ReturnLabelModel> getLabelModel(const QString& qrcodeStr) override;
    std::optional<ReturnItemExamCoursInfo> getExamCoursInfo(const QString& examType,
                                                            const QString& examId,
                                                            const QString& qrcodeStr) override;
};

using TLabelModelPtr = std::shared_ptr<const ReturnLabelModel>;
using TCourseInfoPtr = std::shared_ptr<const ReturnItemExamCoursInfo>;

// Label models by paper code (ignoring case).
class TLabelModelCache {
  public:
    TLabelModelCache(QMutex& lock, TLookupSource& source) : lock_(lock), source_(source) {}

    // The cached model, or the platform's when it answers "00" (then cached);
    // null for an empty code or any other answer. The platform is asked with
    // the lock held, so one new code is asked for once.
    TLabelModelPtr Get(const QString& code);
    // The model's upload folder; empty without a model.
    QString UploadPath(const QString& code);
    // Drops that code's model, or every model when the code is empty.
    void Drop(const QString& code = QString());
    int Count() const;

  private:
    QMutex& lock_;
    TLookupSource& source_;
    QHash<QString, TLabelModelPtr> entries_;
};

// Exam-course records by paper code + exam id + exam type number.
class TCourseInfoCache {
  public:
    TCourseInfoCache(QMutex& lock, TLookupSource& source) : lock_(lock), source_(source) {}

    // Null without a code or exam id, for exam types other than unified and
    // internal, and when the platform does not answer "00".
    TCourseInfoPtr Get(const QString& code, const QString& examId, ExamTypes examType);
    void Drop();
    int Count() const;

  private:
    QMutex& lock_;
    TLookupSource& source_;
    QHash<QString, TCourseInfoPtr> entries_;
};

// Templates made on this workstation, by paper code, as lines.
class TLocalTemplateCache {
  public:
    explicit TLocalTemplateCache(QMutex& lock) : lock_(lock) {}

    // Stores the text's lines under the code, replacing an entry.
    void Put(const QString& code, const QString& text);
    // Drops that code's template, or every template when the code is empty.
    void Drop(const QString& code = QString());
    // Replaces the whole cache by the ".json" files of `folder`, each keyed by
    // its file name without extension; returns the keys loaded.
    QStringList Load(const QString& folder);
    // The cached lines joined and trimmed; empty when the code is not cached.
    QString Text(const QString& code) const;
    int Count() const;

    // The template of a paper code: the local one, else the label model's
    // front template. False with an empty text when there is neither.
    bool TemplateJson(const QString& code, TLabelModelCache& models, QString& text) const;

  private:
    QMutex& lock_;
    QHash<QString, QStringList> entries_;
};

// The process's caches, guarded by the locks declared with the globals and
// filled through ZELK_WebService.
extern TLabelModelCache LabelModelCache;
extern TCourseInfoCache CourseInfoCache;
extern TLocalTemplateCache LocalTemplateCache;

TLabelModelPtr GetLabelModel(const QString& code);
QString GetUploadPath(const QString& code);
TCourseInfoPtr GetExamCourseInfo(const QString& code, const QString& examId, ExamTypes examType);
bool GetTemplateJson(const QString& code, QString& text);
void DropLabelModel(const QString& code = QString());
void PutLocalTemplate(const QString& code, const QString& text);
void DropLocalTemplate(const QString& code = QString());
// Loads the template folder (LoginInfo.LocalJSONPath); returns the keys.
QStringList LoadLocalTemplates();

}  // namespace tallisk
