/*
 * Builds the four main-window pages: each constructor creates its controls, stores them in public
 * members for the main window to wire, and lays them out. Three local helpers keep alike controls
 * alike: captionFor pairs a field with a label and an accessible name from DesignedText, newGrid
 * makes read-only grids that select one whole row, and newCounter makes five-digit LED counters.
 * Each counter keeps its number as text in a "countText" property that ShowCounter writes and
 * CounterValue reads, so the value read back is the one shown. Every member is set by its
 * constructor, including the hidden ones.
 */
#include "main/pages.h"

#include "common/standing_bar.h"
#include "common/ui_language.h"
#include "main/paper_grid.h"
#include "main/sheet_strip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace tallisk::ui {

namespace {

// A field with its caption: the label names the field for screen readers,
// by the designed text in any language.
QLabel* captionFor(const QString& caption, QWidget* field) {
    auto* label = new QLabel(caption);
    // The buddy links the label to the field, so the label's shortcut, when it has one, moves
    // focus there.
    label->setBuddy(field);
    field->setAccessibleName(DesignedText(caption));
    return label;
}

TGridView* newGrid(const QString& name) {
    auto* grid = new TGridView;
    grid->setAccessibleName(DesignedText(name));
    // Whole rows, one at a time, and never edited in place: the grids show records, they do not
    // change them.
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->setDefaultSectionSize(24);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setHighlightSections(false);
    return grid;
}

QLCDNumber* newCounter(const QString& name, const QString& hint) {
    // Five digits, so counts up to 99999 fit on the face.
    auto* counter = new QLCDNumber(5);
    counter->setSegmentStyle(QLCDNumber::Flat);
    counter->setMinimumSize(96, 40);
    counter->setAccessibleName(DesignedText(name));
    counter->setToolTip(hint);
    counter->setStyleSheet(QStringLiteral("QLCDNumber { background:#102030; color:#40e070; }"));
    // Goes through ResetCounter, so the "countText" property and the face both start at the same
    // 0.
    ResetCounter(counter);
    return counter;
}

}  // namespace

int CounterValue(const QLCDNumber* counter) {
    // Reads the number kept as text rather than the LCD's own value, which is a double; a counter
    // never shown gives an empty string, which toInt turns into 0. Example: after ShowCounter(c,
    // 42), "42" reads back as 42.
    return counter->property("countText").toString().toInt();
}

void ShowCounter(QLCDNumber* counter, int value) {
    // Three places kept in step: the property CounterValue reads, the segments on the face, and
    // the description a screen reader speaks, since it cannot read the segments.
    counter->setProperty("countText", QString::number(value));
    counter->display(QString::number(value));
    counter->setAccessibleDescription(QString::number(value));
}

// Zero as the other counts show theirs: "000" beside "5" read as two
// different kinds of number.
void ResetCounter(QLCDNumber* counter) {
    ShowCounter(counter, 0);
}

TScannerPage::TScannerPage(QWidget* parent) : QWidget(parent) {
    lblDevice = new QLabel;
    // A fixed literal rather than tr(), so the name stays the same whatever the interface
    // language.
    lblDevice->setAccessibleName(QStringLiteral("扫描仪信息"));
    btnSelectScanner = new QPushButton(tr("连接扫描仪..."));
    btnScannerSetup = new QPushButton(tr("设置扫描属性..."));
    btnReconnect = new QPushButton(tr("重新连接扫描仪..."));
    chkCorrectSetting = new QCheckBox(tr("自动修正扫描仪设置"));
    auto* correction = new QLabel(tr("修正内容包括：图像格式jpg, 双面扫描, 分辨率200dpi"));
    correction->setStyleSheet(QStringLiteral("color:#4a5a6e;"));

    auto* box = new QGroupBox(tr("扫描仪"));
    auto* buttons = new QVBoxLayout(box);
    buttons->addWidget(lblDevice);
    buttons->addSpacing(8);
    // Equal minimum widths and left alignment make the three buttons line up as one column.
    for (QPushButton* button : {btnSelectScanner, btnScannerSetup, btnReconnect}) {
        button->setMinimumWidth(200);
        buttons->addWidget(button, 0, Qt::AlignLeft);
    }
    buttons->addSpacing(8);
    buttons->addWidget(chkCorrectSetting);
    buttons->addWidget(correction);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addStretch();
}

