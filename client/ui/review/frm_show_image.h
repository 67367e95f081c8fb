// The image viewer "查看图像": the front and back images of a sheet already
// on the platform, and, as "修改准考证号", the renumbering of that sheet.
#pragma once

#include "common/operator_dialogs.h"
#include "review/student_search.h"
#include "review/uploaded_sheet.h"

#include <QDialog>
#include <QTemporaryDir>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tallisk::ui {

class TImageView;

class TfrmShowImage : public QDialog {
    Q_OBJECT
  public:
    TfrmShowImage(TOperatorDialogs& dialogs, TRenumberRequest::TQueue queue,
                  TRenumberRequest::TConnection connection, QWidget* parent = nullptr);

    // The uploaded sheet of the student row; images only.
    void ShowUploadedImages(const TStudentRow& student);
    // The same sheet's front with the renumbering group; `paper` is the
    // reviewed paper (its paper code, exam type and course).
    void ModifyUploadedNumber(const TScanPaper& paper, const TStudentRow& student);
    // replaceNumber and UplResult 1 after a successful renumbering.
    const TScanPaper& Record() const { return record_; }
    int PendingDownloads() const { return pending_; }

    QTabWidget* tabImages;
    TImageView* viewFront;
    TImageView* viewBack;
    QGroupBox* grpRenumber;
    QLabel* lblNumber;
    QLineEdit* edtNewNumber;
    QPushButton* btnSubmit;
    QLabel* lblBusy;

  signals:
    void imagesShown();

  private:
    void load(const TStudentRow& student, bool back);

    TRenumberRequest* request_;
    TScanPaper paper_;
    TScanPaper record_;
    TStudentRow student_;
    int pending_ = 0;
    QTemporaryDir downloads_;
};

}  // namespace tallisk::ui
