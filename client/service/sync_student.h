// The base-data synchronisation: the student roster of the signed-in user's
// classes copied from the platform into tStudent once per start.
//
//   TSyncDBThread thread(ZELK_WebService, dm.connection(), &tips);
//   thread.start();   // the job runs on the main thread, the log pass on the thread
#pragma once

#include "service/service_records.h"

#include <QMutex>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

namespace tallisk {

class TWebServiceClass;

// Where operator messages go: the main window's message list, or a plain
// list without windows.
class TTipsSink {
  public:
    virtual ~TTipsSink() = default;
    virtual void AddTips(const QString& subject, const QString& tips, const QString& type,
                         const QString& level) = 0;
};

// Message lines "type~level~subject~time~text" kept in memory.
class TTipsList : public TTipsSink {
  public:
    void AddTips(const QString& subject, const QString& tips, const QString& type,
                 const QString& level) override;
    QStringList lines() const;

  private:
    mutable QMutex lock_;
    QStringList lines_;
};

// The class ids sent with getStudentInfo, in list order and compared without
// regard to case: a repeated id keeps its first place, a class without a name
// takes its id out again (a later named one puts it back, at the end).
QStringList CollectClassIds(const QList<ClassCourseBean>& classes);

class TSyncStudent {
  public:
    // `database` is a connection of the thread that runs the job.
    TSyncStudent(TWebServiceClass* service, QSqlDatabase database, TTipsSink* tips);

    // SYSTEM/LastSync when the job was made; sent as timeStamp.
    QString FTimeStamp;

    // Replaces tStudent with the platform's roster; failures are logged and
    // leave the roster as it was.
    void SyncStudentFormWeb();

  private:
    TWebServiceClass* service_;
    QSqlDatabase database_;
    TTipsSink* tips_;
};

// Runs one student synchronisation on the main thread, then the log
// retention pass on itself, and ends.
class TSyncDBThread : public QThread {
    Q_OBJECT
  public:
    // Runs a function on the main thread and returns when it has run.
    using MainThreadRunner = std::function<void(const std::function<void()>&)>;
    static void RunOnMainThread(const std::function<void()>& work);

    TSyncDBThread(TWebServiceClass* service, QSqlDatabase database, TTipsSink* tips,
                  MainThreadRunner runner = RunOnMainThread);

  protected:
    void run() override;

  private:
    TWebServiceClass* service_;
    QSqlDatabase database_;
    TTipsSink* tips_;
    MainThreadRunner runner_;
};

}  // namespace tallisk
