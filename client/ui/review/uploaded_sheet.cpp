/*
 * Shows an uploaded image in a view after a download on a pool thread, and runs one renumbering
 * round trip. Submit checks the number, asks the operator and queues a task tagged with this
 * object's notice handle. reply handles the notice that comes back for that handle: it renumbers
 * the local row on success, emits replied and shows the paper state. waiting_ makes only the first
 * reply to a submission count.
 */
#include "review/uploaded_sheet.h"

#include "common/async_call.h"
#include "common/notice_targets.h"
#include "common/paper_state_text.h"
#include "foundation/common.h"
#include "review/image_view.h"
#include "review/review_store.h"
#include "review/student_search.h"

#include <QLineEdit>
#include <QPointer>

namespace tallisk::ui {

void ShowUploadedImage(QObject* context, TImageView* view, const QString& path,
                       const QString& folder, std::function<void(bool)> done) {
    // A view destroyed during the download reads as null here and is not loaded.
    QPointer<TImageView> target(view);
    RunAsync(
        context, [path, folder] { return FetchUploadedImage(path, folder); },
        [target, done = std::move(done)](const QString& local) {
            // An empty local path means the download produced no file; a shown image is fitted to
            // its width.
            const bool shown = target && !local.isEmpty() && target->LoadFile(local);
            if (shown) {
                target->FitWidth();
            }
            if (done) {
                done(shown);
            }
        });
}

TRenumberRequest::TRenumberRequest(TOperatorDialogs& dialogs, TQueue queue, TConnection connection,
                                   QObject* parent)
    : QObject(parent),
      dialogs_(dialogs),
      queue_(std::move(queue)),
      connection_(std::move(connection)) {
    // Registered once for the object's life; every notice sent to handle_ goes to reply.
    handle_ = RegisterNoticeTarget(this, [this](int, const TScanPaper& paper) { reply(paper); });
}

bool TRenumberRequest::Submit(QWidget* parent, QLineEdit* field, const TScanPaper& paper,
                              const QString& currentNumber, const QString& uploadedFrontPath) {
    const QString number = field->text().trimmed();
    if (number.isEmpty()) {
        dialogs_.Warn(parent, tr("正确的准考证号不能为空！"));
        field->setFocus();
        return false;
    }
    if (!dialogs_.Confirm(parent, tr("确定更新准考证号为：") + number + tr(" ？"))) {
        return false;
    }
    TScanPaper task = RenumberTask(paper, currentNumber, number, uploadedFrontPath);
    task.GUID = NewGuidText();
    task.Handle = handle_;
    task.MsgId = 2;
    parentWindow_ = parent;
    newNumber_ = number;
    waiting_ = true;
    queue_(task, true);
    return true;
}

void TRenumberRequest::reply(const TScanPaper& paper) {
    // A reply with nothing outstanding, or a second reply, is dropped.
    if (!waiting_) {
        return;
    }
    waiting_ = false;
    // The local row, found by the last segment of the reply's front image path, is renumbered only
    // when UplResult is 1 and a connection source was given; the signal and the state message
    // follow either way.
    if (paper.UplResult == 1 && connection_) {
        RenumberLocalSheet(connection_(), LastPathSegment(paper.ImagePathA), newNumber_);
    }
    emit replied(paper, newNumber_);
    dialogs_.Inform(parentWindow_, DisplayedState(paper.PaperState));
}

}  // namespace tallisk::ui
