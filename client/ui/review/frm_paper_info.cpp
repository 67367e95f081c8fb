/*
 * Shows one scanned sheet for manual review: both images with template and doubt boxes, the
 * objective answers, the admission number with a student search, and the other uploaded sheet that
 * holds the same number. Load resets the per-sheet state, fills the fields at once and starts the
 * image and template read later; each asynchronous reply checks serial_ so a reply for a sheet
 * already left behind is dropped. The doubt list (stops_) is built from the paper's doubt items,
 * placed by the doubt document or the template, and drives the strip, F3 stepping and the boxes
 * drawn. Confirm searches the number first and then finishConfirm marks, queues and writes the
 * record before closing or walking on to the next sheet of the batch.
 */
#include "review/frm_paper_info.h"

#include "common/async_call.h"
#include "common/paper_state_text.h"
#include "common/ui_language.h"
#include "foundation/common.h"
#include "foundation/log.h"
#include "pipeline/detect_task.h"
#include "pipeline/paper_states.h"
#include "review/answer_grid.h"
#include "review/answer_list.h"
#include "review/confirm_rules.h"
#include "review/doubt_strip.h"
#include "review/frm_show_image.h"
#include "review/image_view.h"
#include "review/review_store.h"
#include "review/template_boxes.h"
#include "review/uploaded_sheet.h"
#include "scan/batch_operations.h"
#include "service/web_service.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tallisk::ui {

namespace {

// Tab indices follow the addTab order in buildImageSide: front, back, then the duplicate tab.
constexpr int kFrontTab = 0;
constexpr int kBackTab = 1;
constexpr int kDuplicateTab = 2;

// Marked for translation only; each use passes it through tr() so the lookup happens in this
// class's context, and the search button compares the typed key against that translated text.
constexpr const char* kSearchHint =
    QT_TRANSLATE_NOOP("tallisk::ui::TfrmPaperInfo", "按准考证号或姓名回车查找");

// Gives a button an accessible name made from its caption and returns it, so it can wrap the new
// expression where the button is created.
template <class Button>
Button* Named(Button* button) {
    button->setAccessibleName(DesignedText(button->text()));
    return button;
}

QLabel* Caption(const QString& text) {
    return new QLabel(text);
}

}  // namespace

// buildWindow must run before wire, since wire connects to the widgets it creates.
TfrmPaperInfo::TfrmPaperInfo(TPaperInfoOptions options, QWidget* parent)
    : QDialog(parent), options_(std::move(options)) {
    setWindowTitle(tr("试卷详情"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    buildWindow();
    wire();
}

TfrmPaperInfo::~TfrmPaperInfo() = default;

// ---------------------------------------------------------------- layout

void TfrmPaperInfo::buildWindow() {
    lblState = new QLabel;
    lblState->setAccessibleName(QStringLiteral("状态"));
    lblState->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: bold;"));
    lblState->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblAbsent = new QLabel(tr("缺考"));
    lblAbsent->setAccessibleName(QStringLiteral("缺考"));
    lblAbsent->setToolTip(tr("这张试卷是缺考学生的：没有作答的题目不是识别错误"));
    lblAbsent->setStyleSheet(
        QStringLiteral("font-size: 14pt; font-weight: bold; color: white; background: #6a1b9a; "
                       "padding: 2px 10px; border-radius: 4px;"));
    lblAbsent->hide();
    lblPaperName = new QLabel;
    lblPaperName->setAccessibleName(QStringLiteral("试卷名称"));
    // A long paper name gives way before the window grows past the screen;
    // it takes the free width of the row (with a stretch beside it, an
    // ignored size hint left it no width at all).
    lblPaperName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblBusy = new QLabel;
    lblBusy->setAccessibleName(QStringLiteral("处理状态"));
    barBusy = new QProgressBar;
    barBusy->setAccessibleName(QStringLiteral("处理进度"));
    // A 0..0 range makes the bar an indeterminate busy indicator; it is shown only while pending_
    // work runs.
    barBusy->setRange(0, 0);
    barBusy->setMaximumWidth(160);
    barBusy->hide();
    btnPrevious = Named(new QPushButton(tr("上一张")));
    btnPrevious->setToolTip(tr("上一张待处理试卷（Ctrl+PgUp），不保存本张"));
    btnNext = Named(new QPushButton(tr("下一张")));
    btnNext->setToolTip(tr("下一张待处理试卷（Ctrl+PgDown），不保存本张"));
    btnConfirmNext = Named(new QPushButton(tr("确定并下一张")));
    btnConfirmNext->setToolTip(tr("保存本张并打开下一张待处理试卷（Ctrl+Enter）"));

    // Top row: state, absent badge, the stretching paper name, then the busy text and bar and the
    // three walk buttons.
    auto* top = new QHBoxLayout;
    top->addWidget(lblState);
    top->addWidget(lblAbsent);
    top->addSpacing(16);
    top->addWidget(lblPaperName, 1);
    top->addWidget(lblBusy);
    top->addWidget(barBusy);
    top->addWidget(btnPrevious);
    top->addWidget(btnNext);
    top->addWidget(btnConfirmNext);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(buildImageSide());
    splitter->addWidget(buildReviewSide());
    // The images take three parts of the width to the review side's one.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    resize(1280, 860);
}

QWidget* TfrmPaperInfo::buildImageSide() {
    // Tab order must match kFrontTab, kBackTab and kDuplicateTab.
    tabImages = new QTabWidget;
    tabImages->setAccessibleName(QStringLiteral("图像"));
    viewFront = new TImageView;
    viewFront->setAccessibleName(QStringLiteral("正面图像"));
    viewBack = new TImageView;
    viewBack->setAccessibleName(QStringLiteral("反面图像"));
    tabImages->addTab(viewFront, tr("正面"));
    tabImages->addTab(viewBack, tr("反面"));

    // The other sheet that holds this number on the platform.
    tabDuplicate = new QWidget;
    tabDuplicate->setAccessibleName(QStringLiteral("重号图像"));
    viewDuplicateFront = new TImageView;
    viewDuplicateFront->setAccessibleName(QStringLiteral("重号正面图像"));
    viewDuplicateBack = new TImageView;
    viewDuplicateBack->setAccessibleName(QStringLiteral("重号反面图像"));
    auto* duplicateViews = new QTabWidget;
    duplicateViews->addTab(viewDuplicateFront, tr("正面"));
    duplicateViews->addTab(viewDuplicateBack, tr("反面"));
    lblDuplicateNumber = new QLabel;
    lblDuplicateNumber->setAccessibleName(QStringLiteral("重号准考证号"));
    edtDuplicateNewNumber = new QLineEdit;
    edtDuplicateNewNumber->setAccessibleName(QStringLiteral("正确的准考证号："));
    btnDuplicateSubmit = Named(new QPushButton(tr("提交更新")));
    auto* duplicateBar = new QHBoxLayout;
    duplicateBar->addWidget(Caption(tr("已上传的准考证号：")));
    duplicateBar->addWidget(lblDuplicateNumber);
    duplicateBar->addSpacing(20);
    duplicateBar->addWidget(Caption(tr("正确的准考证号：")));
    duplicateBar->addWidget(edtDuplicateNewNumber, 1);
    duplicateBar->addWidget(btnDuplicateSubmit);
    auto* duplicateLayout = new QVBoxLayout(tabDuplicate);
    duplicateLayout->addLayout(duplicateBar);
    duplicateLayout->addWidget(duplicateViews, 1);
    tabImages->addTab(tabDuplicate, tr("重号图像"));
    // Hidden until a search finds another uploaded sheet with this number (mergeStudents).
    tabImages->setTabVisible(kDuplicateTab, false);

    btnRotate = new QToolButton;
    btnRotate->setText(tr("图像旋转"));
    btnRotate->setAccessibleName(btnRotate->text());
    btnRotate->setPopupMode(QToolButton::InstantPopup);
    auto* rotateMenu = new QMenu(btnRotate);
    actNoRotate = rotateMenu->addAction(tr("不旋转"));
    actRotateRight90 = rotateMenu->addAction(tr("向右90度"));
    actRotate180 = rotateMenu->addAction(tr("向右180度"));
    actRotateLeft90 = rotateMenu->addAction(tr("向左90度"));
    rotateMenu->addSeparator();
    actSaveImages = rotateMenu->addAction(tr("保存图像"));
    // Right 90 passes -90 to the views and left 90 passes 90, by the sign the rotate slots are
    // wired with below.
    actRotateRight90->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    actRotateLeft90->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    actSaveImages->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    for (QAction* action : rotateMenu->actions()) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);  // the shortcuts work with the menu closed
    }
    btnRotate->setMenu(rotateMenu);
    btnUndoRotate = Named(new QPushButton(tr("撤销旋转")));
    chkSyncRotate = Named(new QCheckBox(tr("正反两面同步旋转")));
    btnSwap = Named(new QPushButton(tr("正反图像互换")));
    btnFitPage = Named(new QPushButton(tr("适应整页显示")));
    btnFitWidth = Named(new QPushButton(tr("适应宽度显示")));
    btnRedetect = Named(new QPushButton(tr("重新识别")));
    btnRedetect->setToolTip(QStringLiteral("F5"));
    btnTemplate = Named(new QPushButton(tr("模板信息")));

    auto* tools = new QHBoxLayout;
    for (QWidget* widget : std::initializer_list<QWidget*>{btnRotate, btnUndoRotate, chkSyncRotate,
                                                           btnSwap, btnFitPage, btnFitWidth}) {
        tools->addWidget(widget);
    }
    tools->addStretch(1);
    tools->addWidget(btnRedetect);
    tools->addWidget(btnTemplate);

    stripDoubts = new TDoubtStrip;

    auto* side = new QWidget;
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabImages, 1);
    layout->addWidget(stripDoubts);
    layout->addLayout(tools);
    return side;
}

