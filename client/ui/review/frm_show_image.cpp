/*
 * Shows a sheet already on the platform in two image tabs and, in renumbering mode, a group that
 * submits a corrected admission number through a TRenumberRequest owned by the dialog.
 * ShowUploadedImages and ModifyUploadedNumber both store the student row and hand off to load,
 * which counts outstanding downloads in pending_ and emits imagesShown when the last one finishes.
 * The submit button passes paper_, the row's number and its front path to the request. Its replied
 * signal re-enables the button and, only when UplResult is 1, writes the new number into record_.
 */
#include "review/frm_show_image.h"

#include "review/image_view.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tallisk::ui {

TfrmShowImage::TfrmShowImage(TOperatorDialogs& dialogs, TRenumberRequest::TQueue queue,
                             TRenumberRequest::TConnection connection, QWidget* parent)
    : QDialog(parent),
      request_(new TRenumberRequest(dialogs, std::move(queue), std::move(connection), this)) {
    setWindowTitle(tr("查看图像"));
    // Closing hides the dialog rather than deleting it, so Record() and PendingDownloads() can
    // still be read after it closes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    tabImages = new QTabWidget;
    tabImages->setAccessibleName(QStringLiteral("图像"));
    viewFront = new TImageView;
    viewFront->setAccessibleName(QStringLiteral("正面图像"));
    viewBack = new TImageView;
    viewBack->setAccessibleName(QStringLiteral("反面图像"));
    tabImages->addTab(viewFront, tr("正面"));
    tabImages->addTab(viewBack, tr("反面"));

    grpRenumber = new QGroupBox(tr("修改准考证号"));
    grpRenumber->setAccessibleName(QStringLiteral("修改准考证号"));
    lblNumber = new QLabel;
    lblNumber->setAccessibleName(QStringLiteral("已上传准考证号"));
    edtNewNumber = new QLineEdit;
    edtNewNumber->setAccessibleName(QStringLiteral("正确的准考证号："));
    btnSubmit = new QPushButton(tr("提交更新"));
    btnSubmit->setAccessibleName(btnSubmit->text());
    auto* renumber = new QHBoxLayout(grpRenumber);
    renumber->addWidget(new QLabel(tr("准考证号：")));
    renumber->addWidget(lblNumber);
    renumber->addSpacing(20);
    renumber->addWidget(new QLabel(tr("正确的准考证号：")));
    renumber->addWidget(edtNewNumber, 1);
    renumber->addWidget(btnSubmit);
    lblBusy = new QLabel;
    lblBusy->setAccessibleName(QStringLiteral("处理状态"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grpRenumber);
    layout->addWidget(lblBusy);
    layout->addWidget(tabImages, 1);
    // Stays hidden until ModifyUploadedNumber shows it.
    grpRenumber->hide();

    connect(edtNewNumber, &QLineEdit::returnPressed, btnSubmit, &QPushButton::click);
    connect(btnSubmit, &QPushButton::clicked, this, [this] {
        // A second press while a submission is still waiting does nothing.
        if (request_->IsWaiting()) {
            return;
        }
        // The button stays disabled until replied arrives; when Submit returns false, the button
        // and the label are left as they were.
        if (request_->Submit(this, edtNewNumber, paper_, student_.number, student_.frontPath)) {
            btnSubmit->setEnabled(false);
            lblBusy->setText(tr("正在提交中...."));
        }
    });
    connect(request_, &TRenumberRequest::replied, this,
            [this](const TScanPaper& reply, const QString& number) {
                btnSubmit->setEnabled(true);
                lblBusy->clear();
                // Any other reply only resets the button and the label, leaving record_ unchanged.
                if (reply.UplResult == 1) {
                    record_.replaceNumber = number;
                    record_.UplResult = 1;
                }
            });
}

void TfrmShowImage::ShowUploadedImages(const TStudentRow& student) {
    student_ = student;
    grpRenumber->hide();
    load(student, true);
}

void TfrmShowImage::ModifyUploadedNumber(const TScanPaper& paper, const TStudentRow& student) {
    setWindowTitle(tr("修改准考证号"));
    paper_ = paper;
    student_ = student;
    lblNumber->setText(student.number);
    grpRenumber->show();
    // Renumbering works from the front image only, so the back tab is hidden and only one download
    // is started.
    tabImages->setTabVisible(1, false);
    load(student, false);
}

void TfrmShowImage::load(const TStudentRow& student, bool back) {
    // The bool argument is ignored, so a failed download counts down exactly like a successful
    // one, and imagesShown still fires.
    const auto shown = [this](bool) {
        if (--pending_ == 0) {
            lblBusy->clear();
            emit imagesShown();
        }
    };
    lblBusy->setText(tr("正在下载图像...."));
    // Set before the downloads start, so each callback's decrement counts against this load: two
    // with the back image, one without.
    pending_ = back ? 2 : 1;
    ShowUploadedImage(this, viewFront, student.frontPath, downloads_.path(), shown);
    if (back) {
        ShowUploadedImage(this, viewBack, student.backPath, downloads_.path(), shown);
    }
    setToolTip(UploadedImageAddress(student.frontPath));
}

}  // namespace tallisk::ui
