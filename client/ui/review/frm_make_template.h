// The template adjustment window "模板信息": both images of one scanned sheet
// with the template's anchor marks as movable red rectangles. The operator
// drags each onto the printed anchor; "重新计算位置" moves every position of
// the template through the anchors' transform, saves it as the paper's local
// template and recognises the sheet with it once as a check. The paper code,
// the images, the platform's template and the recognition are read off the
// window's thread behind the waiting panel.
#pragma once

#include "common/operator_dialogs.h"
#include "pipeline/task_records.h"
#include "review/template_adjust.h"

#include <QDialog>
#include <QImage>
#include <QList>

#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace tallisk::ui {

class TImageView;

class TfrmMakeTemplate : public QDialog {
    Q_OBJECT
  public:
    // Works on a copy of `task`; the sheet is read shortly after the window
    // is first shown.
    TfrmMakeTemplate(const TDetectTaskData& task, TOperatorDialogs& dialogs,
                     QWidget* parent = nullptr);
    ~TfrmMakeTemplate() override;

    // Reads the paper code, both images and the platform's template off the
    // window's thread, then fills the anchor list; a failure is told and
    // closes the window. Called once by the first show.
    void LoadSheet();
    // Recalculates, saves the local template and recognises the sheet once.
    void btnRecalculationClick();

    bool loaded() const { return loaded_; }
    bool busy() const { return busy_; }
    QString paperId() const;
    // The platform's template every recalculation starts from.
    const QString& templateText() const { return templateText_; }
    const QList<TAnchorRow>& anchorRows() const { return rows_; }

    QTableWidget* anchorGrid() const { return grid_; }
    TImageView* frontView() const { return frontView_; }
    TImageView* backView() const { return backView_; }
    QTabWidget* sideTabs() const { return tabs_; }
    QLineEdit* paperIdField() const { return edtPaperId_; }
    QPlainTextEdit* resultLog() const { return log_; }
    QPushButton* recalculateButton() const { return btnRecalculate_; }

  signals:
    // The sheet was read (true) or the window closes for a failure (false).
    void sheetLoaded(bool ok);
    // A recalculation ended; true when the local template was saved.
    void recalculationFinished(bool ok);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct TSheetData;

    QWidget* buildToolRow();
    QWidget* buildAnchorPanel();
    QWidget* buildImagePanel();
    void showSheet(const TSheetData& sheet);
    void fillAnchors();
    TImageView* viewOf(TSheetSide side) const;
    TImageView* shownView() const;
    int rowOfLayer(TSheetSide side, int layer) const;
    void selectRowQuietly(int row);
    void rowSelected(int row);
    void layerSelected(TSheetSide side, int layer);
    void layerChanged(TSheetSide side, int layer, const QRect& rect);
    QList<TAnchorRow> placedRows() const;
    void saveAndCheck(const TRecalculateResult& result);
    void preRecognise();
    void failRun(const QString& message);
    void endRun(bool ok);

    TDetectTaskData task_;
    TOperatorDialogs& dialogs_;
    bool started_ = false;
    bool loaded_ = false;
    bool busy_ = false;
    bool syncing_ = false;
    QString templateText_;
    QList<TAnchorRow> rows_;
    QList<int> layers_;  // the layer of each row on its side's view

    QLabel* lblHint_;
    QLabel* lblReminder_;
    QLineEdit* edtPaperId_;
    QPushButton* btnFitWidth_;
    QPushButton* btnFitPage_;
    QPushButton* btnRecalculate_;
    QTableWidget* grid_;
    QPlainTextEdit* log_;
    QTabWidget* tabs_;
    TImageView* frontView_;
    TImageView* backView_;
};

// Checks the sheet (both image files, a paper id for an external answer
// card) and creates the window over it, not yet shown; null after telling
// the operator why not.
std::unique_ptr<TfrmMakeTemplate> CreateTemplateAdjust(QWidget* parent, const TDetectTaskData& task,
                                                       TOperatorDialogs& dialogs);

// Opens the window modally and maximised. Always false: the window has no
// OK; the caller recognises the sheet again itself.
bool ShowTemplateAdjust(QWidget* parent, const TDetectTaskData& task, TOperatorDialogs& dialogs);

}  // namespace tallisk::ui