QWidget* TfrmPaperInfo::buildReviewSide() {
    lblOldNumber = new QLabel;
    lblOldNumber->setAccessibleName(QStringLiteral("原准考证号"));
    edtNewNumber = new QLineEdit;
    edtNewNumber->setAccessibleName(QStringLiteral("新准考证号"));
    edtNewNumber->setPlaceholderText(tr("按回车可以查找"));
    edtNewNumber->setToolTip(tr("按回车可以查找（Ctrl+N）"));
    edtSearch = new QLineEdit;
    edtSearch->setAccessibleName(QStringLiteral("查找学生"));
    edtSearch->setPlaceholderText(tr(kSearchHint));
    edtSearch->setToolTip(QStringLiteral("Ctrl+F"));
    btnSearch = Named(new QPushButton(tr("查找")));
    btnListMenu = new QToolButton;
    btnListMenu->setText(tr("操作"));
    btnListMenu->setAccessibleName(btnListMenu->text());
    btnListMenu->setPopupMode(QToolButton::InstantPopup);
    auto* listMenu = new QMenu(btnListMenu);
    actClearList = listMenu->addAction(tr("清空列表"));
    actCopyNumber = listMenu->addAction(tr("复制准考证号"));
    actShowUploaded = listMenu->addAction(tr("查看图像【已上传】"));
    actRenumberUploaded = listMenu->addAction(tr("修改准考证号【已上传】"));
    btnListMenu->setMenu(listMenu);

    // Four columns; column 3 is the uploaded flag that fillStudentList colours red.
    grdStudents = new QTableWidget(0, 4);
    grdStudents->setAccessibleName(QStringLiteral("学生列表"));
    grdStudents->setHorizontalHeaderLabels({tr("准考证号"), tr("姓名"), tr("班级"), tr("已上传")});
    grdStudents->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdStudents->setSelectionMode(QAbstractItemView::SingleSelection);
    grdStudents->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdStudents->setContextMenuPolicy(Qt::CustomContextMenu);
    grdStudents->verticalHeader()->setVisible(false);
    grdStudents->horizontalHeader()->setStretchLastSection(true);
    grdStudents->setMinimumHeight(110);

    auto* numberBox = new QGroupBox(tr("准考证号"));
    auto* numberGrid = new QGridLayout(numberBox);
    numberGrid->addWidget(Caption(tr("原准考证号：")), 0, 0);
    numberGrid->addWidget(lblOldNumber, 0, 1, 1, 3);
    numberGrid->addWidget(Caption(tr("新准考证号：")), 1, 0);
    numberGrid->addWidget(edtNewNumber, 1, 1, 1, 3);
    numberGrid->addWidget(edtSearch, 2, 0, 1, 2);
    numberGrid->addWidget(btnSearch, 2, 2);
    numberGrid->addWidget(btnListMenu, 2, 3);
    numberGrid->addWidget(grdStudents, 3, 0, 1, 4);
    numberGrid->setColumnStretch(1, 1);

    grdAnswers = new TAnswerGrid;
    spnStart = new QSpinBox;
    spnStart->setAccessibleName(QStringLiteral("开始题号："));
    spnEnd = new QSpinBox;
    spnEnd->setAccessibleName(QStringLiteral("结束题号："));
    for (QSpinBox* spin : {spnStart, spnEnd}) {
        // Question numbers run from 1 to 999; the end spin's minimum is later raised to the start
        // value.
        spin->setRange(1, 999);
    }
    btnGenerate = Named(new QPushButton(tr("生成 答题序列")));
    btnClearAnswers = Named(new QPushButton(tr("清空 答题序列")));
    auto* answerBox = new QGroupBox(tr("客观题答案"));
    auto* answerGrid = new QGridLayout(answerBox);
    answerGrid->addWidget(grdAnswers, 0, 0, 1, 4);
    answerGrid->addWidget(Caption(tr("开始题号：")), 1, 0);
    answerGrid->addWidget(spnStart, 1, 1);
    answerGrid->addWidget(Caption(tr("结束题号：")), 1, 2);
    answerGrid->addWidget(spnEnd, 1, 3);
    answerGrid->addWidget(btnGenerate, 2, 0, 1, 2);
    answerGrid->addWidget(btnClearAnswers, 2, 2, 1, 2);

    chkAddUpload = Named(new QCheckBox(tr("增加到上传任务中")));
    chkAddUpload->setChecked(true);
    btnOK = Named(new QPushButton(tr("确定")));
    // Neither OK nor Cancel is a default button, so a plain Enter in a field never confirms the
    // sheet.
    btnOK->setDefault(false);
    btnOK->setAutoDefault(false);
    btnCancel = Named(new QPushButton(tr("取消")));
    btnCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkAddUpload);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* side = new QWidget;
    // Keeps the number and answer boxes usable when the splitter gives most width to the images.
    side->setMinimumWidth(340);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(numberBox, 2);
    layout->addWidget(answerBox, 3);
    layout->addLayout(buttons);
    return side;
}

