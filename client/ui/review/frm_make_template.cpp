/*
 * Lets the operator move a sheet's anchor boxes onto the right spots and rebuild a local template
 * from them. After the first show, LoadSheet reads the paper code, both images and the platform
 * template off the window's thread. showSheet then either rejects the dialog or fills the anchor
 * grid with one image-view layer per row. Rows and layers stay paired through layers_, and
 * syncing_ stops selections echoing between them. Recalculation chains Recalculate, saveAndCheck
 * and preRecognise through RunAsync, each path ending in endRun, directly or through failRun.
 */
#include "review/frm_make_template.h"

#include "common/async_call.h"
#include "common/paper_state_text.h"
#include "common/waiting_panel.h"
#include "foundation/codes.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "pipeline/detect_task.h"
#include "pipeline/lookup_caches.h"
#include "pipeline/paper_code.h"
#include "review/image_view.h"
#include "review/local_template_file.h"
#include "review/template_moves.h"
#include "review/title_image_cut.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tallisk::ui {

namespace {

// QT_TRANSLATE_NOOP only marks the text; tr translates it at use, while the accessible name keeps
// the untranslated text.
constexpr const char* kCaption = QT_TRANSLATE_NOOP("tallisk::ui::TfrmMakeTemplate", "模板信息");
const QString kLogSource = QStringLiteral("TfrmMakeTemplate.btnRecalculationClick");
constexpr const char* kRecalculating =
    QT_TRANSLATE_NOOP("tallisk::ui::TfrmMakeTemplate", "正在重新计算位置....");

// Grid columns: side, anchor index, the template's rectangle text and the rectangle after moving;
// ColumnCount sizes the table.
enum Column { ColSide, ColIndex, ColTemplate, ColPlaced, ColumnCount };

// A code read from the sheet names the paper when it has the paper-code
// form; a printed web address does not.
bool IsUsablePaperCode(const QString& code) {
    // Accepted when non-empty, not starting with "http" in any case, and holding exactly three
    // underscores: "A_B_C_D" passes, "A_B_C" does not.
    return !code.isEmpty() && !code.startsWith(QLatin1String("http"), Qt::CaseInsensitive) &&
           code.count(u'_') == 3;
}

QImage ReadImage(const QString& path) {
    QImageReader reader(path);
    // Auto-transform applies any orientation recorded in the file when it is read.
    reader.setAutoTransform(true);
    return reader.read();
}

QTableWidgetItem* CellItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Cells are never editable; the placed column is written only by layerChanged.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

QPushButton* Button(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    button->setObjectName(text);
    // No auto-default, so Enter in the dialog does not press the first button.
    button->setAutoDefault(false);
    return button;
}

// The stage the recalculation reached, shown on the waiting panel by the
// window's timer; the worker never touches the window.
struct TRunStage {
    // Both the worker's progress callback and the window's timer touch text, hence the lock.
    QMutex lock;
    QString text;
};

}  // namespace

// What the opening reads off the window's thread.
struct TfrmMakeTemplate::TSheetData {
    QString code;
    QImage front;
    QImage back;
    QString paperId;
    QString templateText;
};

TfrmMakeTemplate::TfrmMakeTemplate(const TDetectTaskData& task, TOperatorDialogs& dialogs,
                                   QWidget* parent)
    : QDialog(parent), task_(task), dialogs_(dialogs) {
    setWindowTitle(tr(kCaption));
    setAccessibleName(QString::fromUtf8(kCaption));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    resize(1280, 900);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildToolRow());
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(buildAnchorPanel());
    splitter->addWidget(buildImagePanel());
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({430, 850});
    layout->addWidget(splitter, 1);

    // The fit buttons act on whichever tab is shown.
    connect(btnFitWidth_, &QPushButton::clicked, this, [this] { shownView()->FitWidth(); });
    connect(btnFitPage_, &QPushButton::clicked, this, [this] { shownView()->FitPage(); });
    connect(btnRecalculate_, &QPushButton::clicked, this, &TfrmMakeTemplate::btnRecalculationClick);
    connect(grid_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { rowSelected(row); });
    for (const TSheetSide side : {TSheetSide::Front, TSheetSide::Back}) {
        TImageView* view = viewOf(side);
        connect(view, &TImageView::mouseImagePos, this, [this](const QPoint& pos) {
            setWindowTitle(tr("模板信息【X: %1  Y: %2】").arg(pos.x()).arg(pos.y()));
        });
        connect(view, &TImageView::layerSelected, this,
                [this, side](int layer) { layerSelected(side, layer); });
        connect(view, &TImageView::layerChanged, this,
                [this, side](int layer, const QRect& rect) { layerChanged(side, layer, rect); });
    }
    // From anywhere in the window: the next or previous anchor, with the
    // focus on its image so the arrow keys move it.
    const auto walk = [this](int step) {
        if (rows_.isEmpty()) {
            return;
        }
        // Clamped: Ctrl+Down on the last row stays there, and with no current row (-1) Ctrl+Down
        // goes to row 0.
        const int row = qBound(0, grid_->currentRow() + step, int(rows_.size()) - 1);
        grid_->selectRow(row);
        viewOf(rows_[row].side)->setFocus();
    };
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down), this), &QShortcut::activated, this,
            [walk] { walk(1); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up), this), &QShortcut::activated, this,
            [walk] { walk(-1); });
    // Enabled only once showSheet has loaded a template.
    btnRecalculate_->setEnabled(false);
}

