/*
 * Fetches the signed-in user's classes from the service, collects their ids with CollectClassIds,
 * asks for those classes' students since FTimeStamp, and rewrites tStudent in one transaction,
 * filling each student's grade columns from the first class with a matching id. A missing or
 * refused answer ends the job silently. Later failures become exceptions that are caught at the
 * end of SyncStudentFormWeb and logged. Only a committed write updates SYSTEM/LastSync and sends a
 * tip. TSyncDBThread builds the job on its own thread, hands it to runner_ (RunOnMainThread by
 * default, which waits until the job has run), and then deletes expired log files.
 */
#include "service/sync_student.h"

#include "foundation/log.h"
#include "foundation/settings.h"
#include "service/web_service.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>
#include <QVariantList>

#include <stdexcept>

namespace tallisk {

namespace {

// Every log line of the job carries this source.
const QString kSyncSource = QStringLiteral("TSyncDBThread.GetStudentInfoList");

// Carries a QString message into what() as UTF-8, so the std::exception handler at the end of the
// job can log it.
class ESyncError : public std::runtime_error {
  public:
    explicit ESyncError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Case-insensitive, and the first match wins. The pointer points into `classes` and is valid only
// while that list lives.
const ClassCourseBean* firstClassWithId(const QList<ClassCourseBean>& classes,
                                        const QString& classId) {
    for (const ClassCourseBean& c : classes) {
        if (c.classId.compare(classId, Qt::CaseInsensitive) == 0) {
            return &c;
        }
    }
    return nullptr;
}

// A null QString becomes a null QVariant of type QString, so the column gets SQL NULL. An empty
// but non-null text stays an empty string.
QVariant text(const QString& value) {
    return value.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(value);
}

}  // namespace

void TTipsList::AddTips(const QString& subject, const QString& tips, const QString& type,
                        const QString& level) {
    // Formatted before taking the lock, so the lock guards only the append.
    const QString time = QLocale().toString(QTime::currentTime(), QLocale::ShortFormat);
    QMutexLocker lock(&lock_);
    // Field order is type, level, subject, time, text.
    lines_.append(QStringList{type, level, subject, time, tips}.join(u'~'));
}

// Returns a copy made under the lock, so a reader on another thread gets a consistent snapshot.
QStringList TTipsList::lines() const {
    QMutexLocker lock(&lock_);
    return lines_;
}

// Example: ids A, B, A-without-name, A give [A] → [A, B] → [B] → [B, A]. A repeated named id
// changes nothing.
QStringList CollectClassIds(const QList<ClassCourseBean>& classes) {
    QStringList ids;
    const auto position = [&ids](const QString& id) {
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (ids[i].compare(id, Qt::CaseInsensitive) == 0) {
                return i;
            }
        }
        return qsizetype(-1);
    };
    for (const ClassCourseBean& c : classes) {
        const qsizetype at = position(c.classId);
        if (c.className.isEmpty()) {
            if (at >= 0) {
                ids.removeAt(at);
            }
        } else if (at < 0) {
            ids.append(c.classId);
        }
    }
    return ids;
}

// `database` is copied, so the job uses the same connection as its creator.
TSyncStudent::TSyncStudent(TWebServiceClass* service, QSqlDatabase database, TTipsSink* tips)
    : service_(service), database_(std::move(database)), tips_(tips) {}

void TSyncStudent::SyncStudentFormWeb() {
    try {
        if (service_ == nullptr) {
            throw ESyncError(QStringLiteral("ZELK_WebService对象为空"));
        }
        // An empty optional means no answer arrived at all.
        const std::optional<ReturnClassCourse> classes = service_->getClassCourse();
        // A refused answer that lists one class or none goes on; with no
        // class the argument check of getStudentInfo ends the job.
        if (!classes ||
            (classes->result != QLatin1String("00") && classes->classCourseArr.size() > 1)) {
            return;
        }
        // With no class, an empty list is sent, and the service's argument check refuses it.
        const QStringList classIds = CollectClassIds(classes->classCourseArr);
        const std::optional<ReturnStudentInfo> students =
            service_->getStudentInfo(classIds, FTimeStamp);
        // A refused or missing answer returns before the transaction, so the roster and LastSync
        // stay unchanged.
        if (!students || students->result != QLatin1String("00")) {
            return;
        }

        // The roster is replaced in one transaction, so a failure while
        // writing keeps the previous roster instead of an empty table.
        if (!database_.transaction()) {
            throw ESyncError(database_.lastError().text());
        }
        QSqlQuery query(database_);
        // An empty student list still deletes and commits, leaving tStudent empty.
        bool written = query.exec(QStringLiteral("delete from tStudent"));
        if (written && !students->studentInfoArr.isEmpty()) {
            written = query.prepare(QStringLiteral(
                "insert into tStudent (gradeId, gradeName, classID, className, StudentID, "
                "StudentName, StudentNumber) values (?, ?, ?, ?, ?, ?, ?)"));
            // One list per column, each holding one value per student in student order. execBatch
            // binds them in the order of the seven placeholders.
            QVariantList columns[7];
            for (const StudentInfoBean& student : students->studentInfoArr) {
                const ClassCourseBean* c =
                    firstClassWithId(classes->classCourseArr, student.classId);
                // A student whose class id matches no class gets NULL grade columns.
                columns[0] << text(c != nullptr ? c->gradeId : QString());
                columns[1] << text(c != nullptr ? c->gradeName : QString());
                columns[2] << text(student.classId);
                columns[3] << text(student.className);
                columns[4] << text(student.userId);
                columns[5] << text(student.userName);
                columns[6] << text(student.studentNumber);
            }
            for (const QVariantList& column : columns) {
                query.addBindValue(column);
            }
            // A failed prepare skips execBatch and keeps written false.
            written = written && query.execBatch();
        }
        if (!written) {
            // The error is read before rollback, which could replace it.
            const QString error = query.lastError().text();
            database_.rollback();
            throw ESyncError(error);
        }
        if (!database_.commit()) {
            const QString error = database_.lastError().text();
            database_.rollback();
            throw ESyncError(error);
        }

        // LastSync is written only after the commit, so a failed run sends the old timestamp again
        // next time.
        WriteString(QStringLiteral("SYSTEM"), QStringLiteral("LastSync"), students->timeStamp);
        WriteLog(kSyncSource, QStringLiteral("同步学生信息完成"), LogInfo);
        if (tips_ != nullptr) {
            tips_->AddTips(QStringLiteral("同步学生信息完成"), QStringLiteral("同步学生信息完成!"),
                           QString(), QStringLiteral("0"));
        }
    } catch (const std::exception& error) {
        // what() holds UTF-8 text from ESyncError, so it is decoded as UTF-8.
        WriteLog(kSyncSource, QString::fromUtf8(error.what()), LogError);
    }
}

void TSyncDBThread::RunOnMainThread(const std::function<void()>& work) {
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call from the main thread to itself would never return, so that case (or
    // having no application) runs the work directly.
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    // Queues the work to the application's thread and blocks this thread until it has finished.
    QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

TSyncDBThread::TSyncDBThread(TWebServiceClass* service, QSqlDatabase database, TTipsSink* tips,
                             MainThreadRunner runner)
    : service_(service), database_(std::move(database)), tips_(tips), runner_(std::move(runner)) {}

void TSyncDBThread::run() {
    {
        // The job lives in this block only, so its connection copy is released before the log
        // pass.
        TSyncStudent job(service_, database_, tips_);
        // The job reads LastSync on this thread before handing itself over.
        job.FTimeStamp =
            ReadString(QStringLiteral("SYSTEM"), QStringLiteral("LastSync"), QString());
        // The runner returns only after the work has run, so capturing `job` by reference stays
        // valid.
        runner_([&job] { job.SyncStudentFormWeb(); });
    }
    DeleteExpiredLogFiles(QDate::currentDate());
}

}  // namespace tallisk