TSettingsPage::TSettingsPage(QWidget* parent) : QWidget(parent) {
    // One detection thread reads every sheet, whatever is configured: the
    // box shows that one and says so.
    spnDetectCount = new QSpinBox;
    spnDetectCount->setRange(1, 1);
    spnDetectCount->setValue(1);
    spnDetectCount->setEnabled(false);
    spnDetectCount->setToolTip(tr("试卷由一个识别任务依次识别"));
    spnUploadCount = new QSpinBox;
    // 0 to 5 upload tasks; 0 means this machine uploads nothing, as the tooltip says.
    spnUploadCount->setRange(0, 5);
    spnUploadCount->setToolTip(tr("0：本机不上传"));
    cbxSkin = new QComboBox;
    cbxSkin->addItems({tr("默认"), tr("随操作系统")});
    cbxLanguage = new QComboBox;
    // Each language named in itself, so an operator finds their own.
    cbxLanguage->addItem(tr("随操作系统"), QString());
    cbxLanguage->addItem(QStringLiteral("简体中文"), QString::fromUtf8(kLanguageChinese));
    cbxLanguage->addItem(QStringLiteral("English"), QString::fromUtf8(kLanguageEnglish));
    btnViewLog = new QPushButton(tr("查看日志"));
    btnStudents = new QPushButton(tr("学生信息"));

    auto* threads = new QGroupBox(tr("系统参数"));
    auto* form = new QFormLayout(threads);
    // Fields keep their size hints and the minimum widths set here instead of stretching across
    // the group.
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    spnDetectCount->setMinimumWidth(80);
    spnUploadCount->setMinimumWidth(80);
    cbxSkin->setMinimumWidth(160);
    form->addRow(captionFor(tr("识别任务数（固定为1）："), spnDetectCount), spnDetectCount);
    form->addRow(captionFor(tr("最大上传任务数（0~5）："), spnUploadCount), spnUploadCount);
    form->addRow(captionFor(tr("界面皮肤"), cbxSkin), cbxSkin);
    cbxLanguage->setMinimumWidth(160);
    form->addRow(captionFor(tr("界面语言"), cbxLanguage), cbxLanguage);
    auto* tools = new QHBoxLayout;
    tools->addWidget(btnViewLog);
    tools->addWidget(btnStudents);
    tools->addStretch();
    // A layout given alone spans both form columns, so the tool buttons sit under the fields.
    form->addRow(tools);

    sldThreshold = new QSlider(Qt::Horizontal);
    // Ten positions, 0 to 9, one tick each; a page step of 1 makes Page Up and Page Down move one
    // tick like the arrow keys.
    sldThreshold->setRange(0, 9);
    sldThreshold->setTickPosition(QSlider::TicksBelow);
    sldThreshold->setTickInterval(1);
    sldThreshold->setPageStep(1);
    sldThreshold->setFixedWidth(330);
    lblThreshold = new QLabel;
    chkNoIntercept = new QCheckBox(tr("不拦截"));
    chkDoubtCheck = new QCheckBox(tr("可疑填涂的试卷需人工确定"));
    chkDoubtCheck->setToolTip(
        tr("填涂深浅介于清晰填涂与空白之间（如擦除未净、轻涂）的试卷不自动上传，"
           "留待人工确定"));
    chkCorrectImage = new QCheckBox(tr("矫正图像"));
    // Created and laid out but hidden; showing it again needs no layout change.
    chkCorrectImage->hide();
    // The numbers under the ticks: as wide as the slider, half a handle in.
    auto* numberRow = new QWidget;
    numberRow->setFixedWidth(330);
    auto* numbers = new QHBoxLayout(numberRow);
    numbers->setContentsMargins(0, 0, 0, 0);
    numbers->setSpacing(0);
    // Ten labels, 0 to 9, each centred in its share of the 330-pixel row, one under each tick of
    // the slider.
    for (int i = 0; i <= 9; ++i) {
        auto* number = new QLabel(QString::number(i));
        number->setAlignment(Qt::AlignCenter);
        numbers->addWidget(number);
    }
    auto* intercept = new QGroupBox(tr("扫描拦截参数"));
    auto* interceptLayout = new QGridLayout(intercept);
    // Row 0 holds caption, slider and the value label; the numbers, the no-intercept box and the
    // doubt box sit under the slider in column 1.
    interceptLayout->addWidget(captionFor(tr("试卷匹配度阈值（默认4）："), sldThreshold), 0, 0);
    interceptLayout->addWidget(sldThreshold, 0, 1);
    interceptLayout->addWidget(lblThreshold, 0, 2);
    interceptLayout->addWidget(numberRow, 1, 1);
    interceptLayout->addWidget(chkNoIntercept, 2, 1);
    interceptLayout->addWidget(chkDoubtCheck, 3, 1);
    // The empty column 3 takes all spare width, so the slider and its number row keep their fixed
    // 330 pixels at the left.
    interceptLayout->setColumnStretch(3, 1);

    lblSaved = new QLabel;
    lblSaved->setAccessibleName(QStringLiteral("保存状态"));
    lblSaved->setStyleSheet(QStringLiteral("color:#2e7d32;"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(threads);
    layout->addWidget(intercept);
    layout->addWidget(chkCorrectImage);
    layout->addWidget(lblSaved);
    layout->addStretch();
}

TRecordsPage::TRecordsPage(QWidget* parent) : QWidget(parent) {
    grdBatches = newGrid(tr("扫描批次"));
    lblBatchFooter = new QLabel;
    grdPapers = newGrid(tr("批次试卷"));
    lblPaperFooter = new QLabel;
    barStanding = new TStandingBar;
    lblPaperState = new QLabel;
    lblPaperState->setAccessibleName(QStringLiteral("试卷状态"));
    btnPaperDetail = new QPushButton(tr("试卷详情"));
    btnPaperDetail->setToolTip(tr("打开选中的试卷（列表中回车或双击）"));
    btnRevoke = new QPushButton(tr("撤消当前批次"));
    btnRetry = new QPushButton(tr("一键重试"));
    btnSwap = new QPushButton(tr("【批量】正反图像互换"));
    btnRotate = new QToolButton;
    btnRotate->setText(tr("【批量】图像旋转"));
    btnRotate->setAccessibleName(QStringLiteral("【批量】图像旋转"));
    // A press opens the menu of the three rotations at once.
    btnRotate->setPopupMode(QToolButton::InstantPopup);
    btnRotate->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnRotate->setMinimumWidth(btnRotate->sizeHint().width() + 16);  // room for the arrow
    auto* rotations = new QMenu(btnRotate);
    actRotateRight90 = rotations->addAction(tr("向右90度"));
    actRotate180 = rotations->addAction(tr("向右180度"));
    actRotateLeft90 = rotations->addAction(tr("向左90度"));
    btnRotate->setMenu(rotations);
    chkFront = new QCheckBox(tr("正面"));
    chkBack = new QCheckBox(tr("反面"));
    btnCleanHistory = new QPushButton(tr("清理扫描数据"));
    btnStopOperation = new QPushButton(tr("停止批量操作"));
    btnStopOperation->setEnabled(false);
    chkAutoUpload = new QCheckBox(tr("识别后自动上传"));
    cbxDetectType = new QComboBox;
    cbxDetectType->addItems({tr("识别模式 2"), tr("识别模式 3")});
    // Index 1 (mode 3) is preselected here, while the scan page's hidden box is left at index 0
    // (mode 2), the first item that addItems selects.
    cbxDetectType->setCurrentIndex(1);
    cbxDetectType->hide();

    auto* top = new QWidget;
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(grdBatches);
    topLayout->addWidget(lblBatchFooter);
    auto* bottom = new QWidget;
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    // The casts give the braced list one element type, since it mixes push buttons, a tool button
    // and check boxes; the list order is the on-screen order, left to right.
    for (QWidget* widget :
         {static_cast<QWidget*>(btnPaperDetail), static_cast<QWidget*>(btnRevoke),
          static_cast<QWidget*>(btnRetry), static_cast<QWidget*>(chkAutoUpload),
          static_cast<QWidget*>(btnSwap), static_cast<QWidget*>(btnRotate),
          static_cast<QWidget*>(chkFront), static_cast<QWidget*>(chkBack),
          static_cast<QWidget*>(btnStopOperation), static_cast<QWidget*>(btnCleanHistory)}) {
        buttons->addWidget(widget);
    }
    buttons->addStretch();
    bottomLayout->addLayout(buttons);
    bottomLayout->addWidget(lblPaperState);
    bottomLayout->addWidget(grdPapers);
    auto* footer = new QHBoxLayout;
    footer->addWidget(lblPaperFooter);
    footer->addSpacing(16);
    footer->addWidget(barStanding);
    footer->addStretch();
    bottomLayout->addLayout(footer);
    // A vertical splitter lets the operator trade height between batches and papers.
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(top);
    splitter->addWidget(bottom);
    // The papers of the focused batch are what the operator reads most.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
}

TScanPage::TScanPage(QWidget* parent) : QWidget(parent) {
    cbxExamType = new QComboBox;
    cbxExamType->addItems({tr("单元考试"), tr("统考联考"), tr("校内考试")});
    cbxExam = new QComboBox;
    cbxCourse = new QComboBox;
    cbxPaper = new QComboBox;
    for (QComboBox* chooser : {cbxExam, cbxCourse, cbxPaper}) {
        chooser->setMinimumWidth(220);
        // With the default minimum contents length of 0, the size hint no longer grows with the
        // longest item, so long exam, course or paper names do not widen the page; 220 pixels is
        // the floor.
        chooser->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    // The placeholder shows while nothing is selected, that is, while the current index is -1.
    cbxExam->setPlaceholderText(tr("请选择考试项目"));
    cbxCourse->setPlaceholderText(tr("请选择科目"));
    cbxPaper->setPlaceholderText(tr("请选择试卷"));
    btnRefreshExams = new QPushButton(tr("刷新"));
    btnDeleteLocalTemplate = new QPushButton(tr("删除本地模板"));
    btnDeleteLocalTemplate->setToolTip(tr("删除本地模板数据，以平台为准"));
    // Hidden, but kept in its grid cell beside the paper chooser.
    btnDeleteLocalTemplate->hide();

    grpPaper = new QGroupBox(tr("试卷信息"));
    auto* paperForm = new QGridLayout(grpPaper);
    paperForm->addWidget(captionFor(tr("考试项目"), cbxExam), 0, 0);
    paperForm->addWidget(cbxExam, 0, 1);
    paperForm->addWidget(btnRefreshExams, 0, 2);
    paperForm->addWidget(captionFor(tr("科目"), cbxCourse), 1, 0);
    paperForm->addWidget(cbxCourse, 1, 1);
    paperForm->addWidget(captionFor(tr("试卷"), cbxPaper), 2, 0);
    paperForm->addWidget(cbxPaper, 2, 1);
    paperForm->addWidget(btnDeleteLocalTemplate, 2, 2);
    paperForm->setColumnStretch(1, 1);

    lblTotal = new QLabel(tr("总体进度："));
    pbTotal = new QProgressBar;
    // A 0..0 range would make a busy bar; the setMaximum(1) below turns it into an idle 0-of-1
    // bar. The format has no %v or %m, so it shows the literal "0 / 0" until the format is
    // changed.
    pbTotal->setRange(0, 0);
    pbTotal->setTextVisible(true);
    pbTotal->setFormat(QStringLiteral("0 / 0"));
    pbTotal->setToolTip(tr("已扫描数量 / 扫描总数"));
    pbTotal->setAccessibleName(QStringLiteral("总体进度："));
    pbTotal->setMaximum(1);
    pbTotal->setValue(0);
    lnkProgressDetail = new QPushButton(tr("进度详情>>>"));
    lnkProgressDetail->setFlat(true);
    lnkProgressDetail->setCursor(Qt::PointingHandCursor);
    // A flat, borderless, underlined button drawn as a link.
    lnkProgressDetail->setStyleSheet(
        QStringLiteral("QPushButton { color:#1f5fa8; text-decoration: underline; border:none; }"));

    chkAutoUpload = new QCheckBox(tr("识别后自动上传"));
    chkMixScan = new QCheckBox(tr("支持混合扫描"));
    chkMixScan->hide();
    chkCumulative = new QCheckBox(tr("累计扫描张数"));
    cbxDetectType = new QComboBox;
    cbxDetectType->addItems({tr("识别模式 2"), tr("识别模式 3")});
    cbxDetectType->hide();

    // Each caption is built once and serves both as the label shown above its counter and, through
    // newCounter, as the source of the counter's accessible name; the tooltips name what is
    // counted instead.
    const QString scannedCaption = tr("已扫描");
    const QString detErrCaption = tr("识别异常");
    const QString uplErrCaption = tr("上传异常");
    lcdScanned = newCounter(scannedCaption, tr("扫描张数"));
    lcdDetErr = newCounter(detErrCaption, tr("待识别张数"));
    lcdUplErr = newCounter(uplErrCaption, tr("待上传张数"));

    edtImageFolder = new QLineEdit;
    lblImageFolder = captionFor(tr("图像文件夹"), edtImageFolder);

    btnBeginScan = new QPushButton(tr("开始扫描..."));
    btnBeginScan->setMinimumHeight(40);
    btnBeginScan->setStyleSheet(QStringLiteral("font-weight:600;"));
    btnStopScan = new QPushButton(tr("停止扫描"));
    btnStopScan->setEnabled(false);
    btnScannerSetup = new QPushButton(tr("设置扫描属性..."));

    auto* selection = new QGroupBox(tr("扫描设置"));
    auto* selectionLayout = new QGridLayout(selection);
    selectionLayout->addWidget(captionFor(tr("考试类型"), cbxExamType), 0, 0);
    selectionLayout->addWidget(cbxExamType, 0, 1);
    selectionLayout->addWidget(grpPaper, 1, 0, 1, 3);
    auto* progress = new QHBoxLayout;
    progress->addWidget(lblTotal);
    progress->addWidget(pbTotal, 1);
    progress->addWidget(lnkProgressDetail);
    selectionLayout->addLayout(progress, 2, 0, 1, 3);
    selectionLayout->addWidget(lblImageFolder, 3, 0);
    selectionLayout->addWidget(edtImageFolder, 3, 1, 1, 2);
    selectionLayout->setColumnStretch(1, 1);
    selectionLayout->setColumnStretch(2, 1);

    auto* counters = new QGridLayout;
    int column = 0;
    // Each pair puts its caption in row 0 and its counter in row 1 of the same column; the column
    // advances after the counter, giving scanned 0, detection errors 1, upload errors 2.
    for (const auto& [counter, shown] :
         {std::pair{lcdScanned, scannedCaption}, std::pair{lcdDetErr, detErrCaption},
          std::pair{lcdUplErr, uplErrCaption}}) {
        auto* caption = new QLabel(shown);
        caption->setAlignment(Qt::AlignCenter);
        counters->addWidget(caption, 0, column);
        counters->addWidget(counter, 1, column++);
    }
    auto* actions = new QGroupBox(tr("扫描"));
    auto* actionLayout = new QVBoxLayout(actions);
    actionLayout->addLayout(counters);
    actionLayout->addWidget(chkAutoUpload);
    actionLayout->addWidget(chkCumulative);
    auto* scanButtons = new QHBoxLayout;
    // Begin takes two parts of the width to Stop's one.
    scanButtons->addWidget(btnBeginScan, 2);
    scanButtons->addWidget(btnStopScan, 1);
    actionLayout->addLayout(scanButtons);
    actionLayout->addWidget(btnScannerSetup);

    auto* top = new QHBoxLayout;
    // Settings and scan actions share the row 3 to 2.
    top->addWidget(selection, 3);
    top->addWidget(actions, 2);

    grdErrors = newGrid(tr("异常试卷"));
    lblErrFooter = new QLabel;
    btnRefreshErrors = new QPushButton(tr("刷新"));
    btnRefreshErrors->setAccessibleName(QStringLiteral("刷新异常试卷"));
    btnPaperDetail = new QPushButton(tr("试卷详情"));
    btnPaperDetail->setToolTip(tr("打开选中的试卷（列表中回车或双击）"));
    btnOpenFront = new QPushButton(tr("打开正面图像"));
    btnOpenBack = new QPushButton(tr("打开反面图像"));
    chkAutoRefresh = new QCheckBox(tr("自动刷新"));
    // Checked and hidden, so auto refresh is on and the operator cannot switch it off here.
    chkAutoRefresh->setChecked(true);
    chkAutoRefresh->hide();
    lstSheets = new TSheetStrip;
    lstSheets->setAccessibleName(QStringLiteral("已扫描试卷"));
    lstSheets->setToolTip(tr("最新扫描的试卷正面；双击打开"));
    auto* sheetsBox = new QGroupBox(tr("已扫描试卷"));
    auto* sheetsLayout = new QVBoxLayout(sheetsBox);
    sheetsLayout->addWidget(lstSheets);

    auto* errorsBox = new QGroupBox(tr("异常试卷"));
    auto* errorsLayout = new QVBoxLayout(errorsBox);
    auto* errorButtons = new QHBoxLayout;
    for (QPushButton* button : {btnRefreshErrors, btnPaperDetail, btnOpenFront, btnOpenBack}) {
        errorButtons->addWidget(button);
    }
    errorButtons->addStretch();
    errorsLayout->addLayout(errorButtons);
    errorsLayout->addWidget(grdErrors);
    errorsLayout->addWidget(lblErrFooter);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(sheetsBox);
    // Only the exception box stretches, so extra height goes to its grid while the top row and the
    // sheet strip keep their size hints.
    layout->addWidget(errorsBox, 1);
}

}  // namespace tallisk::ui