// The waiting panel sits on the window and goes with it; work still running
// has its answer dropped.
TfrmMakeTemplate::~TfrmMakeTemplate() = default;

QWidget* TfrmMakeTemplate::buildToolRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(tr("试卷ID："), row);
    edtPaperId_ = new QLineEdit(task_.DefPaperId.trimmed(), row);
    edtPaperId_->setAccessibleName(QStringLiteral("试卷ID"));
    edtPaperId_->setObjectName(QStringLiteral("试卷ID"));
    // The id decides which template is fetched and which file is written;
    // it comes from the sheet, not from typing.
    edtPaperId_->setReadOnly(true);
    edtPaperId_->setMinimumWidth(260);
    label->setBuddy(edtPaperId_);
    label->setAccessibleName(label->text());
    btnFitWidth_ = Button(tr("适应宽度显示"), row);
    btnFitPage_ = Button(tr("适应整页显示"), row);
    btnRecalculate_ = Button(tr("重新计算位置"), row);
    layout->addWidget(label);
    layout->addWidget(edtPaperId_);
    layout->addSpacing(16);
    layout->addWidget(btnFitWidth_);
    layout->addWidget(btnFitPage_);
    layout->addSpacing(16);
    layout->addWidget(btnRecalculate_);
    layout->addStretch(1);
    return row;
}

QWidget* TfrmMakeTemplate::buildAnchorPanel() {
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    lblHint_ = new QLabel(tr("【提示】移动红色框到正确的定位点,调整后适用于同类试卷"), panel);
    lblReminder_ = new QLabel(tr("【提醒】尽量选择清晰且不歪斜的试卷"), panel);
    for (QLabel* hint : {lblHint_, lblReminder_}) {
        hint->setWordWrap(true);
        hint->setAccessibleName(hint->text());
        hint->setStyleSheet(QStringLiteral("color: #c00000;"));
        layout->addWidget(hint);
    }

    grid_ = new QTableWidget(0, ColumnCount, panel);
    grid_->setAccessibleName(QStringLiteral("定位点列表"));
    grid_->setObjectName(QStringLiteral("定位点列表"));
    grid_->setHorizontalHeaderLabels({tr("图像"), tr("序号"), tr("原位置"), tr("调整后")});
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->setToolTip(
        tr("Ctrl+↑/↓：上一个/下一个定位点；方向键：移动红色框"
           "（Shift：每次10像素）"));
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setColumnWidth(ColSide, 72);
    grid_->setColumnWidth(ColIndex, 48);
    grid_->setColumnWidth(ColTemplate, 130);
    layout->addWidget(grid_, 3);

    log_ = new QPlainTextEdit(panel);
    log_->setReadOnly(true);
    log_->setAccessibleName(QStringLiteral("预识别结果"));
    log_->setObjectName(QStringLiteral("预识别结果"));
    layout->addWidget(log_, 2);
    return panel;
}

QWidget* TfrmMakeTemplate::buildImagePanel() {
    tabs_ = new QTabWidget(this);
    tabs_->setAccessibleName(QStringLiteral("试卷图像"));
    frontView_ = new TImageView(tabs_);
    frontView_->setAccessibleName(QStringLiteral("正面图像"));
    frontView_->setObjectName(QStringLiteral("正面图像"));
    backView_ = new TImageView(tabs_);
    backView_->setAccessibleName(QStringLiteral("反面图像"));
    backView_->setObjectName(QStringLiteral("反面图像"));
    tabs_->addTab(frontView_, tr("正面"));
    tabs_->addTab(backView_, tr("反面"));
    return tabs_;
}

