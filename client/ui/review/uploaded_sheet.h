// What the review window and the image viewer do with a sheet already on
// the platform: show its images (downloaded off the window's thread) and
// give it another admission number through the upload thread.
#pragma once

#include "common/operator_dialogs.h"
#include "pipeline/task_records.h"

#include <QObject>
#include <QSqlDatabase>

#include <functional>

class QLineEdit;

namespace tallisk::ui {

class TImageView;

// Downloads the uploaded image `path` into `folder` on a pool thread and
// shows it in `view`; `done(shown)` afterwards. Nothing when `context` is
// gone by then.
void ShowUploadedImage(QObject* context, TImageView* view, const QString& path,
                       const QString& folder, std::function<void(bool shown)> done = {});

// One renumbering: the checks and question, the upload task (at the front
// of the list, notifying this object) and the reply.
class TRenumberRequest : public QObject {
    Q_OBJECT
  public:
    using TQueue = std::function<void(const TScanPaper& paper, bool first)>;
    using TConnection = std::function<QSqlDatabase()>;

    TRenumberRequest(TOperatorDialogs& dialogs, TQueue queue, TConnection connection,
                     QObject* parent);

    // Takes the trimmed number of `field`: empty warns "正确的准考证号不能为空！"
    // and focuses the field; otherwise asks, then queues the task for the
    // uploaded sheet of `paper`'s paper that has `currentNumber` and the
    // front image `uploadedFrontPath`. True when a task was queued.
    bool Submit(QWidget* parent, QLineEdit* field, const TScanPaper& paper,
                const QString& currentNumber, const QString& uploadedFrontPath);
    bool IsWaiting() const { return waiting_; }
    QString NewNumber() const { return newNumber_; }

  signals:
    // The upload thread's reply, after the operator was shown its state and
    // (on success) the local row of that sheet was renumbered.
    void replied(const TScanPaper& reply, const QString& newNumber);

  private:
    void reply(const TScanPaper& paper);

    TOperatorDialogs& dialogs_;
    TQueue queue_;
    TConnection connection_;
    QWidget* parentWindow_ = nullptr;
    TWindowHandle handle_ = 0;
    QString newNumber_;
    bool waiting_ = false;
};

}  // namespace tallisk::ui
