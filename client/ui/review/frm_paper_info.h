// The review window "试卷详情": one sheet that recognition left unsettled,
// its two images, the admission number checked against the platform's
// students, the objective answers, re-recognition, the template adjustment,
// and "确定", which writes the sheet and queues it for upload. Built for the
// keyboard: option letters and Enter in the answer grid, Ctrl+Enter confirms
// and opens the next sheet of the batch still in review, Ctrl+PgUp goes back,
// F3 and Shift+F3 go to the next and previous doubtful item. A sheet held for
// doubtful marks shows them on a strip of zoomed crops, with what the
// recogniser measured, and its boxes where the recogniser found the items.
// Platform calls, image downloads and re-recognition run off the window's
// thread; an answer that arrives after the window moved on is dropped.
#pragma once

#include "common/operator_dialogs.h"
#include "pipeline/paper_detector.h"
#include "pipeline/pipeline_context.h"
#include "pipeline/task_records.h"
#include "review/doubt_document.h"
#include "review/review_store.h"
#include "review/student_search.h"
#include "review/template_boxes.h"

#include <QDialog>
#include <QSet>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace tallisk {
class TWebServiceClass;
}

namespace tallisk::ui {

class TAnswerGrid;
class TDoubtStrip;
class TImageView;

struct TPaperInfoOptions {
    TOperatorDialogs* dialogs = nullptr;  // the desktop's message boxes when null
    TWebServiceClass* service = nullptr;  // ZELK_WebService when null
    // The connection the window writes through (the host's).
    std::function<QSqlDatabase()> connection;
    // Queues an upload task, at the front of the list when `first`.
    std::function<void(const TScanPaper& paper, bool first)> queueUpload;
    // The caches re-recognition and the template text come from.
    TPipelineContext context;
    // The detector of re-recognition; a TDetectObjJSON over `context` when
    // empty. Called on a pool thread.
    std::function<std::unique_ptr<TPaperDetector>()> createDetector;
    // The records of another paper of the same batch by id; without it the
    // window does not walk the batch.
    std::function<std::optional<TPaperToReview>(const QString& paperId)> openPaper;
    // Opens the template adjustment for the task ("模板信息").
    std::function<void(QWidget* parent, const TDetectTaskData& task)> adjustTemplate;
    int loadDelayMs = 100;  // images and template are loaded after the window shows
};

class TfrmPaperInfo : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmPaperInfo(TPaperInfoOptions options, QWidget* parent = nullptr);
    ~TfrmPaperInfo() override;

    // Shows a paper (the window's first, or the next one of a walk).
    void Load(const TScanPaper& paper, const TDetectTaskData& task);
    // The paper as edited; copied back to the caller at the end.
    const TScanPaper& Paper() const { return paper_; }
    QString TemplateText() const { return templateText_; }
    // A paper was written through "确定" since the window opened.
    bool ConfirmedAny() const { return confirmedAny_; }
    // Platform calls, downloads or re-recognition still running (the busy
    // indicator shows while there are any).
    int PendingWork() const { return pending_; }
    QList<TStudentRow> Students() const { return students_; }
    bool IsReadOnly() const { return readOnly_; }

    // The controls, public for the tests; each has an accessible name.
    QLabel* lblState;
    QLabel* lblPaperName;
    QLabel* lblAbsent;  // shown for an absent student's sheet
    QLabel* lblOldNumber;
    QLabel* lblBusy;
    QProgressBar* barBusy;
    QPushButton* btnPrevious;
    QPushButton* btnConfirmNext;
    QPushButton* btnNext;
    QTabWidget* tabImages;
    TImageView* viewFront;
    TImageView* viewBack;
    QWidget* tabDuplicate;
    TImageView* viewDuplicateFront;
    TImageView* viewDuplicateBack;
    QLabel* lblDuplicateNumber;
    QLineEdit* edtDuplicateNewNumber;
    QPushButton* btnDuplicateSubmit;
    QToolButton* btnRotate;
    QAction* actNoRotate;
    QAction* actRotateRight90;
    QAction* actRotate180;
    QAction* actRotateLeft90;
    QAction* actSaveImages;
    QPushButton* btnUndoRotate;
    QCheckBox* chkSyncRotate;
    QPushButton* btnSwap;
    QPushButton* btnFitPage;
    QPushButton* btnFitWidth;
    QPushButton* btnRedetect;
    QPushButton* btnTemplate;
    QLineEdit* edtNewNumber;
    QLineEdit* edtSearch;
    QPushButton* btnSearch;
    QToolButton* btnListMenu;
    QAction* actClearList;
    QAction* actCopyNumber;
    QAction* actShowUploaded;
    QAction* actRenumberUploaded;
    QTableWidget* grdStudents;
    TDoubtStrip* stripDoubts;
    TAnswerGrid* grdAnswers;
    QSpinBox* spnStart;
    QSpinBox* spnEnd;
    QPushButton* btnGenerate;
    QPushButton* btnClearAnswers;
    QCheckBox* chkAddUpload;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // "确定"; with `andNext` the next paper in review opens instead of the
    // window closing (it closes when there is none).
    void Confirm(bool andNext);
    // Opens the next (or previous) paper of the batch still in review,
    // without writing this one. False when there is none or the operator
    // kept this one.
    bool Walk(bool forward);
    // The doubtful items in the order F3 visits them (questions in answer
    // order, then admission columns), with what the recogniser measured.
    const QList<TDoubtTarget>& DoubtStops() const { return stops_; }
    // The doubtful item the window is on; -1 when none.
    int CurrentDoubt() const { return currentStop_; }
    // Goes to the next (or previous) doubtful item, round the end.
    void StepDoubt(bool forward);