void TfrmPaperInfo::wire() {
    // Navigation and confirmation.
    connect(btnOK, &QPushButton::clicked, this, [this] { Confirm(false); });
    // Confirm(true) saves and opens the next sheet; when no next one opens the window accepts
    // instead.
    connect(btnConfirmNext, &QPushButton::clicked, this, [this] { Confirm(true); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnPrevious, &QPushButton::clicked, this, [this] { Walk(false); });
    connect(btnNext, &QPushButton::clicked, this, [this] { Walk(true); });
    // Makes a window-wide shortcut that runs slot; the context lets it fire from any child widget.
    const auto shortcut = [this](QKeySequence keys, auto slot) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    // Both Return and the keypad Enter with Ctrl confirm and walk on.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { btnConfirmNext->click(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), [this] { btnConfirmNext->click(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), [this] { btnPrevious->click(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { btnNext->click(); });
    shortcut(QKeySequence(Qt::Key_F5), [this] { btnRedetect->click(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { edtSearch->setFocus(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_N), [this] {
        edtNewNumber->setFocus();
        edtNewNumber->selectAll();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_G), [this] { grdAnswers->setFocus(); });
    shortcut(QKeySequence(Qt::Key_F3), [this] { StepDoubt(true); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { StepDoubt(false); });
    // A click on a crop in the strip jumps to that doubt.
    connect(stripDoubts, &TDoubtStrip::cropClicked, this, [this](int index) { goToDoubt(index); });

    // Search.
    connect(edtNewNumber, &QLineEdit::returnPressed, this,
            [this] { searchStudents(edtNewNumber->text()); });
    connect(edtSearch, &QLineEdit::returnPressed, btnSearch, &QPushButton::click);
    connect(btnSearch, &QPushButton::clicked, this, [this] {
        const QString key = edtSearch->text().trimmed();
        // A key equal to the hint text is not searched.
        if (key != tr(kSearchHint)) {
            searchStudents(key, [this, key] { focusFoundStudent(key); });
        }
    });
    connect(grdStudents, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // Double click copies the student's number into the new-number field unless the sheet is
        // read-only.
        if (!readOnly_ && row >= 0 && row < students_.size()) {
            edtNewNumber->setText(students_[row].number);
        }
    });
    // Enter on a found student takes its number, as a double click does.
    grdStudents->installEventFilter(this);
    connect(grdStudents, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { btnListMenu->menu()->popup(grdStudents->mapToGlobal(at)); });
    // Enables the list actions just before the menu opens, from the student under the cursor:
    // uploaded images and renumbering need an uploaded student, renumbering also a writable sheet.
    connect(btnListMenu->menu(), &QMenu::aboutToShow, this, [this] {
        const TStudentRow* focused = focusedStudent();
        actCopyNumber->setEnabled(focused != nullptr);
        actShowUploaded->setEnabled(focused != nullptr && focused->uploaded);
        actRenumberUploaded->setEnabled(focused != nullptr && focused->uploaded && !readOnly_);
    });
    connect(actClearList, &QAction::triggered, this, [this] {
        // Keeps only the row of the sheet's own number as loaded (paper_.StudentNumber), so the
        // list can be cleared without losing it.
        students_.removeIf(
            [this](const TStudentRow& row) { return row.number != paper_.StudentNumber; });
        fillStudentList();
    });
    connect(actCopyNumber, &QAction::triggered, this, [this] {
        if (const TStudentRow* focused = focusedStudent()) {
            QGuiApplication::clipboard()->setText(focused->number);
        }
    });
    connect(actShowUploaded, &QAction::triggered, this, [this] { showUploadedImages(false); });
    connect(actRenumberUploaded, &QAction::triggered, this, [this] { showUploadedImages(true); });

    // Answers.
    connect(grdAnswers, &QTableWidget::currentCellChanged, this, [this](int row) {
        // Moving onto a doubtful question makes it the current doubt.
        if (const int doubt = doubtOfRow(row); doubt >= 0) {
            currentStop_ = doubt;
            stripDoubts->SetCurrent(doubt);
        } else if (currentStop_ >= 0) {
            currentStop_ = -1;
            stripDoubts->SetCurrent(-1);
        }
        paintQuestion();
    });
    connect(grdAnswers, &QTableWidget::itemChanged, this, [this] { paintQuestion(); });
    connect(spnStart, &QSpinBox::editingFinished, this,
            [this] { spnEnd->setMinimum(spnStart->value()); });
    connect(btnGenerate, &QPushButton::clicked, this, [this] {
        QList<TAnswerRow> rows = grdAnswers->Rows();
        // AddAnswerRange reports how many rows it added; the grid is rewritten only when it added
        // any.
        if (AddAnswerRange(rows, spnStart->value(), spnEnd->value()) > 0) {
            grdAnswers->SetRows(rows);
        }
    });
    connect(btnClearAnswers, &QPushButton::clicked, this, [this] {
        if (dialogs().Confirm(this, tr("确实清空答题序列？"))) {
            // An empty row list clears the answers only after the operator agrees.
            grdAnswers->SetRows({});
        }
    });
    // Typing in the number moves the boxes to the admission block.
    connect(edtNewNumber, &QLineEdit::textEdited, this, [this] { paintAdmissionBlock(); });
    edtNewNumber->installEventFilter(this);

    // Images.
    connect(actNoRotate, &QAction::triggered, this,
            [this] { reloadImages(chkSyncRotate->isChecked()); });
    connect(actRotateRight90, &QAction::triggered, this, [this] { rotate(-90); });
    connect(actRotate180, &QAction::triggered, this, [this] { rotate(180); });
    connect(actRotateLeft90, &QAction::triggered, this, [this] { rotate(90); });
    connect(actSaveImages, &QAction::triggered, this, [this] {
        // Nothing to save when the sheet is read-only or neither image is turned.
        if (readOnly_ || !imagesTurned()) {
            return;
        }
        if (saveRotatedImages()) {
            // After saving, the files are read back so the views show what is on disk.
            reloadImages(true);
            dialogs().Inform(this, tr("图像保存成功！"));
        }
    });
    connect(btnUndoRotate, &QPushButton::clicked, this, [this] {
        const bool both = chkSyncRotate->isChecked();
        // The undo goes to the shown side, or to both when rotation is synchronised.
        if (both || tabImages->currentIndex() == kFrontTab) {
            viewFront->UndoRotate();
        }
        if (both || tabImages->currentIndex() == kBackTab) {
            viewBack->UndoRotate();
        }
    });
    connect(btnSwap, &QPushButton::clicked, this, &TfrmPaperInfo::swapImages);
    connect(btnFitPage, &QPushButton::clicked, this, [this] { fit(true); });
    connect(btnFitWidth, &QPushButton::clicked, this, [this] { fit(false); });
    connect(btnRedetect, &QPushButton::clicked, this, &TfrmPaperInfo::redetect);
    connect(btnTemplate, &QPushButton::clicked, this, &TfrmPaperInfo::openTemplate);

    // Renumbering the other sheet that holds this number.
    auto* duplicate =
        new TRenumberRequest(dialogs(), options_.queueUpload, options_.connection, this);
    connect(edtDuplicateNewNumber, &QLineEdit::returnPressed, btnDuplicateSubmit,
            &QPushButton::click);
    connect(btnDuplicateSubmit, &QPushButton::clicked, this, [this, duplicate] {
        if (!duplicate->IsWaiting() &&
            duplicate->Submit(this, edtDuplicateNewNumber, paper_, lblDuplicateNumber->text(),
                              duplicateFrontPath_)) {
            // The button and busy state come back in the replied handler, which calls doneBusy
            // once for this showBusy.
            btnDuplicateSubmit->setEnabled(false);
            showBusy(tr("正在提交中...."));
        }
    });
    connect(duplicate, &TRenumberRequest::replied, this,
            [this](const TScanPaper& reply, const QString& number) {
                doneBusy();
                btnDuplicateSubmit->setEnabled(true);
                // Only an UplResult of 1 moves the shown number to the new one; the reply is
                // passed on either way.
                if (reply.UplResult == 1) {
                    lblDuplicateNumber->setText(number);
                    edtDuplicateNewNumber->clear();
                }
                emit renumberFinished(reply);
            });
}

// ---------------------------------------------------------------- filling

void TfrmPaperInfo::Load(const TScanPaper& paper, const TDetectTaskData& task) {
    // Each Load bumps serial_, so a timer or asynchronous reply started for the previous sheet
    // sees a different serial and does nothing.
    ++serial_;
    paper_ = paper;
    // backup_ keeps the record as loaded; finishConfirm takes the upload's Handle and MsgId from
    // it.
    backup_ = paper;
    task_ = task;
    templateText_.clear();
    // Template boxes and doubts are emptied until loadImagesAndTemplate reads the new template, so
    // the first paint draws nothing.
    boxes_ = TTemplateBoxes();
    doubts_ = TDoubtDocument();
    stripDoubts->Clear();
    duplicateFrontPath_.clear();
    tabImages->setTabVisible(kDuplicateTab, false);
    viewDuplicateFront->Clear();
    viewDuplicateBack->Clear();
    lblDuplicateNumber->clear();
    edtDuplicateNewNumber->clear();
    viewFront->Clear();
    viewBack->Clear();
    // A record with UplResult 1 opens read-only.
    readOnly_ = paper.UplResult == 1;
    applyReadOnly();
    // The walk buttons exist only when the caller gave a way to open another paper.
    const bool walks = static_cast<bool>(options_.openPaper);
    btnPrevious->setVisible(walks);
    btnNext->setVisible(walks);
    btnConfirmNext->setVisible(walks);
    fill();
    // The delay lets a new window show first; a window walking on is shown.
    QTimer::singleShot(isVisible() ? 0 : options_.loadDelayMs, this, [this, serial = serial_] {
        if (serial == serial_) {
            loadImagesAndTemplate();
        }
    });
}

void TfrmPaperInfo::applyReadOnly() {
    for (QWidget* widget : std::initializer_list<QWidget*>{
             btnOK, btnConfirmNext, edtNewNumber, btnGenerate, btnClearAnswers, btnRotate,
             btnUndoRotate, btnSwap, chkSyncRotate, btnRedetect, btnDuplicateSubmit}) {
        widget->setEnabled(!readOnly_);
    }
    for (QAction* action :
         {actNoRotate, actRotateRight90, actRotate180, actRotateLeft90, actSaveImages}) {
        action->setEnabled(!readOnly_);
    }
    grdAnswers->SetReadOnly(readOnly_);
    // A read-only sheet is never added to the upload task.
    chkAddUpload->setChecked(!readOnly_);
    chkAddUpload->setEnabled(!readOnly_);
}

void TfrmPaperInfo::fill() {
    edtSearch->clear();
    students_.clear();
    fillStudentList();
    spnStart->setMinimum(1);
    spnEnd->setMinimum(1);
    // The state is green when PaperStates calls it good, red otherwise.
    lblState->setText(DisplayedState(paper_.PaperState));
    lblState->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: bold; color: %1;")
                                .arg(PaperStates::IsGoodState(paper_.PaperState)
                                         ? QStringLiteral("#2e7d32")
                                         : QStringLiteral("#c62828")));
    // An absent student's sheet reads as an admission anomaly with every
    // answer open: the window says what it is and keeps the answers plain.
    const bool absent = paper_.NoneFlag == 1;
    lblAbsent->setVisible(absent);
    grdAnswers->SetAbsent(absent);
    const QString paperName =
        paper_.PaperName.trimmed().isEmpty() ? tr("试卷名称未识别") : paper_.PaperName.trimmed();
    lblPaperName->setText(paperName + QStringLiteral("  ") + FileNameOf(paper_.ImagePathA));
    lblPaperName->setToolTip(lblPaperName->text());
    lblOldNumber->setText(paper_.StudentNumber);
    edtNewNumber->setText(paper_.StudentNumber);
    // Searching the sheet's own number fills the student list and may reveal a duplicate uploaded
    // sheet.
    searchStudents(paper_.StudentNumber);
    fillAnswerGrid();
    // The recogniser's doubts: questions, and admission columns as "Z" + column.
    doubtfulQuestions_.clear();
    doubtfulColumns_.clear();
    // With no doubt items on the record, the state's default items are used. Items split on
    // commas: for "3, 12,Z5", questions "3" and "12" are doubtful and admission column 5.
    const QString doubts = paper_.DoubtItems.isEmpty()
                               ? PaperStates::DoubtItemsOfState(paper_.PaperState)
                               : paper_.DoubtItems;
    for (const QString& item : doubts.split(u',', Qt::SkipEmptyParts)) {
        const QString text = item.trimmed();
        if (text.startsWith(u'Z', Qt::CaseInsensitive)) {
            doubtfulColumns_.append(text.mid(1).toInt());
        } else {
            doubtfulQuestions_.insert(text);
        }
    }
    grdAnswers->SetDoubtful(doubtfulQuestions_);
    stateAsHeld_ = paper_.PaperState;
    // The answers as read are kept so acceptOpenAnswers can tell which open answers the operator
    // has not dealt with.
    answersAsRead_ = CollectAnswers(grdAnswers->Rows());
    currentStop_ = -1;
    // At this point boxes_ and doubts_ may still be empty, so stops lack boxes until the template
    // reply rebuilds them.
    buildDoubtStops();
    // Where the operator starts: the first doubtful item, else the first
    // open answer, else the number.
    if (!stops_.isEmpty()) {
        goToDoubt(0);
        return;
    }
    const QList<TAnswerRow> rows = grdAnswers->Rows();
    // IsOpenAnswer decides which answers count as still open.
    const auto open = std::find_if(rows.cbegin(), rows.cend(),
                                   [](const TAnswerRow& row) { return IsOpenAnswer(row.answer); });
    if (open != rows.cend()) {
        grdAnswers->GoToRow(int(open - rows.cbegin()));
        grdAnswers->setFocus();
    } else {
        edtNewNumber->setFocus();
        edtNewNumber->selectAll();
    }
}

void TfrmPaperInfo::buildDoubtStops() {
    stops_.clear();
    // Fills a stop's side and box from the template only when the doubt document did not measure
    // one: a column takes the admission column box on the front, a question the union of all boxes
    // of the first template entry that has any.
    const auto placeByTemplate = [this](TDoubtTarget& stop) {
        if (!stop.box.isNull()) {
            return;
        }
        if (stop.IsColumn()) {
            if (const std::optional<QRect> box = boxes_.AdmissionColumn(stop.column)) {
                stop.side = 0;
                stop.box = *box;
            }
            return;
        }
        // The number's box and its options': the whole row the student marked.
        for (const TQuestionBoxes& item : boxes_.Question(stop.number)) {
            if (!item.boxes.isEmpty()) {
                stop.side = item.front ? 0 : 1;
                for (const QRect& box : item.boxes) {
                    // Uniting every box of the entry gives one rectangle over the number and all
                    // its options.
                    stop.box = stop.box.united(box);
                }
                return;
            }
        }
    };
    // One stop per doubtful question, in the grid's row order; a number already listed is skipped,
    // and a doubtful number with no grid row gets no stop.
    for (const TAnswerRow& row : grdAnswers->Rows()) {
        const QString number = row.number.trimmed();
        const bool listed =
            std::any_of(stops_.cbegin(), stops_.cend(),
                        [&](const TDoubtTarget& stop) { return stop.number == number; });
        if (!doubtfulQuestions_.contains(number) || listed) {
            continue;
        }
        const TDoubtTarget* measured = doubts_.Target(number);
        TDoubtTarget stop = measured != nullptr ? *measured : TDoubtTarget();
        stop.number = number;
        placeByTemplate(stop);
        stops_.append(stop);
    }
    // Columns come after all questions, sorted and without repeats: doubtful columns 5, 2, 5 give
    // stops for 2 and 5.
    QList<int> columns = doubtfulColumns_;
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    for (const int column : columns) {
        const TDoubtTarget* measured = doubts_.Target(QString(), column);
        TDoubtTarget stop = measured != nullptr ? *measured : TDoubtTarget();
        stop.column = column;
        placeByTemplate(stop);
        stops_.append(stop);
    }
    // A rebuild with fewer stops drops a current index that no longer exists.
    if (currentStop_ >= stops_.size()) {
        currentStop_ = -1;
    }
}

void TfrmPaperInfo::buildDoubtStrip() {
    QStringList readings;
    for (const TDoubtTarget& stop : stops_) {
        if (stop.IsColumn()) {
            const QString number = edtNewNumber->text();
            // Columns are 1-based: for number "20231", column 3 shows the character at index 2; a
            // column beyond the number's length shows nothing.
            readings << (stop.column <= number.size() ? QString(number[stop.column - 1])
                                                      : QString());
        } else {
            const int row = grdAnswers->RowOf(stop.number);
            const QString answer = row >= 0 ? grdAnswers->item(row, 1)->text() : QString();
            // Open answers are shown as blanks in the strip.
            readings << (IsOpenAnswer(answer) ? QString() : answer);
        }
    }
    // The strip crops each target from the currently loaded front or back image.
    stripDoubts->SetTargets(stops_, readings, viewFront->Image(), viewBack->Image());
    stripDoubts->SetCurrent(currentStop_);
}

// Maps a grid row to the index of the question stop with that number, or -1; column stops never
// match.
int TfrmPaperInfo::doubtOfRow(int row) const {
    const QTableWidgetItem* number = grdAnswers->item(row, 0);
    if (number == nullptr) {
        return -1;
    }
    for (int i = 0; i < stops_.size(); ++i) {
        if (!stops_[i].IsColumn() && stops_[i].number == number->text().trimmed()) {
            return i;
        }
    }
    return -1;
}

void TfrmPaperInfo::StepDoubt(bool forward) {
    const int count = int(stops_.size());
    if (count == 0) {
        return;
    }
    if (currentStop_ >= 0) {
        // With a current doubt the step wraps: of 5 stops, forward from 4 goes to 0 and backward
        // from 0 goes to (0 + 4) % 5 = 4.
        goToDoubt((currentStop_ + (forward ? 1 : count - 1)) % count);
        return;
    }
    // On no doubtful item: the first one after (or before) the grid's row,
    // the admission columns counting as after every question.
    const int row = grdAnswers->currentRow();
    const auto after = [&](const TDoubtTarget& stop) {
        return stop.IsColumn() || grdAnswers->RowOf(stop.number) > row;
    };
    // Example: question stops on rows 2, 5 and 9 plus a column, cursor on row 6: forward picks the
    // row-9 stop, backward the row-5 stop. With nothing after, forward wraps to 0; with nothing
    // before, backward starts from the last stop.
    int next = forward ? 0 : count - 1;
    if (forward) {
        const auto found = std::find_if(stops_.cbegin(), stops_.cend(), after);
        next = found != stops_.cend() ? int(found - stops_.cbegin()) : 0;
    } else {
        for (int i = count - 1; i >= 0; --i) {
            if (!stops_[i].IsColumn() && grdAnswers->RowOf(stops_[i].number) < row) {
                next = i;
                break;
            }
        }
    }
    goToDoubt(next);
}

void TfrmPaperInfo::goToDoubt(int index) {
    if (index < 0 || index >= stops_.size()) {
        return;
    }
    currentStop_ = index;
    stripDoubts->SetCurrent(index);
    // A copy, so the stop stays valid while the calls below repaint.
    const TDoubtTarget stop = stops_[index];
    if (stop.IsColumn()) {
        // The column's digit selected: one key puts the right one in.
        if (!edtNewNumber->hasFocus()) {
            edtNewNumber->setFocus();
        }
        // For column 3 of "20231" the third character is selected, so one key replaces it; a
        // column past the end puts the cursor at the end instead.
        const int at = stop.column - 1;
        if (at < edtNewNumber->text().size()) {
            edtNewNumber->setSelection(at, 1);
        } else {
            edtNewNumber->end(false);
        }
        paintAdmissionBlock();
        return;
    }
    const int row = grdAnswers->RowOf(stop.number);
    // A question stop whose number has no grid row does not move anything.
    if (row < 0) {
        return;
    }
    // A pending cell edit is committed before the row changes so typed letters are not lost.
    grdAnswers->CommitEdit();
    // GoToRow repaints through the grid's currentCellChanged handler; staying on the same row does
    // not emit it, so the paint is done here.
    if (row != grdAnswers->currentRow()) {
        grdAnswers->GoToRow(row);
    } else {
        paintQuestion();
    }
    grdAnswers->setFocus();
}

void TfrmPaperInfo::fillAnswerGrid() {
    grdAnswers->SetRows(SplitAnswers(paper_.PaperAnswer));
}

void TfrmPaperInfo::fillStudentList() {
    // The table is rebuilt from students_ each time, with new items for every cell.
    grdStudents->setRowCount(int(students_.size()));
    for (int row = 0; row < students_.size(); ++row) {
        const TStudentRow& student = students_[row];
        const QStringList cells = {student.number, student.name, student.className,
                                   student.uploaded ? tr("是") : tr("否")};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column == 3 && student.uploaded) {
                item->setForeground(QColor(0xc6, 0x28, 0x28));
            }
            grdStudents->setItem(row, column, item);
        }
    }
    grdStudents->resizeColumnsToContents();
}

void TfrmPaperInfo::loadImagesAndTemplate() {
    // Images load on the window's thread; only a view that read its file is fitted to width.
    for (TImageView* view : {viewFront, viewBack}) {
        const QString path = view == viewFront ? paper_.ImagePathA : paper_.ImagePathB;
        if (view->LoadFile(path)) {
            view->FitWidth();
        }
    }
    showBusy(tr("正在读取模板...."));
    const TPipelineContext context = options_.context;
    const QString code = paper_.PaperQcode;
    RunAsync(
        this,
        [context, code] {
            // The template is looked up by the paper's code in the local templates; text stays
            // empty when none is returned, and paintQuestion then draws nothing.
            QString text;
            context.localTemplates->TemplateJson(code, *context.labelModels, text);
            return text;
        },
        [this, serial = serial_](const QString& text) {
            // doneBusy runs before the serial check, so the busy count stays balanced even when
            // the reply is for an older sheet.
            doneBusy();
            if (serial != serial_) {
                return;
            }
            templateText_ = text;
            // Template boxes, measured doubts and option letters are all rebuilt from the same
            // text, then the stops and strip so stops get their boxes.
            boxes_ = TTemplateBoxes(text);
            doubts_ = TDoubtDocument(paper_.DoubtJson, text);
            grdAnswers->SetOptionLetters(OptionLettersByQuestion(text));
            buildDoubtStops();
            buildDoubtStrip();
            // Repaints for what the window is on: the admission block when the current stop is a
            // column, otherwise the current question.
            if (currentStop_ >= 0 && stops_[currentStop_].IsColumn()) {
                paintAdmissionBlock();
            } else {
                paintQuestion();
            }
            emit paperReady();
        });
}

void TfrmPaperInfo::showBusy(const QString& text) {
    // Calls nest: the bar stays until every showBusy has its doneBusy, e.g. a search and a
    // template read overlapping keep it up until both end.
    ++pending_;
    lblBusy->setText(text);
    barBusy->show();
    setCursor(Qt::BusyCursor);
}

void TfrmPaperInfo::doneBusy() {
    if (--pending_ > 0) {
        return;
    }
    // Resets a count that went below zero back to 0.
    pending_ = 0;
    lblBusy->clear();
    barBusy->hide();
    unsetCursor();
}

// ---------------------------------------------------------------- students

void TfrmPaperInfo::searchStudents(const QString& key, std::function<void()> then) {
    TWebServiceClass* client = service();
    // An ignored key or no web service finishes at once; then still runs, which Confirm relies on
    // to reach finishConfirm.
    if (ClassifySearchKey(key) == TSearchKey::Ignored || client == nullptr) {
        if (then) {
            then();
        }
        emit searchFinished();
        return;
    }
    showBusy(tr("正在查找学生...."));
    // The worker gets a copy of the record, not the live member.
    const TScanPaper paper = paper_;
    RunAsync(
        this, [client, paper, key] { return SearchStudents(*client, paper, key); },
        [this, serial = serial_,
         then = std::move(then)](const std::optional<QList<TStudentRow>>& found) {
            doneBusy();
            // A reply for an older sheet neither merges nor runs then.
            if (serial != serial_) {
                return;
            }
            // An unreachable platform leaves the list as it was.
            if (found) {
                mergeStudents(*found);
            }
            if (then) {
                then();
            }
            emit searchFinished();
        });
}

void TfrmPaperInfo::mergeStudents(const QList<TStudentRow>& found) {
    MergeStudentRows(students_, found);
    fillStudentList();
    for (const TStudentRow& row : found) {
        // The duplicate tab shows only the first other uploaded sheet found; once visible, later
        // matches are skipped.
        if (!tabImages->isTabVisible(kDuplicateTab) && IsOtherUploadedSheet(paper_, row)) {
            showDuplicate(row);
        }
    }
}

void TfrmPaperInfo::showDuplicate(const TStudentRow& row) {
    tabImages->setTabVisible(kDuplicateTab, true);
    lblDuplicateNumber->setText(row.number);
    duplicateFrontPath_ = row.frontPath;
    // One busy count per download; each ShowUploadedImage calls shown once, which ends one of
    // them.
    showBusy(tr("正在下载重号图像...."));
    showBusy(tr("正在下载重号图像...."));
    const auto shown = [this](bool) { doneBusy(); };
    ShowUploadedImage(this, viewDuplicateFront, row.frontPath, downloads_.path(), shown);
    ShowUploadedImage(this, viewDuplicateBack, row.backPath, downloads_.path(), shown);
}

const TStudentRow* TfrmPaperInfo::focusedStudent() const {
    const int row = grdStudents->currentRow();
    // Null when no row is current or the row lies past the list.
    return row >= 0 && row < students_.size() ? &students_[row] : nullptr;
}

void TfrmPaperInfo::takeFocusedStudent() {
    const TStudentRow* focused = focusedStudent();
    if (readOnly_ || focused == nullptr) {
        return;
    }
    edtNewNumber->setText(focused->number);
    edtNewNumber->setFocus();
}

void TfrmPaperInfo::focusFoundStudent(const QString& key) {
    // The student the key names goes under the cursor, so Enter takes it.
    const QString wanted = key.trimmed();
    // The first row whose number or name equals the key gets the cursor and selection.
    for (int row = 0; row < students_.size(); ++row) {
        if (students_[row].number == wanted || students_[row].name == wanted) {
            grdStudents->setFocus();
            grdStudents->setCurrentCell(row, 0);
            grdStudents->selectRow(row);
            return;
        }
    }
}

int TfrmPaperInfo::studentRowOf(const QString& number) const {
    for (int row = 0; row < students_.size(); ++row) {
        if (students_[row].number == number) {
            return row;
        }
    }
    return -1;
}

void TfrmPaperInfo::showUploadedImages(bool renumber) {
    const TStudentRow* focused = focusedStudent();
    if (focused == nullptr || !focused->uploaded) {
        dialogs().Warn(this, tr("请选择已上传的学生"));
        return;
    }
    const TStudentRow student = *focused;
    // The viewer runs modally; its record tells whether a renumbering went through.
    TfrmShowImage viewer(dialogs(), options_.queueUpload, options_.connection, this);
    viewer.setWindowState(Qt::WindowMaximized);
    if (renumber) {
        viewer.ModifyUploadedNumber(paper_, student);
    } else {
        viewer.ShowUploadedImages(student);
    }
    viewer.exec();
    // After a successful renumber the list row shows the replacement number.
    if (renumber && viewer.Record().UplResult == 1) {
        const int row = studentRowOf(student.number);
        if (row >= 0) {
            students_[row].number = viewer.Record().replaceNumber;
            fillStudentList();
        }
    }
}

// ---------------------------------------------------------------- template boxes

TImageView* TfrmPaperInfo::sideView(int side) const {
    // Side 0 is the front; any other value the back.
    return side == 0 ? viewFront : viewBack;
}

void TfrmPaperInfo::paintDoubts() {
    // Where the doubt document measured them, else where the template puts them.
    const QColor amber(0xff, 0x8f, 0x00);
    for (const TDoubtTarget& stop : stops_) {
        if (!stop.box.isNull()) {
            // Doubt boxes are drawn thicker and amber; those without a box are skipped.
            sideView(stop.side)->AddBox(stop.box, amber, 3);
        }
    }
}

void TfrmPaperInfo::paintQuestion() {
    viewFront->ClearBoxes();
    viewBack->ClearBoxes();
    // Without template text no boxes are drawn at all, not even the doubts.
    if (templateText_.isEmpty()) {
        return;
    }
    paintDoubts();
    const QString number = grdAnswers->CurrentNumber();
    if (number.isEmpty()) {
        return;
    }
    const auto show = [this](int side, const QRect& box) {
        // The tab follows the question, but the duplicate tab stays.
        if (tabImages->currentIndex() != kDuplicateTab) {
            tabImages->setCurrentIndex(side == 0 ? kFrontTab : kBackTab);
        }
        sideView(side)->EnsureVisible(box);
    };
    // The recogniser's own boxes lie on the marks of a tilted or shifted
    // sheet, where the template's may be a row away.
    QList<TSideBox> measured = doubts_.ItemBoxes(number);
    const TDoubtTarget* doubt = doubts_.Target(number);
    // With no item boxes, the doubt target's own box is used as the measured one.
    if (measured.isEmpty() && doubt != nullptr && !doubt->box.isNull()) {
        measured.append({doubt->side, doubt->box});
    }
    if (!measured.isEmpty()) {
        for (const TSideBox& item : measured) {
            sideView(item.side)->AddBox(item.box);
        }
        if (doubt != nullptr) {
            for (const TDoubtOption& option : doubt->options) {
                sideView(doubt->side)->AddBox(option.box);
            }
        }
        // The view scrolls to the first measured box; template boxes are then not drawn.
        show(measured.first().side, measured.first().box);
        return;
    }
    bool shown = false;
    // Falls back to the template: every box of the question is drawn, and the view scrolls to the
    // first non-empty entry.
    for (const TQuestionBoxes& item : boxes_.Question(number)) {
        TImageView* view = item.front ? viewFront : viewBack;
        for (const QRect& box : item.boxes) {
            view->AddBox(box);
        }
        if (!shown && !item.boxes.isEmpty()) {
            show(item.front ? 0 : 1, item.boxes.first());
            shown = true;
        }
    }
}

void TfrmPaperInfo::paintAdmissionBlock() {
    viewFront->ClearBoxes();
    viewBack->ClearBoxes();
    paintDoubts();
    const std::optional<QRect> block = boxes_.AdmissionBlock();
    if (block) {
        // The template's admission block is always drawn on the front image.
        viewFront->AddBox(*block);
    }
    // A doubtful column the window is on: its digits, where they were measured.
    const TDoubtTarget* column =
        currentStop_ >= 0 && stops_[currentStop_].IsColumn() ? &stops_[currentStop_] : nullptr;
    if (column != nullptr && !column->box.isNull()) {
        for (const TDoubtOption& option : column->options) {
            // Only the options the recogniser read are drawn for the column.
            if (option.read) {
                sideView(column->side)->AddBox(option.box);
            }
        }
        if (tabImages->currentIndex() != kDuplicateTab) {
            tabImages->setCurrentIndex(column->side == 0 ? kFrontTab : kBackTab);
        }
        sideView(column->side)->EnsureVisible(column->box);
    } else if (block) {
        if (tabImages->currentIndex() != kDuplicateTab) {
            tabImages->setCurrentIndex(kFrontTab);
        }
        viewFront->EnsureVisible(*block);
    }
}

bool TfrmPaperInfo::eventFilter(QObject* watched, QEvent* event) {
    // Focusing the number field moves the boxes to the admission area.
    if (watched == edtNewNumber && event->type() == QEvent::FocusIn) {
        paintAdmissionBlock();
    }
    if (watched == grdStudents && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A plain Enter in the student list takes the focused number and is consumed so it goes no
        // further.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            takeFocusedStudent();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- images

void TfrmPaperInfo::rotate(int degrees) {
    if (readOnly_) {
        return;
    }
    const bool both = chkSyncRotate->isChecked();
    // A side turns only when it has an image and is shown, or when rotation is synchronised.
    if ((both || tabImages->currentIndex() == kFrontTab) && !viewFront->IsEmpty()) {
        viewFront->Rotate(degrees);
    }
    if ((both || tabImages->currentIndex() == kBackTab) && !viewBack->IsEmpty()) {
        viewBack->Rotate(degrees);
    }
}

// Reading the files again discards unsaved turns; paintQuestion then redraws boxes over the fresh
// images.
void TfrmPaperInfo::reloadImages(bool both) {
    if (both || tabImages->currentIndex() == kFrontTab) {
        if (viewFront->LoadFile(paper_.ImagePathA)) {
            viewFront->FitWidth();
        }
    }
    if (both || tabImages->currentIndex() == kBackTab) {
        if (viewBack->LoadFile(paper_.ImagePathB)) {
            viewBack->FitWidth();
        }
    }
    paintQuestion();
}

bool TfrmPaperInfo::imagesTurned() const {
    // A total that is a whole number of turns counts as unturned: 360 gives 0, while -90 gives -90
    // and counts as turned.
    return viewFront->TotalAngle() % 360 != 0 || viewBack->TotalAngle() % 360 != 0;
}

bool TfrmPaperInfo::saveRotatedImages() {
    bool saved = true;
    // Each turned view is saved even when the other fails; one failure makes the result false.
    for (TImageView* view : {viewFront, viewBack}) {
        if (view->TotalAngle() % 360 == 0) {
            continue;
        }
        QString error;
        if (!view->Save(&error)) {
            WriteLog(QStringLiteral("TfrmPaperInfo.SaveRotatedImages"), error, LogError);
            dialogs().Error(this, error);
            saved = false;
        }
    }
    return saved;
}

void TfrmPaperInfo::swapImages() {
    if (readOnly_ || !dialogs().Confirm(this, tr("确定要将这张题卡正反面互换吗？"))) {
        return;
    }
    // Both image files must exist; otherwise the swap stops without a message.
    if (!QFileInfo::exists(paper_.ImagePathA) || !QFileInfo::exists(paper_.ImagePathB)) {
        return;
    }
    QString error;
    if (!ExchangeFiles(paper_.ImagePathA, paper_.ImagePathB, &error)) {
        dialogs().Error(this, tr("正反面互换时发生错误:") + error);
        return;
    }
    // The files were swapped on disk, so both views are read again and the front tab shown.
    reloadImages(true);
    tabImages->setCurrentIndex(kFrontTab);
    dialogs().Inform(this, tr("正反面互换成功！"));
}

void TfrmPaperInfo::fit(bool page) {
    // Fitting also covers the duplicate sheet's views.
    for (TImageView* view : {viewFront, viewBack, viewDuplicateFront, viewDuplicateBack}) {
        if (!view->IsEmpty()) {
            page ? view->FitPage() : view->FitWidth();
        }
    }
}

// ---------------------------------------------------------------- re-recognition

void TfrmPaperInfo::redetect() {
    // The disabled button marks a recognition in progress, which also blocks the direct call from
    // openTemplate.
    if (readOnly_ || !btnRedetect->isEnabled()) {
        return;
    }
    // Recognition reads the image files, so turned images must be saved first; refusing or a
    // failed save cancels it.
    if (imagesTurned()) {
        if (!dialogs().Confirm(this, tr("图像与原图不一致，是否保存图像？")) ||
            !saveRotatedImages()) {
            return;
        }
    }
    btnRedetect->setEnabled(false);
    showBusy(tr("正在重新识别...."));
    TDetectTaskData task = task_;
    // The task asks the detector to renew the template before recognising.
    task.RenewTemplateJson = true;
    const TPipelineContext context = options_.context;
    const auto create = options_.createDetector;
    RunAsync(
        this,
        [task, context, create] {
            TScanPaper result;
            // A factory from the options supplies the detector when given; otherwise a default
            // detector is made and its connection released afterwards.
            if (create) {
                create()->BeginDetectPaper(task, result);
            } else {
                TDetectObjJSON detector(context);
                detector.BeginDetectPaper(task, result);
                detector.ReleaseConnection();
            }
            QString text;
            // The template is read again for the code the new recognition found, which may differ
            // from the old one.
            context.localTemplates->TemplateJson(result.PaperQcode, *context.labelModels, text);
            return std::make_pair(result, text);
        },
        [this, serial = serial_](const std::pair<TScanPaper, QString>& answer) {
            doneBusy();
            // The button comes back before the serial check, so it is re-enabled even when the
            // sheet changed meanwhile.
            btnRedetect->setEnabled(!readOnly_);
            if (serial != serial_) {
                return;
            }
            // The detection fills a fresh record; the window's own fields stay.
            TScanPaper result = answer.first;
            // Identity, exam and upload fields are copied from the window's record onto the fresh
            // result so it still refers to the same row.
            result.GUID = paper_.GUID;
            result.Handle = paper_.Handle;
            result.MsgId = paper_.MsgId;
            result.ExamType = paper_.ExamType;
            result.ExamId = paper_.ExamId;
            result.UplResult = paper_.UplResult;
            paper_ = result;
            templateText_ = answer.second;
            boxes_ = TTemplateBoxes(templateText_);
            doubts_ = TDoubtDocument(paper_.DoubtJson, templateText_);
            grdAnswers->SetOptionLetters(OptionLettersByQuestion(templateText_));
            // fill resets the list, answers, doubts and focus from the new record; the images are
            // read again and the strip rebuilt with them.
            fill();
            reloadImages(true);
            buildDoubtStrip();
            emit redetectFinished();
        });
}

void TfrmPaperInfo::openTemplate() {
    if (!options_.adjustTemplate) {
        return;
    }
    // The adjust window gives no result, so the sheet is always recognised again after it returns.
    options_.adjustTemplate(this, task_);
    redetect();
}

// ---------------------------------------------------------------- confirmation

void TfrmPaperInfo::Confirm(bool andNext) {
    if (readOnly_ || confirming_) {
        return;
    }
    // Letters typed into a cell count without their Enter.
    grdAnswers->CommitEdit();
    const QString number = edtNewNumber->text().trimmed();
    // Number and answers are written into paper_ before any check, so a cancelled confirm still
    // leaves them there for ShowPaperInfo.
    paper_.StudentNumber = number;
    paper_.PaperAnswer = CollectAnswers(grdAnswers->Rows());
    if (imagesTurned() && !saveRotatedImages()) {
        return;
    }
    const QString invalid = InvalidNumberMessage(number);
    if (!invalid.isEmpty()) {
        dialogs().Error(this, invalid);
        edtNewNumber->setFocus();
        return;
    }
    // confirming_ blocks a second Confirm and any walk until the search answers and finishConfirm
    // clears it.
    confirming_ = true;
    btnOK->setEnabled(false);
    btnConfirmNext->setEnabled(false);
    // The number is searched on the platform first so finishConfirm can match it against a current
    // roster.
    searchStudents(number, [this, number, andNext] { finishConfirm(number, andNext); });
}

void TfrmPaperInfo::finishConfirm(const QString& number, bool andNext) {
    confirming_ = false;
    btnOK->setEnabled(true);
    btnConfirmNext->setEnabled(true);
    const int row = studentRowOf(number);
    // For an unknown number the row stays default, so it counts as not uploaded and brings no
    // overwrite question.
    TStudentRow student;
    if (row < 0) {
        // The automatic path uploads a number the roster does not hold and
        // lets the platform decide; so does this one, once the operator has
        // seen that it is unknown (a mistyped number is the usual cause, so
        // Enter goes back to it).
        const int chosen = dialogs().Choose(
            this,
            number + tr(" 准考证号不存在！") + u'\n' +
                tr("该准考证号不在考生名单中，仍按此准考证号保存？是否接受由平台决定。"),
            {tr("返回修改"), tr("仍然保存")}, 0, 0);
        if (chosen != 1) {
            edtNewNumber->setFocus();
            return;
        }
    } else {
        grdStudents->selectRow(row);
        grdStudents->setCurrentCell(row, 0);
        student = students_[row];
        paper_.StudentName = student.name;
        paper_.ClassName = student.className;
    }
    // Refusing open answers leaves the sheet unconfirmed, with the cursor on the first open
    // question.
    if (!acceptOpenAnswers()) {
        return;
    }
    MarkConfirmed(paper_);
    if (chkAddUpload->isChecked()) {
        // A number already uploaded needs the operator's consent to overwrite and is sent as an
        // update.
        if (student.uploaded) {
            if (!dialogs().Confirm(
                    this, tr("新准考证号【%1】已存在上传，确定强制覆盖更新吗？").arg(number))) {
                edtNewNumber->setFocus();
                return;
            }
            paper_.IsUpdate = 1;
        }
        paper_.PaperState = QString::fromUtf8(PaperStates::kWaitingUpload);
        TScanPaper upload = paper_;
        // The upload carries the Handle and MsgId the record had when loaded.
        upload.Handle = backup_.Handle;
        upload.MsgId = backup_.MsgId;
        if (options_.queueUpload) {
            options_.queueUpload(upload, false);
        }
    }
    // The reviewed record is written through the caller's connection when one is given, whether or
    // not it was queued.
    if (options_.connection) {
        WriteReviewedPaper(options_.connection(), paper_);
    }
    confirmedAny_ = true;
    lblState->setText(DisplayedState(paper_.PaperState));
    // With andNext, a successful walk keeps the window open on the next sheet; otherwise it closes
    // as accepted.
    if (!andNext || !Walk(true)) {
        accept();
    }
}

bool TfrmPaperInfo::acceptOpenAnswers() {
    // OpenAnswersToAsk compares the state and answers as read with the answers now held to decide
    // which open ones to ask about.
    const QStringList open = OpenAnswersToAsk(stateAsHeld_, answersAsRead_, paper_.PaperAnswer);
    if (open.isEmpty()) {
        return true;
    }
    constexpr int kListed = 20;
    // At most 20 numbers are listed: with 25 open answers the first 20 are joined and the text
    // ends with the total of 25.
    QString list = open.mid(0, kListed).join(tr("、"));
    if (open.size() > kListed) {
        list = tr("%1 等 %2 题").arg(list).arg(open.size());
    }
    // Enter saves and goes on (the operator has looked at the sheet); Escape
    // goes back to the first open answer.
    const int chosen = dialogs().Choose(
        this,
        tr("客观题答案中存在不确定答案，是否继续保存？") + u'\n' + tr("未确定的题：%1").arg(list),
        {tr("继续保存"), tr("返回修改")}, 0, 1);
    if (chosen == 0) {
        return true;
    }
    // Returns to the first open answer listed.
    grdAnswers->GoToRow(grdAnswers->RowOf(open.first()));
    grdAnswers->setFocus();
    return false;
}

bool TfrmPaperInfo::Walk(bool forward) {
    // Walking needs a way to open papers and a connection, and waits while a confirmation is in
    // progress.
    if (!options_.openPaper || !options_.connection || confirming_) {
        return false;
    }
    // NeighbourInReview looks for the next or previous sheet still in review in the same batch.
    const std::optional<QString> id =
        NeighbourInReview(options_.connection(), paper_.BatchID, paper_.ID, forward);
    if (!id) {
        // With no neighbour the busy label tells the operator and the window stays on this sheet.
        lblBusy->setText(forward ? tr("本批次后面没有待处理的试卷")
                                 : tr("本批次前面没有待处理的试卷"));
        return false;
    }
    const std::optional<TPaperToReview> next = options_.openPaper(*id);
    if (!next) {
        return false;
    }
    // Turned images of the sheet left behind are kept only when asked.
    if (imagesTurned() && !readOnly_ &&
        dialogs().Confirm(this, tr("图像与原图不一致，是否保存图像？"))) {
        saveRotatedImages();
    }
    // Load resets everything for the new sheet, so the current one is left unsaved.
    Load(next->paper, next->task);
    return true;
}

void TfrmPaperInfo::keyPressEvent(QKeyEvent* event) {
    // Enter belongs to the fields and the grid, never to a default button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        return;
    }
    QDialog::keyPressEvent(event);
}

TOperatorDialogs& TfrmPaperInfo::dialogs() const {
    // Without dialogs in the options the standard message boxes are used.
    return options_.dialogs ? *options_.dialogs : MessageBoxes();
}

TWebServiceClass* TfrmPaperInfo::service() const {
    // Without a service in the options the global web service is used.
    return options_.service ? options_.service : ZELK_WebService;
}

bool ShowPaperInfo(QWidget* parent, TScanPaper& paper, const TDetectTaskData& task,
                   TPaperInfoOptions options) {
    TfrmPaperInfo window(std::move(options), parent);
    // Load before exec, so the delayed image read is timed from a hidden window.
    window.Load(paper, task);
    window.setWindowState(Qt::WindowMaximized);
    const int result = window.exec();
    // The record is handed back whatever the result, including a walked-to sheet and edits left
    // after a cancel.
    paper = window.Paper();
    // True when the last sheet was accepted or any sheet was confirmed on the way, even if the
    // window was then cancelled.
    return result == QDialog::Accepted || window.ConfirmedAny();
}

}  // namespace tallisk::ui