void TfrmMakeTemplate::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!started_) {
        started_ = true;
        // Once the window is on screen, so the waiting panel has an owner to sit on.
        QTimer::singleShot(0, this, &TfrmMakeTemplate::LoadSheet);
    }
}

QString TfrmMakeTemplate::paperId() const {
    return edtPaperId_->text().trimmed();
}

TImageView* TfrmMakeTemplate::viewOf(TSheetSide side) const {
    return side == TSheetSide::Front ? frontView_ : backView_;
}

TImageView* TfrmMakeTemplate::shownView() const {
    // Tab index 1 is the back view, as buildImagePanel adds it.
    return tabs_->currentIndex() == 1 ? backView_ : frontView_;
}

void TfrmMakeTemplate::LoadSheet() {
    started_ = true;
    TfrmWaiting::ShowWaiting(this, QString());
    // The worker gets its own copy of the task rather than reading task_.
    const TDetectTaskData task = task_;
    RunAsync(
        this,
        [task] {
            TSheetData sheet;
            // An external answer card carries no code of ours.
            if (task.PaperOrder != QLatin1String("2")) {
                sheet.code = ReadPaperCode(task.ImagePathA, task.ImagePathB, true).trimmed();
            }
            sheet.front = ReadImage(task.ImagePathA);
            sheet.back = ReadImage(task.ImagePathB);
            // A usable code from the sheet overrides the task's default id; a printed web address
            // falls back to DefPaperId.
            sheet.paperId = IsUsablePaperCode(sheet.code) ? sheet.code : task.DefPaperId.trimmed();
            // The platform's template: a local one is what is being remade.
            if (const TLabelModelPtr model = GetLabelModel(sheet.paperId)) {
                sheet.templateText = model->modelJsonStrA;
            }
            return sheet;
        },
        [this](const TSheetData& sheet) { showSheet(sheet); });
}

void TfrmMakeTemplate::showSheet(const TSheetData& sheet) {
    TfrmWaiting::HideWaiting();
    // Each failure reports, emits sheetLoaded(false) and rejects the dialog, so no half-loaded
    // window stays open.
    const auto fail = [this](const QString& message) {
        dialogs_.Error(this, message);
        emit sheetLoaded(false);
        reject();
    };
    frontView_->SetImage(sheet.front);
    backView_->SetImage(sheet.back);
    if (sheet.front.isNull() || sheet.back.isNull()) {
        fail(tr("图像无法读取：") + (sheet.front.isNull() ? task_.ImagePathA : task_.ImagePathB));
        return;
    }
    // Only a usable code replaces the field, and the operator is warned when it differs from a
    // non-empty default id.
    if (IsUsablePaperCode(sheet.code)) {
        edtPaperId_->setText(sheet.code);
        const QString former = task_.DefPaperId.trimmed();
        if (!former.isEmpty() && former != sheet.code) {
            dialogs_.Warn(this, tr("试卷ID有变动！") + tr(" 原ID：") + former);
        }
    }
    if (paperId().isEmpty()) {
        fail(tr("试卷ID为空，获取模板数据失败！"));
        return;
    }
    if (sheet.templateText.isEmpty()) {
        fail(tr("获取模板数据失败！ ") + paperId());
        return;
    }
    templateText_ = sheet.templateText;
    // templateText_ stays as loaded for every later run; rows_ holds the anchors parsed from it.
    rows_ = AnchorRows(templateText_);
    fillAnchors();
    frontView_->FitWidth();
    backView_->FitWidth();
    loaded_ = true;
    btnRecalculate_->setEnabled(true);
    // The operator starts at the first anchor; the arrow keys walk the rows.
    grid_->setFocus();
    // Selecting row 0 fires currentCellChanged, so rowSelected switches tab and scrolls to the
    // first anchor.
    grid_->selectRow(0);
    emit sheetLoaded(true);
}

void TfrmMakeTemplate::fillAnchors() {
    grid_->setRowCount(int(rows_.size()));
    // layers_ is rebuilt in row order, so layers_[row] is that anchor's layer; a template rect
    // that does not parse stores 0 instead of a layer.
    layers_.clear();
    for (int row = 0; row < rows_.size(); ++row) {
        const TAnchorRow& anchor = rows_[row];
        grid_->setItem(
            row, ColSide,
            CellItem(anchor.side == TSheetSide::Front ? tr("【正面】") : tr("【反面】")));
        grid_->setItem(row, ColIndex, CellItem(QString::number(anchor.index)));
        grid_->setItem(row, ColTemplate, CellItem(anchor.templateRect));
        grid_->setItem(row, ColPlaced, CellItem(QString()));
        const std::optional<QRect> rect = ParseRectText(anchor.templateRect);
        layers_.append(rect ? viewOf(anchor.side)->AddLayer(*rect) : 0);
    }
}