  signals:
    // The images and the template text of the loaded paper are in.
    void paperReady();
    // A student search answered (or failed).
    void searchFinished();
    // A re-recognition finished and the window shows its result.
    void redetectFinished();
    // A renumbering answer arrived and was shown.
    void renumberFinished(const TScanPaper& reply);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildWindow();
    QWidget* buildImageSide();
    QWidget* buildReviewSide();
    void wire();
    void applyReadOnly();
    void fill();
    void loadImagesAndTemplate();
    void fillAnswerGrid();
    void fillStudentList();
    void showBusy(const QString& text);
    void doneBusy();

    void searchStudents(const QString& key, std::function<void()> then = {});
    void mergeStudents(const QList<TStudentRow>& found);
    void showDuplicate(const TStudentRow& row);
    const TStudentRow* focusedStudent() const;
    int studentRowOf(const QString& number) const;

    void paintQuestion();
    // The doubtful questions' and admission columns' boxes, in amber.
    void paintDoubts();
    void paintAdmissionBlock();
    TImageView* sideView(int side) const;
    // The doubtful items from the state (or the detection's DoubtItems),
    // measured where the doubt document has them, placed by the template
    // where it does not; then the strip.
    void buildDoubtStops();
    void buildDoubtStrip();
    void goToDoubt(int index);
    int doubtOfRow(int row) const;
    // What "确定" asks about the open answers; false when the operator went
    // back to them.
    bool acceptOpenAnswers();
    void takeFocusedStudent();
    void focusFoundStudent(const QString& key);
    void rotate(int degrees);
    void reloadImages(bool both);
    bool imagesTurned() const;
    // Writes turned images back; false when one could not be written.
    bool saveRotatedImages();
    void swapImages();
    void fit(bool page);
    void redetect();
    void openTemplate();
    void finishConfirm(const QString& number, bool andNext);
    void showUploadedImages(bool renumber);

    TOperatorDialogs& dialogs() const;
    TWebServiceClass* service() const;

    TPaperInfoOptions options_;
    TScanPaper paper_;
    TScanPaper backup_;
    TDetectTaskData task_;
    QString templateText_;
    TTemplateBoxes boxes_;  // templateText_ parsed
    QList<TStudentRow> students_;
    QSet<QString> doubtfulQuestions_;
    QList<int> doubtfulColumns_;
    TDoubtDocument doubts_;      // the paper's doubt document, once the template is in
    QList<TDoubtTarget> stops_;  // the doubtful items in F3 order
    int currentStop_ = -1;
    QString stateAsHeld_;  // the state and answers the sheet was loaded or read again with
    QString answersAsRead_;
    QString duplicateFrontPath_;
    bool readOnly_ = false;
    bool confirmedAny_ = false;
    bool confirming_ = false;
    int pending_ = 0;
    int serial_ = 0;  // answers for an earlier paper are dropped
    QTemporaryDir downloads_;
};

// Opens the review window modally for the paper; copies the window's paper
// back into `paper` and returns true when a paper was written through
// "确定".
bool ShowPaperInfo(QWidget* parent, TScanPaper& paper, const TDetectTaskData& task,
                   TPaperInfoOptions options);

}  // namespace tallisk::ui