int TfrmMakeTemplate::rowOfLayer(TSheetSide side, int layer) const {
    for (int row = 0; row < rows_.size(); ++row) {
        // Rows match on side as well as layer id, since each side has its own view with its own
        // layers.
        if (rows_[row].side == side && layers_.value(row) == layer) {
            return row;
        }
    }
    return -1;
}

void TfrmMakeTemplate::selectRowQuietly(int row) {
    if (row < 0) {
        return;
    }
    // syncing_ makes rowSelected ignore the selection this causes, so touching a layer does not
    // scroll the view back to the anchor's template position.
    syncing_ = true;
    grid_->selectRow(row);
    grid_->scrollToItem(grid_->item(row, ColSide));
    syncing_ = false;
}

void TfrmMakeTemplate::rowSelected(int row) {
    if (syncing_ || row < 0 || row >= rows_.size()) {
        return;
    }
    const TAnchorRow& anchor = rows_[row];
    TImageView* view = viewOf(anchor.side);
    tabs_->setCurrentWidget(view);
    // Scrolls to the template position, not the placed one, and makes the row's layer current so
    // the arrow keys move it.
    if (const std::optional<QRect> rect = ParseRectText(anchor.templateRect)) {
        view->ScrollToImagePoint(rect->topLeft(), 50);
    }
    view->SetCurrentLayer(layers_.value(row));
}

void TfrmMakeTemplate::layerSelected(TSheetSide side, int layer) {
    selectRowQuietly(rowOfLayer(side, layer));
}

void TfrmMakeTemplate::layerChanged(TSheetSide side, int layer, const QRect& rect) {
    const int row = rowOfLayer(side, layer);
    if (row < 0) {
        return;
    }
    selectRowQuietly(row);
    // The moved rectangle is kept as text in the grid; placedRows reads it back from there.
    grid_->item(row, ColPlaced)->setText(RectText(rect));
}

QList<TAnchorRow> TfrmMakeTemplate::placedRows() const {
    QList<TAnchorRow> rows = rows_;
    for (int row = 0; row < rows.size(); ++row) {
        // An anchor never moved leaves this empty.
        rows[row].placedRect = grid_->item(row, ColPlaced)->text().trimmed();
    }
    return rows;
}

void TfrmMakeTemplate::btnRecalculationClick() {
    // A click while a run is in progress, or before a template loaded, is ignored.
    if (busy_ || !loaded_) {
        return;
    }
    const QList<TAnchorRow> rows = placedRows();
    for (int row = 0; row < rows.size(); ++row) {
        // Every anchor must have been moved at least once; the first unmoved row is selected and
        // the run does not start.
        if (rows[row].placedRect.isEmpty()) {
            grid_->selectRow(row);
            dialogs_.Inform(this, tr("请调整定位点到正确位置"));
            return;
        }
    }
    busy_ = true;
    btnRecalculate_->setEnabled(false);
    TfrmWaiting::ShowWaiting(this, tr(kRecalculating));
    // The id becomes the template's file name, so it is checked before any work; failRun hides the
    // panel and re-enables the button.
    if (!IsValidPaperId(paperId())) {
        failRun(tr("试卷ID【%1】含有字母、数字、\"_\"、\"-\"以外的字符，"
                   "不能作为模板文件名！")
                    .arg(paperId()));
        return;
    }

    // The stage is shared by the progress callback and the 50 ms timer; the shared pointer keeps
    // it alive for whichever outlives the other.
    auto stage = std::make_shared<TRunStage>();
    auto* stageTimer = new QTimer(this);
    stageTimer->setInterval(50);
    connect(stageTimer, &QTimer::timeout, this, [this, stage] {
        QMutexLocker lock(&stage->lock);
        // The panel changes only when the text is new and a run is still busy, so ticks after the
        // run ended show nothing.
        if (!stage->text.isEmpty() && busy_ && TfrmWaiting::Text() != stage->text) {
            TfrmWaiting::ShowWaiting(this, stage->text);
        }
    });
    stageTimer->start();

    TRecalculateCallbacks callbacks;
    callbacks.progress = [stage](const QString& text) {
        QMutexLocker lock(&stage->lock);
        stage->text = text;
    };
    const QString front = task_.ImagePathA;
    const QString back = task_.ImagePathB;
    const QString folder = LoginInfo.LocalJSONPath;
    // Title cuts use the image paths and folder copied now, not values read from the window later.
    callbacks.cutTitle = [front, back, folder](TSheetSide side, const QRect& rect) {
        return SaveTitleCut(side == TSheetSide::Front ? front : back, rect, folder);
    };
    // Every run starts again from the platform's template.
    const QString text = templateText_;
    RunAsync(
        this, [text, rows, callbacks] { return Recalculate(text, rows, callbacks); },
        [this, stageTimer](const TRecalculateResult& result) {
            // The timer goes with the run, whatever its outcome.
            stageTimer->deleteLater();
            if (!result.ok) {
                failRun(result.error);
                return;
            }
            saveAndCheck(result);
        });
}

void TfrmMakeTemplate::saveAndCheck(const TRecalculateResult& result) {
    const QString id = paperId();
    const QString folder = LoginInfo.LocalJSONPath;
    // An existing file is replaced only after confirmation; the waiting panel is hidden while the
    // question is asked and shown again after.
    if (LocalTemplateExists(folder, id)) {
        TfrmWaiting::HideWaiting();
        if (!dialogs_.Confirm(this, tr("已存在相同文件名，是否替换？"))) {
            dialogs_.Warn(this, tr("用户已取消，文件保存中止！"));
            endRun(false);
            return;
        }
        TfrmWaiting::ShowWaiting(this, tr(kRecalculating));
    }
    // A failed save ends the run through failRun, with no trial recognition.
    const TLocalTemplateSave saved = SaveLocalTemplate(folder, id, result.document);
    if (!saved.ok) {
        failRun(saved.error);
        return;
    }
    WriteLog(kLogSource, QStringLiteral("本地模板已保存：") + saved.path, LogInfo);
    preRecognise();
}

void TfrmMakeTemplate::preRecognise() {
    const TDetectTaskData task = task_;
    RunAsync(
        this,
        [task] {
            // Detects the task's sheet and releases the detector's connection before handing back
            // the result.
            TDetectObjJSON detector;
            TScanPaper paper;
            detector.BeginDetectPaper(task, paper);
            detector.ReleaseConnection();
            return paper;
        },
        [this](const TScanPaper& paper) {
            log_->appendPlainText(tr("***** 预识别结果 *****"));
            log_->appendPlainText(DisplayedState(paper.PaperState));
            log_->appendPlainText(tr("准考证号：") + paper.StudentNumber);
            log_->appendPlainText(tr("客观题答案：") + paper.PaperAnswer);
            log_->appendPlainText(QStringLiteral("*********************"));
            // The only path on which a run ends as a success.
            endRun(true);
        });
}

void TfrmMakeTemplate::failRun(const QString& message) {
    WriteLog(kLogSource, message, LogError);
    TfrmWaiting::HideWaiting();
    dialogs_.Error(this, message);
    endRun(false);
}

// Every run ends here: busy_ is cleared, and the button comes back only when a template is loaded.
void TfrmMakeTemplate::endRun(bool ok) {
    TfrmWaiting::HideWaiting();
    busy_ = false;
    btnRecalculate_->setEnabled(loaded_);
    emit recalculationFinished(ok);
}

std::unique_ptr<TfrmMakeTemplate> CreateTemplateAdjust(QWidget* parent, const TDetectTaskData& task,
                                                       TOperatorDialogs& dialogs) {
    // Both image paths must name existing files before a window is made; the first one missing is
    // reported and null is returned.
    for (const QString& image : {task.ImagePathA, task.ImagePathB}) {
        if (image.isEmpty() || !QFileInfo::exists(image)) {
            dialogs.Warn(parent, TfrmMakeTemplate::tr("图像不存在：") + image);
            return nullptr;
        }
    }
    // An external answer card (order "2") has no code to read the id from, so it needs a default
    // id.
    if (task.DefPaperId.trimmed().isEmpty() && task.PaperOrder == QLatin1String("2")) {
        dialogs.Warn(parent, TfrmMakeTemplate::tr("外部题卡试卷Id不能为空"));
        return nullptr;
    }
    return std::make_unique<TfrmMakeTemplate>(task, dialogs, parent);
}

bool ShowTemplateAdjust(QWidget* parent, const TDetectTaskData& task, TOperatorDialogs& dialogs) {
    const std::unique_ptr<TfrmMakeTemplate> window = CreateTemplateAdjust(parent, task, dialogs);
    if (window == nullptr) {
        return false;
    }
    window->setWindowState(Qt::WindowMaximized);
    // Runs modally; the window is destroyed when the unique_ptr leaves scope.
    window->exec();
    return false;
}

}  // namespace tallisk::ui
