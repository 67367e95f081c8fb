/*
 * Runs the scanning client's main window. A toolbar switches among four stacked pages (scanner,
 * settings, records, scan), and a status bar shows the user, the scanner state and the counts of
 * messages and of queued reading and upload tasks. Start-up is a chain of steps that runs after
 * the first show: it creates the local store, binds the three grid models to its queries, builds
 * the scanner and worker pool, syncs the clock, restores pending work, and only then sets
 * startupDone_. A scan runs through a TScanSession that the active scanner's PageScanned feeds and
 * its BatchFinished ends. Closing is refused while a scan runs; otherwise shutdown() removes the
 * workers, the scanner and the store in a fixed order.
 */
#include "main/frm_main.h"

#include "common/async_call.h"
#include "common/notice_targets.h"
#include "common/paper_state_text.h"
#include "common/standing_bar.h"
#include "common/ui_language.h"
#include "common/ui_style.h"
#include "common/value_labels.h"
#include "common/waiting_panel.h"
#include "foundation/common.h"
#include "foundation/errors.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "housekeeping/frm_clean_history.h"
#include "housekeeping/frm_messages.h"
#include "housekeeping/frm_scan_progress.h"
#include "main/main_texts.h"
#include "main/message_list.h"
#include "main/pages.h"
#include "main/paper_grid.h"
#include "main/scanner_factory.h"
#include "main/sheet_strip.h"
#include "main/startup_sequence.h"
#include "pipeline/detect_task.h"
#include "pipeline/lookup_caches.h"
#include "pipeline/task_file.h"
#include "pipeline/task_list.h"
#include "pipeline/work_threads.h"
#include "review/frm_make_template.h"
#include "review/frm_paper_info.h"
#include "roster/frm_student_list.h"
#include "scan/history_cleanup.h"
#include "scan/scan_session.h"
#include "scan/sheet_faces.h"
#include "scan/stranded_sheets.h"
#include "scanner/scanner_control.h"
#include "service/sync_student.h"
#include "service/web_service.h"
#include "store/data_module.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace tallisk::ui {

namespace {

// The settings section that holds the window, chooser and scan options read and written throughout
// this window.
const QString kSystem = QStringLiteral("SYSTEM");
const QString kMakerName = QStringLiteral("Mirvo");

// A device names itself; the folder that stands in for a scanner does so in
// the designed Chinese, shown like the scan page's caption for it.
QString ShownScannerName(const QString& name) {
    // Only the exact designed folder name is translated; a device's own name is shown unchanged.
    return name == QStringLiteral("图像文件夹") ? TScanPage::tr("图像文件夹") : name;
}

bool SettingIs(const char* key, const char* defaultValue, const char* value) {
    // An exact comparison of the untrimmed text. With the key missing the default is compared, so
    // SettingIs("AUTO_UPLOAD", "1", "1") is true on a first run, while a stored " 1" is false.
    return ReadString(kSystem, QLatin1String(key), QLatin1String(defaultValue)) ==
           QLatin1String(value);
}

int SettingInt(const QString& section, const char* key, const char* defaultValue, bool* ok) {
    // Trimmed before toInt, so " 800 " reads as 800. ok reports whether the text was a number, and
    // each caller chooses its own fallback when it was not.
    return ReadString(section, QLatin1String(key), QLatin1String(defaultValue)).trimmed().toInt(ok);
}

// Messages of the base-data synchronisation, which runs on a pool thread,
// reach the message list on the window's thread.
class TWindowTips : public TTipsSink {
  public:
    explicit TWindowTips(TfrmMain* window) : window_(window) {}
    void AddTips(const QString& subject, const QString& tips, const QString& type,
                 const QString& level) override {
        // Queued, so the window's AddTips runs on the window's thread whatever thread the sync job
        // calls from.
        QMetaObject::invokeMethod(
            window_,
            [w = window_, subject, tips, type, level] { w->AddTips(subject, tips, type, level); },
            Qt::QueuedConnection);
    }

  private:
    TfrmMain* window_;
};

// The chooser items: an exam, and a course with its paper.
struct TCoursePaperData {
    // Used as the item data of both the course chooser and the paper chooser, row for row, so one
    // index picks the same entry in each.
    QString ExamCrousId, CourseID, CourseName, PaperID, PaperName, paperOrder;
};

}  // namespace

}  // namespace tallisk::ui

// Registers the type so QVariant::fromValue and value<TCoursePaperData>() can carry it in the
// chooser items.
Q_DECLARE_METATYPE(tallisk::ui::TCoursePaperData)

namespace tallisk::ui {

TfrmMain::TfrmMain(TMainWindowOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("frmMain"));
    // Edition 18 gets its own title; the status bar also hides the maker link for it and leaves
    // its version panel unlinked.
    setWindowTitle(LoginInfo.ClientType == 18 ? tr("Vantrow扫描客户端") : tr("扫描客户端"));
    pages_ = new QStackedWidget;
    scannerPage_ = new TScannerPage;
    settingsPage_ = new TSettingsPage;
    recordsPage_ = new TRecordsPage;
    scanPage_ = new TScanPage;
    for (QWidget* page : {static_cast<QWidget*>(scannerPage_), static_cast<QWidget*>(settingsPage_),
                          static_cast<QWidget*>(recordsPage_), static_cast<QWidget*>(scanPage_)}) {
        // Before showEvent picks the scan page, the first page added is the one shown.
        pages_->addWidget(page);
    }
    // An outage is told above whichever page is open, until it ends.
    lblOutage_ = new QLabel;
    lblOutage_->setObjectName(QStringLiteral("lblOutage"));
    lblOutage_->setAccessibleName(QStringLiteral("连接中断"));
    lblOutage_->setWordWrap(true);
    lblOutage_->setStyleSheet(QStringLiteral(
        "QLabel { background:#c62828; color:white; padding:6px 10px; font-weight:600; }"));
    lblOutage_->hide();
    auto* central = new QWidget;
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    centralLayout->addWidget(lblOutage_);
    centralLayout->addWidget(pages_, 1);
    setCentralWidget(central);
    buildToolbar();
    buildStatusBar();

    // The models start with no source. runStartup binds them to the store's queries once dm_
    // exists, and both shutdown and the destructor unbind them before the store is destroyed.
    batchModel_ = new TStoreGridModel(BatchListColumns(), this);
    paperModel_ = new TStoreGridModel(PaperGridColumns(), this);
    errorModel_ = new TStoreGridModel(PaperGridColumns(), this);
    recordsPage_->grdBatches->setModel(batchModel_);
    recordsPage_->grdPapers->setModel(paperModel_);
    scanPage_->grdErrors->setModel(errorModel_);
    const auto opener = [this](const QString& stored) {
        // An empty stored path gives no warning; only a named file that fails to open does.
        if (!OpenStoredImage(stored) && !stored.isEmpty()) {
            dialogs().Warn(this, tr("图像文件不存在：") + LoginInfo.ImagePath + stored);
        }
    };
    for (TGridView* grid : {recordsPage_->grdPapers, scanPage_->grdErrors}) {
        grid->setItemDelegate(new TImageButtonDelegate(opener, grid));
    }
    wirePages();
    FollowValueLabels(this);

    logTimer_ = new QTimer(this);
    logTimer_->setInterval(5000);
    // Flushes the log every five seconds; a write failure goes to Qt's warning output and is not
    // thrown out of the timer slot.
    connect(logTimer_, &QTimer::timeout, this, [] {
        try {
            FlushLog();
        } catch (const EInOutError& error) {
            qWarning("cannot write the log: %s", qPrintable(error.message()));
        }
    });
    scanGridRefresh_ = new QTimer(this);
    // Single-shot and started only when idle, so a burst of pages within 250 ms costs one grid
    // reload.
    scanGridRefresh_->setSingleShot(true);
    scanGridRefresh_->setInterval(250);
    connect(scanGridRefresh_, &QTimer::timeout, this, [this] {
        // A tick that arrives after the scan has ended does nothing, because OnBatchFinished has
        // already reloaded the grid.
        if (isScanning_) {
            reloadErrorGrid(false);
            scanPage_->grdErrors->scrollToBottom();
        }
    });
    // Worker notices come sheet by sheet: one reload of the records page for
    // the notices of the next moment.
    storeRefresh_ = new QTimer(this);
    storeRefresh_->setSingleShot(true);
    storeRefresh_->setInterval(250);
    connect(storeRefresh_, &QTimer::timeout, this, [this] {
        // Reloads only while the records page is open; btnScanRecordsClick reloads it whenever the
        // page is opened.
        if (pages_->currentWidget() == recordsPage_) {
            reloadRecordsPage();
        }
    });
    exceptionTimer_ = new QTimer(this);
    // The platform's list of sheets to rescan is polled every five minutes, starting when the
    // window is first shown.
    exceptionTimer_->setInterval(300000);
    connect(exceptionTimer_, &QTimer::timeout, this, [this] { PollExceptionPapers(); });

    // The designed size, centred, then the size and state of the last run.
    resize(1032, 739);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centred for the designed size; a saved size below resizes the window without centring it
        // again.
        move(screen->availableGeometry().center() - rect().center());
    }
    bool widthOk = false, heightOk = false, stateOk = false;
    const QString kSys = kSystem;
    const int width = SettingInt(kSys, "MainWidth", "1032", &widthOk);
    const int height = SettingInt(kSys, "MainHeight", "739", &heightOk);
    // Unreadable saved sizes, or sizes of 200 or less, are ignored and 1032×739 stays.
    if (widthOk && heightOk && width > 200 && height > 200) {
        resize(width, height);
    }
    const int state = SettingInt(kSys, "MainState", "0", &stateOk);
    // Only 2, which SaveUserParams writes for a maximised window, is restored; a saved 1
    // (minimised) opens as a normal window.
    if (stateOk && state == 2) {
        setWindowState(Qt::WindowMaximized);
    }
}

TfrmMain::~TfrmMain() {
    // Workers report to this window: they end before it goes.
    pool_.reset();
    WaitForBackgroundWork(10000);
    for (TStoreGridModel* model : {batchModel_, paperModel_, errorModel_}) {
        model->setSourceModel(nullptr);
    }
}

TOperatorDialogs& TfrmMain::dialogs() const {
    // Dialogs and a service given in the options take the place of the shared message boxes and
    // the global web service.
    return options_.dialogs != nullptr ? *options_.dialogs : MessageBoxes();
}

TWebServiceClass* TfrmMain::service() const {
    // May be null; every request to the platform below checks for that and is skipped.
    return options_.service != nullptr ? options_.service : ZELK_WebService;
}

// ---------------------------------------------------------------- frame

void TfrmMain::buildToolbar() {
    auto* toolbar = addToolBar(tr("工具栏"));
    toolbar->setObjectName(QStringLiteral("tbMain"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const auto add = [&](const QString& text, const QString& hint, QStyle::StandardPixmap icon) {
        // Each action shows its hint both as a tooltip and in the status bar.
        QAction* action = toolbar->addAction(style()->standardIcon(icon), text);
        action->setToolTip(hint);
        action->setStatusTip(hint);
        return action;
    };
    actScanner_ = add(tr("扫描仪"), tr("配置扫描仪"), QStyle::SP_DriveHDIcon);
    actSettings_ = add(tr("系统设置"), tr("设置系统参数"), QStyle::SP_FileDialogDetailedView);
    actRecords_ = add(tr("扫描记录"), tr("显示已扫描数据"), QStyle::SP_FileDialogListView);
    actScan_ = add(tr("扫描试卷"), tr("开始扫描试卷"), QStyle::SP_MediaPlay);
    connect(actScanner_, &QAction::triggered, this, [this] { showPage(scannerPage_); });
    connect(actSettings_, &QAction::triggered, this, [this] { showPage(settingsPage_); });
    connect(actRecords_, &QAction::triggered, this, &TfrmMain::btnScanRecordsClick);
    connect(actScan_, &QAction::triggered, this, &TfrmMain::btnScanPaperClick);
}

void TfrmMain::buildStatusBar() {
    QStatusBar* bar = statusBar();
    lblMaker_ =
        new QLabel(QStringLiteral("<a href='https://www.mirvo.example/'>%1</a>").arg(kMakerName));
    lblMaker_->setAccessibleName(kMakerName);
    lblMaker_->setOpenExternalLinks(true);
    // Hidden for edition 18, like the version link in showEvent.
    lblMaker_->setVisible(LoginInfo.ClientType != 18);
    lblVersion_ = new QLabel;
    lblUser_ = new QLabel;
    lblUser_->setAccessibleName(QStringLiteral("用户"));
    lblScanner_ = new QLabel;
    lblScanner_->setAccessibleName(QStringLiteral("扫描仪状态"));
    const auto flat = [](const QString& text) {
        auto* button = new QPushButton(text);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    // The three counters are flat buttons: a click on one opens the messages or offers to clear
    // the queue it counts.
    btnMessages_ = flat(TMessageList::CountCaption(0));
    btnDetectQty_ = flat(tr("待识别：0"));
    btnUploadQty_ = flat(tr("待上传：0"));
    for (QWidget* panel : {static_cast<QWidget*>(lblMaker_), static_cast<QWidget*>(lblVersion_),
                           static_cast<QWidget*>(lblUser_), static_cast<QWidget*>(lblScanner_)}) {
        bar->addWidget(panel);
    }
    bar->addPermanentWidget(btnMessages_);
    bar->addPermanentWidget(btnDetectQty_);
    bar->addPermanentWidget(btnUploadQty_);
    connect(btnMessages_, &QPushButton::clicked, this, &TfrmMain::lblMessagesClick);
    connect(btnDetectQty_, &QPushButton::clicked, this, &TfrmMain::lblDetectQtyClick);
    connect(btnUploadQty_, &QPushButton::clicked, this, &TfrmMain::lblUploadQtyClick);
}

void TfrmMain::wirePages() {
    // Scanner page.
    connect(scannerPage_->btnSelectScanner, &QPushButton::clicked, this,
            &TfrmMain::btnSelectScannerClick);
    connect(scannerPage_->btnScannerSetup, &QPushButton::clicked, this,
            &TfrmMain::btnScannerSetupClick);
    connect(scannerPage_->btnReconnect, &QPushButton::clicked, this, &TfrmMain::btnReconnectClick);
    // Ignored until start-up is done, so restoreOptions setting the box during start-up does not
    // touch the scanner.
    connect(scannerPage_->chkCorrectSetting, &QCheckBox::toggled, this, [this] {
        if (startupDone_) {
            ShowScannerState();
        }
    });

    // Settings page.
    connect(settingsPage_->sldThreshold, &QSlider::valueChanged, this,
            &TfrmMain::sldThresholdChange);
    connect(settingsPage_->chkNoIntercept, &QCheckBox::clicked, this,
            &TfrmMain::chkNoInterceptClick);
    connect(settingsPage_->chkDoubtCheck, &QCheckBox::clicked, this, [this](bool checked) {
        // Written at once, like the other options on this page, rather than only by SaveUserParams
        // at exit.
        WriteString(QStringLiteral("SYSTEM"), QStringLiteral("DoubtCheck"),
                    checked ? QStringLiteral("1") : QStringLiteral("0"));
        showSaved(checked ? tr("可疑填涂的试卷需人工确定：是")
                          : tr("可疑填涂的试卷需人工确定：否"));
    });
    connect(settingsPage_->spnUploadCount, &QSpinBox::editingFinished, this,
            &TfrmMain::spnUploadCountExit);
    connect(settingsPage_->cbxSkin, &QComboBox::activated, this, &TfrmMain::cbxSkinChange);
    connect(settingsPage_->cbxLanguage, &QComboBox::activated, this, &TfrmMain::cbxLanguageChange);
    connect(settingsPage_->btnViewLog, &QPushButton::clicked, this, &TfrmMain::btnViewLogClick);
    connect(settingsPage_->btnStudents, &QPushButton::clicked, this, [this] {
        TStudentListOptions roster;
        roster.dialogs = options_.dialogs;
        roster.service = options_.service;
        // The roster asks for the connection when it needs one, so it sees the store as it is at
        // that moment, or an invalid database when there is none.
        roster.connection = [this] { return Connection(); };
        ShowStudentList(this, roster);
    });

    // Records page.
    connect(recordsPage_->btnPaperDetail, &QPushButton::clicked, this,
            [this] { openPaperReview(false); });
    // A double-click or Enter on a paper row acts as a click on the detail button.
    connect(recordsPage_->grdPapers, &QAbstractItemView::doubleClicked,
            recordsPage_->btnPaperDetail, &QPushButton::click);
    connect(recordsPage_->grdPapers, &TGridView::rowEntered, recordsPage_->btnPaperDetail,
            &QPushButton::click);
    connect(recordsPage_->btnRevoke, &QPushButton::clicked, this, &TfrmMain::btnRevokeClick);
    connect(recordsPage_->btnRetry, &QPushButton::clicked, this, &TfrmMain::btnRetryClick);
    connect(recordsPage_->btnSwap, &QPushButton::clicked, this, &TfrmMain::ExchangeImageBatch);
    // Positive angles turn anticlockwise.
    connect(recordsPage_->actRotateRight90, &QAction::triggered, this,
            [this] { RotateImageBatch(-90); });
    connect(recordsPage_->actRotate180, &QAction::triggered, this,
            [this] { RotateImageBatch(180); });
    connect(recordsPage_->actRotateLeft90, &QAction::triggered, this,
            [this] { RotateImageBatch(90); });
    connect(recordsPage_->btnCleanHistory, &QPushButton::clicked, this,
            [this] { openHistoryCleanUp(); });
    connect(recordsPage_->btnStopOperation, &QPushButton::clicked, this, [this] {
        // Only sets the flag that the running walk shares; walkBatchFiles clears walkCancel_ when
        // the walk reports back.
        if (walkCancel_ != nullptr) {
            walkCancel_->store(true);
        }
    });

    // Scan page.
    connect(scanPage_->cbxExamType, &QComboBox::currentIndexChanged, this,
            &TfrmMain::cbxExamTypeChange);
    connect(scanPage_->btnRefreshExams, &QPushButton::clicked, this, &TfrmMain::ReloadExamList);
    connect(scanPage_->cbxExam, &QComboBox::currentIndexChanged, this, &TfrmMain::cbxExamChange);
    connect(scanPage_->cbxCourse, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Both choosers list the same rows, so choosing a course moves the paper chooser to the
        // same index, and cbxPaperChange then does the work. syncingChoosers_ stops this while
        // both lists are being filled.
        if (!syncingChoosers_ && index != scanPage_->cbxPaper->currentIndex()) {
            scanPage_->cbxPaper->setCurrentIndex(index);
        }
    });
    connect(scanPage_->cbxPaper, &QComboBox::currentIndexChanged, this, &TfrmMain::cbxPaperChange);
    connect(scanPage_->btnDeleteLocalTemplate, &QPushButton::clicked, this,
            &TfrmMain::btnDeleteLocalTemplateClick);
    connect(scanPage_->lnkProgressDetail, &QPushButton::clicked, this,
            &TfrmMain::lnkProgressDetailClick);
    connect(scanPage_->btnBeginScan, &QPushButton::clicked, this, &TfrmMain::btnBeginScanClick);
    connect(scanPage_->btnStopScan, &QPushButton::clicked, this, &TfrmMain::CancelScan);
    connect(scanPage_->btnScannerSetup, &QPushButton::clicked, this,
            &TfrmMain::btnScannerSetupClick);
    connect(scanPage_->btnRefreshErrors, &QPushButton::clicked, this,
            [this] { reloadErrorGrid(true); });
    connect(scanPage_->btnPaperDetail, &QPushButton::clicked, this,
            [this] { openPaperReview(true); });
    connect(scanPage_->grdErrors, &QAbstractItemView::doubleClicked, scanPage_->btnPaperDetail,
            &QPushButton::click);
    connect(scanPage_->grdErrors, &TGridView::rowEntered, scanPage_->btnPaperDetail,
            &QPushButton::click);
    connect(scanPage_->btnOpenFront, &QPushButton::clicked, this,
            [this] { openFocusedImages(true, false); });
    connect(scanPage_->btnOpenBack, &QPushButton::clicked, this,
            [this] { openFocusedImages(false, true); });
    // A sheet opened from the strip goes to the review window or to its image, as decided in
    // openStripSheet.
    connect(scanPage_->lstSheets, &TSheetStrip::sheetOpened, this, &TfrmMain::openStripSheet);
}

void TfrmMain::showPage(QWidget* page) {
    pages_->setCurrentWidget(page);
}

void TfrmMain::btnScanRecordsClick() {
    showPage(recordsPage_);
    reloadRecordsPage();
}

void TfrmMain::btnScanPaperClick() {
    showPage(scanPage_);
    // The error grid is read only after a batch has been scanned in this run; with no current
    // batch there is nothing to list.
    if (!PubBusinessInfo.CurrBatchId.isEmpty()) {
        reloadErrorGrid(true);
    }
}

// ---------------------------------------------------------------- start-up

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // showEvent arrives on every show, including after a minimise; start-up runs only on the
    // first.
    if (startupStarted_) {
        return;
    }
    startupStarted_ = true;
    // The maker's link already names the maker: the panel beside it gives
    // the version, not the name a second time.
    const QString version =
        VersionPanelText(kMakerName, LoginInfo.SysVerCaption, LoginInfo.ClientType != 18);
    // These editions show the version as plain text; the others link it to the maker's site. The
    // text is escaped either way because the label renders rich text.
    if (LoginInfo.ClientType == 3 || LoginInfo.ClientType == 9 || LoginInfo.ClientType == 12 ||
        LoginInfo.ClientType == 18) {
        lblVersion_->setText(version.toHtmlEscaped());
    } else {
        lblVersion_->setText(QStringLiteral("<a href='https://www.mirvo.example/tallisk'>%1</a>")
                                 .arg(version.toHtmlEscaped()));
        lblVersion_->setOpenExternalLinks(true);
    }
    lblVersion_->setAccessibleName(LoginInfo.SysVerCaption);
    const TSignInFields user = LoginInfo.signIn();
    lblUser_->setText(user.UserName + QStringLiteral(" [") + user.LoginID + u']');
    // Read once here; startScan puts the MAC address in front of every batch id when naming
    // scanned files.
    LoginInfo.MacAddr = GetMacAddress();
    isScanning_ = false;
    showPage(scanPage_);
    // The image-folder field, which lets a scan read files from a folder instead of the scanner,
    // appears only with SYSTEM/debug set to 1.
    const bool debug = SettingIs("debug", "0", "1");
    scanPage_->lblImageFolder->setVisible(debug);
    scanPage_->edtImageFolder->setVisible(debug);
    // Start-up runs later from the event loop, after options_.startDelayMs, while the log and
    // exception timers start at once.
    QTimer::singleShot(options_.startDelayMs, this, &TfrmMain::runStartup);
    logTimer_->start();
    exceptionTimer_->start();
}

void TfrmMain::runStartup() {
    // Each step's text is shown in the waiting panel as the step starts. Steps run in the order
    // they are added, and the later ones rely on the dm_ created by the first.
    startup_ = new TStepSequence(this);
    startup_->Add(tr("创建数据模块...."), [this] {
        dm_ = std::make_unique<TDM>();
        // A store that opened with an error is reported but not replaced. Start-up continues and
        // the models are still bound below.
        if (!dm_->connected() && !dm_->openError().isEmpty()) {
            // The file is left as it is: the operator decides what to do with it.
            dialogs().Error(this, tr("本地数据库文件已损坏：%1\n该文件保持原样，未做任何改动。"
                                     "请从备份恢复该文件，或将其移走后重新启动程序以新建数据库。")
                                      .arg(LoginInfo.AdoConnStr));
        }
        batchModel_->setSourceModel(&dm_->aqyBatchInfo);
        paperModel_->setSourceModel(&dm_->aqyScanPaperData);
        errorModel_->setSourceModel(&dm_->aqyCurrScan);
        // Changing the focused batch re-reads its papers; changing the focused paper refreshes the
        // state label.
        connect(recordsPage_->grdBatches->selectionModel(), &QItemSelectionModel::currentRowChanged,
                this, &TfrmMain::reloadPaperGrid);
        connect(
            recordsPage_->grdPapers->selectionModel(), &QItemSelectionModel::currentRowChanged,
            this, [this](const QModelIndex& current) {
                recordsPage_->lblPaperState->setText(
                    current.isValid()
                        ? DisplayedState(paperModel_->Value(current.row(), "PaperState").toString())
                        : QString());
            });
    });
    startup_->Add(tr("是否清除历史数据...."), [this] {
        TfrmWaiting::HideWaiting();  // the next step shows it again
        openHistoryCleanUp(true);
    });
    // Brings the local database's structure up to date before any step reads or writes it.
    startup_->Add(tr("升级本地数据,可能需要几分钟...."), [this] { dm_->UpdateDBBySQL(); });
    startup_->Add(tr("同步基础数据...."), [this] { startBaseDataSync(); });
    startup_->Add(tr("设置扫描仪...."), [this] {
        CreateScanObj();
        ShowScannerState();
    });
    startup_->Add(tr("同步系统资源数据...."), [this] { restoreOptions(); });
    startup_->Add(tr("创建工作线程...."), [this] { CreateWorkThreads(); });
    // The one asynchronous step: the sequence moves on when syncClock calls next, and syncClock
    // calls it on each of its paths.
    startup_->AddAsync(tr("时间同步...."),
                       [this](const TStepSequence::Next& next) { syncClock(next); });
    startup_->Add(tr("创建相关文件夹...."), [] { ForceFolder(LoginInfo.LocalJSONPath); });
    startup_->Add(tr("加载本地模板数据...."), [this] { loadLocalTemplates(); });
    startup_->Add(tr("恢复任务...."), [this] {
        // Lines of config.ini that could not be read: the program goes on
        // with the defaults, the operator learns which.
        for (const QString& problem : SettingsFileProblems()) {
            AddTips(tr("配置文件损坏"), problem, QStringLiteral("0"), QStringLiteral("重要"));
        }
        // Pending work is restored with the scan page's auto-upload choice, which restoreOptions
        // set earlier in the sequence.
        RestorePendingWork(this, dm_->connection(), scanPage_->chkAutoUpload->isChecked());
    });
    connect(startup_, &TStepSequence::stepStarted, this,
            [this](const QString& text) { TfrmWaiting::ShowWaiting(this, text, 5); });
    connect(startup_, &TStepSequence::finished, this, [this](bool completed) {
        TfrmWaiting::HideWaiting();
        // Only a completed sequence polls the platform and opens the scan page; startupDone_ is
        // set and the signal sent either way.
        if (completed) {
            PollExceptionPapers();
            btnScanPaperClick();
        }
        startupDone_ = true;
        emit startupFinished();
    });
    startup_->Start();
}

void TfrmMain::startBaseDataSync() {
    TWebServiceClass* platform = service();
    if (platform == nullptr) {
        return;
    }
    // Shared, so the sink lives as long as the pool job holds it, after this function has
    // returned.
    auto tips = std::make_shared<TWindowTips>(this);
    // The completion is empty and the step returns at once, so start-up does not wait for the sync
    // to finish.
    RunAsyncVoid(
        this,
        [platform, tips] {
            {
                // A connection of the pool thread's own: connections belong
                // to the thread that opened them.
                TDbConnection connection(LoginInfo.AdoConnStr);
                TSyncStudent job(platform, connection.database(), tips.get());
                // The job resumes from the time stamp saved under SYSTEM/LastSync.
                job.FTimeStamp =
                    ReadString(QStringLiteral("SYSTEM"), QStringLiteral("LastSync"), {});
                job.SyncStudentFormWeb();
            }
            // Old log files are deleted on the same pool thread, after the sync, once the block
            // above has closed its connection.
            DeleteExpiredLogFiles(QDate::currentDate());
        },
        [] {});
}

void TfrmMain::restoreOptions() {
    // The default "1" makes the correction checked on a first run.
    scannerPage_->chkCorrectSetting->setChecked(SettingIs("CorrectScannerSetting", "1", "1"));
    {
        const QSignalBlocker block(settingsPage_->cbxSkin);
        settingsPage_->cbxSkin->setCurrentIndex(LoginInfo.DefUIStyle ? 0 : 1);
    }
    {
        const QSignalBlocker block(settingsPage_->cbxLanguage);
        const int language = settingsPage_->cbxLanguage->findData(LanguageSetting());
        // A stored language that is not in the list gives findData -1, and the first entry is
        // shown instead.
        settingsPage_->cbxLanguage->setCurrentIndex(std::max(language, 0));
    }
    bool ok = false;
    int examType = SettingInt(kSystem, "ExamType", "0", &ok);
    // Any value outside 0..2 is logged and replaced by 0. The handler is then called directly
    // because the signal was blocked, so the page's widgets and the exam list update exactly once.
    if (!ok || examType < 0 || examType > 2) {
        WriteLog(QStringLiteral("TfrmMain.TimerStartTimer"),
                 QStringLiteral("SYSTEM/ExamType is not an exam type index"), LogError);
        examType = 0;
    }
    {
        const QSignalBlocker block(scanPage_->cbxExamType);
        scanPage_->cbxExamType->setCurrentIndex(examType);
    }
    cbxExamTypeChange(examType);
    // Both detect-type boxes are fixed at index 1 and locked, whatever DETECT_TYPE holds.
    for (QComboBox* mode : {scanPage_->cbxDetectType, recordsPage_->cbxDetectType}) {
        mode->setCurrentIndex(1);
        mode->setEnabled(false);
    }
    const bool autoUpload = SettingIs("AUTO_UPLOAD", "1", "1");
    scanPage_->chkAutoUpload->setChecked(autoUpload);
    recordsPage_->chkAutoUpload->setChecked(autoUpload);
    scanPage_->chkMixScan->setChecked(SettingIs("MIXSCAN", "1", "1"));
    int threshold = SettingInt(kSystem, "MatchingThreshold", "4", &ok);
    // An unreadable threshold or one outside 0..9 falls back to 4.
    if (!ok || threshold < 0 || threshold > 9) {
        threshold = 4;
    }
    {
        const QSignalBlocker block(settingsPage_->sldThreshold);
        settingsPage_->sldThreshold->setValue(threshold);
    }
    settingsPage_->lblThreshold->setText(QString::number(threshold));
    settingsPage_->chkDoubtCheck->setChecked(DoubtCheckEnabled());
    // The slider's signal was blocked, so the no-intercept box that 0 implies is set by calling
    // the handler. This happens before startupDone_, so the value is written but no saved note
    // appears.
    if (threshold == 0) {
        sldThresholdChange(0);
    }
    // An empty focus id selects the first batch when there is one.
    reloadBatchList(QString());
}

void TfrmMain::CreateWorkThreads() {
    // The pool builds its detector objects through this factory, one TDetectObjJSON each.
    pool_ =
        std::make_unique<TWorkThreads>(*this, [] { return std::make_unique<TDetectObjJSON>(); });
    // Returns the number of upload workers created; the reading count is fixed at 1 and its box
    // locked.
    const int uploads = pool_->CreateWorkThreads();
    settingsPage_->spnDetectCount->setValue(1);
    settingsPage_->spnDetectCount->setEnabled(false);
    // 0 is a valid count (no uploads from this workstation), so the box
    // can show it.
    settingsPage_->spnUploadCount->setMinimum(0);
    settingsPage_->spnUploadCount->setValue(uploads);
}

void TfrmMain::syncClock(const std::function<void()>& next) {
    TWebServiceClass* platform = service();
    if (platform == nullptr) {
        next();
        return;
    }
    // Copied, so the pool thread holds its own setter rather than reading options_ through this.
    const TClockSetter setClock = options_.setClock;
    RunAsync(
        this,
        [platform, setClock] {
            // The platform request and the clock setting both run off the window's thread.
            return SyncLocalDatetime(platform->getCurrentTime(), setClock,
                                     [] { return QDateTime::currentDateTime(); });
        },
        [this, platform, next](const TClockSyncResult& result) {
            if (result.synchronised) {
                next();
                return;
            }
            // On failure a fresh platform time is fetched for the warning. next runs only after
            // the warning returns, so start-up waits for the operator.
            RunAsync(
                this, [platform] { return platform->getCurrentTime(); },
                [this, next](const QString& time) {
                    dialogs().Warn(this, ClockSyncWarning(time));
                    next();
                });
        });
}

void TfrmMain::loadLocalTemplates() {
    const QStringList keys = LoadLocalTemplates();
    // Example: keys A and B give the count 2 followed by "~A~B".
    QString text = tr("加载本地模板JSON完成，共【%1】笔！").arg(keys.size());
    for (const QString& key : keys) {
        text += u'~' + key;
    }
    AddTips(tr("加载本地模板JSON完成"), text, QStringLiteral("0"), QString());
}

// ---------------------------------------------------------------- shut-down

void TfrmMain::closeEvent(QCloseEvent* event) {
    // closed_ is set only at the end of shutdown, so only the close() that shutdown itself calls
    // is accepted here. Every earlier close is ignored, and it may start the shutdown.
    if (closed_) {
        event->accept();
        return;
    }
    event->ignore();
    // A further close request while shutdown is pending or running is dropped.
    if (closing_) {
        return;
    }
    if (isScanning_) {
        dialogs().Inform(this, tr("正在扫描，请先停止扫描再退出系统。"));
        return;
    }
    // The exit question counts the queued reading and upload tasks and the sheets the store still
    // holds unfinished; with no store, it counts none of the latter.
    const TUnfinishedSheets stored =
        dm_ != nullptr ? UnfinishedSheetsInStore(dm_->connection()) : TUnfinishedSheets{};
    if (!dialogs().Confirm(this, ExitQuestion(DetectTaskQty(), UploadTaskQty(), stored))) {
        return;
    }
    closing_ = true;
    // Deferred to the event loop, so the close event returns before the teardown begins.
    QTimer::singleShot(0, this, &TfrmMain::shutdown);
}

void TfrmMain::shutdown() {
    // The window stays disabled for the whole teardown; the processEvents in each step runs queued
    // work but no user input.
    setEnabled(false);
    if (startup_ != nullptr) {
        // A start-up still under way is stopped, so no further step builds what is being torn
        // down.
        startup_->Stop();
    }
    // Each step shows its text, lets the panel paint, and logs a std::exception instead of passing
    // it on, so a failing step does not keep the later steps from running.
    const auto step = [this](const QString& text, const std::function<void()>& work) {
        TfrmWaiting::ShowWaiting(this, text, 5);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        try {
            work();
        } catch (const std::exception& error) {
            WriteLog(QStringLiteral("TfrmMain.FormDestroy"), QString::fromUtf8(error.what()),
                     LogError);
        }
    };
    // Workers stop before the scanner and the store they use are removed. Settings are saved while
    // the pages still exist, and the store is closed before it is compacted.
    step(tr("停止工作任务...."), [this] {
        if (pool_ != nullptr) {
            pool_->FreeWorkThreads();
            // A worker finishing its paper still stores it through this
            // thread, so the wait runs this thread's events.
            if (!pool_->WaitForStopped(options_.threadStopWaitMs)) {
                WriteLog(QStringLiteral("TfrmMain.FormDestroy"),
                         QStringLiteral("a worker did not stop in time"), LogError);
            }
            pool_.reset();
        }
    });
    step(tr("保存用户个人参数...."), [this] { SaveUserParams(); });
    step(tr("释放扫描仪...."), [this] { scanner_.reset(); });
    step(tr("销毁数据模块...."), [this] {
        // Pending pool jobs, such as the base-data sync with its own connection, get up to
        // threadStopWaitMs before the models unbind and dm_ is destroyed.
        WaitForBackgroundWork(options_.threadStopWaitMs);
        for (TStoreGridModel* model : {batchModel_, paperModel_, errorModel_}) {
            model->setSourceModel(nullptr);
        }
        dm_.reset();
    });
    step(tr("压缩本地数据库...."), [] {
        // Compacted only when the database file exists.
        if (QFileInfo::exists(LoginInfo.AdoConnStr)) {
            CompactDatabase(LoginInfo.AdoConnStr, QString());
        }
    });
    // The task lists are written to file after the workers that took from them have stopped.
    step(tr("保存任务...."), [] { SaveTaskToFile(); });
    const TSignInFields user = LoginInfo.signIn();
    WriteLog(QStringLiteral("TfrmMain.FormCloseQuery"),
             user.LoginID + QStringLiteral(" 退出系统! ") + LoginInfo.SysVer, LogInfo);
    try {
        FlushLog();
    } catch (const EInOutError& error) {
        qWarning("cannot write the log: %s", qPrintable(error.message()));
    }
    TfrmWaiting::HideWaiting();
    logTimer_->stop();
    exceptionTimer_->stop();
    // Set before close(), so the closeEvent that close() triggers is accepted.
    closed_ = true;
    emit shutdownFinished();
    close();
}

void TfrmMain::SaveUserParams() {
    // The thread counts are saved as the spin boxes' text.
    WriteString(QStringLiteral("THREAD"), QStringLiteral("DECOUNT"),
                settingsPage_->spnDetectCount->text());
    WriteString(QStringLiteral("THREAD"), QStringLiteral("UPCOUNT"),
                settingsPage_->spnUploadCount->text());
    WriteString(kSystem, QStringLiteral("UIStyle"),
                QString::number(settingsPage_->cbxSkin->currentIndex()));
    // normalGeometry gives the restored size even while maximised, so the screen size is not saved
    // as the normal size.
    const QRect frame = normalGeometry();
    WriteString(kSystem, QStringLiteral("MainWidth"), QString::number(frame.width()));
    WriteString(kSystem, QStringLiteral("MainHeight"), QString::number(frame.height()));
    // 2 means maximised, 1 minimised, 0 normal; the constructor acts only on 2.
    WriteString(kSystem, QStringLiteral("MainState"),
                isMaximized() ? QStringLiteral("2")
                              : (isMinimized() ? QStringLiteral("1") : QStringLiteral("0")));
    WriteString(kSystem, QStringLiteral("ExamType"),
                QString::number(scanPage_->cbxExamType->currentIndex()));
    WriteString(kSystem, QStringLiteral("DETECT_TYPE"),
                QString::number(scanPage_->cbxDetectType->currentIndex()));
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    WriteString(kSystem, QStringLiteral("AUTO_UPLOAD"),
                flag(scanPage_->chkAutoUpload->isChecked()));
    WriteString(kSystem, QStringLiteral("MIXSCAN"), flag(scanPage_->chkMixScan->isChecked()));
    WriteString(kSystem, QStringLiteral("CorrectScannerSetting"),
                flag(scannerPage_->chkCorrectSetting->isChecked()));
}

// ---------------------------------------------------------------- host

QSqlDatabase TfrmMain::Connection() {
    // An invalid QSqlDatabase before start-up creates the store and after shutdown destroys it.
    return dm_ != nullptr ? dm_->connection() : QSqlDatabase();
}

QString TfrmMain::SelectedBatchId() {
    const QModelIndex current = recordsPage_->grdBatches->currentIndex();
    // Empty when no batch row is focused in the records page.
    return current.isValid() ? batchModel_->Value(current.row(), "BatchID").toString() : QString();
}

bool TfrmMain::AutoRefreshChecked() {
    return scanPage_->chkAutoRefresh->isChecked();
}

bool TfrmMain::TotalProgressVisible() {
    // isHidden rather than isVisible, so the bar counts as shown even while the scan page is not
    // on screen.
    return !scanPage_->pbTotal->isHidden();
}

void TfrmMain::ShowDetErrCount(int value) {
    ShowCounter(scanPage_->lcdDetErr, value);
}

void TfrmMain::ShowUplErrCount(int value) {
    ShowCounter(scanPage_->lcdUplErr, value);
}

void TfrmMain::RefreshCurrentScan() {
    reloadErrorGrid(true);
}

void TfrmMain::AddTips(const QString& subject, const QString& tips, const QString& type,
                       const QString& level) {
    // The count on the status bar button is updated after every message.
    Messages().AddTips(subject, tips, type, level);
    showMessageCount();
}

void TfrmMain::ReachabilityChanged(TPeer peer, bool reachable, const QString& detail) {
    TPipelineHost::ReachabilityChanged(peer, reachable, detail);
    // outages_[0] holds the platform's outage and outages_[1] the object store's; a blank detail
    // reads as no answer. The banner shows one line for each outage and hides once both have
    // cleared.
    const int which = peer == TPeer::Platform ? 0 : 1;
    outages_[which] =
        reachable ? QString() : (detail.trimmed().isEmpty() ? tr("没有应答") : detail.trimmed());
    QStringList lines;
    if (!outages_[0].isEmpty()) {
        lines << tr("平台无法连接：%1。试卷留在本机，恢复后可一键重试").arg(outages_[0]);
    }
    if (!outages_[1].isEmpty()) {
        lines << tr("对象存储无法连接：%1。试卷留在本机，恢复后可一键重试").arg(outages_[1]);
    }
    lblOutage_->setText(lines.join(u'\n'));
    lblOutage_->setVisible(!lines.isEmpty());
}

void TfrmMain::showMessageCount() {
    btnMessages_->setText(TMessageList::CountCaption(Messages().Count()));
}

void TfrmMain::PaperNotice(int message, const TScanPaper& paper) {
    // When DeliverNotice reports that it delivered the notice, the window does nothing more with
    // it.
    if (DeliverNotice(message, paper)) {
        return;
    }
    // The batch counters change with every sheet, whichever batch is focused.
    if (pages_->currentWidget() == recordsPage_ && !storeRefresh_->isActive()) {
        storeRefresh_->start();
    }
    // Only for the batch focused in the batch list. Reading notices reload the error grid only
    // after it has been opened once; other notices always reload it. The focused row is kept by
    // position when that row still exists.
    if (SelectedBatchId() == paper.BatchID && (message != kDetectNotice || errorGridOpen_)) {
        const int row = scanPage_->grdErrors->currentIndex().row();
        reloadErrorGrid(false);
        if (row >= 0 && row < errorModel_->rowCount()) {
            scanPage_->grdErrors->selectRow(row);
        }
    }
}

void TfrmMain::DetectTaskQtyChanged(int value) {
    btnDetectQty_->setText(tr("待识别：%1").arg(value));
}

void TfrmMain::UploadTaskQtyChanged(int value) {
    btnUploadQty_->setText(tr("待上传：%1").arg(value));
}

// ---------------------------------------------------------------- scanner

void TfrmMain::CreateScanObj() {
    try {
        // An injected factory takes the place of the configured scanner. A null scanner leaves
        // scanner_ empty, and ShowScannerState then reports no connection.
        scanner_ = options_.createScanner ? options_.createScanner() : CreateConfiguredScanner();
        if (scanner_ == nullptr) {
            return;
        }
        connect(scanner_.get(), &TScannerControl::PageScanned, this, &TfrmMain::OnScanned);
        connect(scanner_.get(), &TScannerControl::BatchFinished, this, &TfrmMain::OnBatchFinished);
        const QString settings = LoginInfo.SysPath + scanner_->SettingsFileName();
        // Saved settings are loaded only when the driver has loaded and the file exists under
        // SysPath.
        if (scanner_->DriverLoaded() && QFileInfo::exists(settings)) {
            scanner_->LoadSettings(settings);
        }
    } catch (const std::exception& error) {
        // Exceptions are logged, not shown, so start-up goes on without a scanner.
        WriteLog(QStringLiteral("TfrmMain.CreateScanObj"), QString::fromUtf8(error.what()),
                 LogError);
    }
}

void TfrmMain::ShowScannerState() {
    // A scanner counts as connected only when its driver has loaded and its name is not empty.
    if (scanner_ != nullptr && scanner_->DriverLoaded() && !scanner_->ScannerName().isEmpty()) {
        lblScanner_->setStyleSheet(QString());
        lblScanner_->setText(tr("扫描仪：") + ShownScannerName(scanner_->ScannerName()));
        scannerPage_->lblDevice->setText(tr("当前扫描仪：") +
                                         ShownScannerName(scanner_->ScannerName()));
        if (scannerPage_->chkCorrectSetting->isChecked()) {
            // With the box checked, the scanner's settings are corrected for printColour_ each
            // time the state is shown, which the template fetched in btnBeginScanClick sets.
            scanner_->CorrectSettings(printColour_);
        }
    } else {
        lblScanner_->setStyleSheet(QStringLiteral("color:#d00000;"));
        lblScanner_->setText(tr("扫描仪连接不正常"));
        scannerPage_->lblDevice->setText(tr("没有连接扫描仪"));
    }
}

void TfrmMain::btnSelectScannerClick() {
    // A cancelled choice keeps the current scanner; the state is refreshed either way.
    std::unique_ptr<TScannerControl> chosen = SelectScanner(this);
    if (chosen != nullptr) {
        scanner_ = std::move(chosen);
        connect(scanner_.get(), &TScannerControl::PageScanned, this, &TfrmMain::OnScanned);
        connect(scanner_.get(), &TScannerControl::BatchFinished, this, &TfrmMain::OnBatchFinished);
        const QString settings = LoginInfo.SysPath + scanner_->SettingsFileName();
        if (QFileInfo::exists(settings)) {
            scanner_->LoadSettings(settings);
        }
    }
    ShowScannerState();
}

void TfrmMain::btnScannerSetupClick() {
    if (scanner_ != nullptr && scanner_->DriverLoaded()) {
        const QString settings = LoginInfo.SysPath + scanner_->SettingsFileName();
        if (QFileInfo::exists(settings)) {
            scanner_->LoadSettings(settings);
        }
        // Settings are loaded before the dialog so it opens with the saved values, and written
        // back after it whatever the operator did there.
        SetupScanner(*scanner_, this);
        scanner_->SaveSettings(settings);
    }
    ShowScannerState();
}

void TfrmMain::btnReconnectClick() {
    TfrmWaiting::ShowWaiting(this, tr("重新连接扫描仪...\r\n如果失败，请重新启动扫描仪，再尝试"),
                             5);
    scannerPage_->btnReconnect->setEnabled(false);
    // Runs 50 ms later from the event loop, after the waiting panel has had the chance to paint.
    // The old scanner is destroyed before the new one is created.
    QTimer::singleShot(50, this, [this] {
        scanner_.reset();
        CreateScanObj();
        ShowScannerState();
        scannerPage_->btnReconnect->setEnabled(true);
        TfrmWaiting::HideWaiting();
    });
}

// ---------------------------------------------------------------- choosers

void TfrmMain::cbxExamTypeChange(int index) {
    TScanPage* page = scanPage_;
    page->btnDeleteLocalTemplate->hide();
    const bool unit = index == 0;
    // Combo index 0, 1 and 2 map to exam types 1, 2 and 3. Index 0 is the one the code calls unit:
    // it needs no exam, course or paper, so the paper group and the progress widgets are turned
    // off.
    PubBusinessInfo.CurrExamType = ExamTypes(index + 1);
    page->grpPaper->setTitle(unit ? tr("试卷信息【失效】") : tr("试卷信息"));
    page->grpPaper->setEnabled(!unit);
    for (QWidget* widget :
         {static_cast<QWidget*>(page->lblTotal), static_cast<QWidget*>(page->pbTotal),
          static_cast<QWidget*>(page->lnkProgressDetail)}) {
        widget->setVisible(!unit);
    }
    ReloadExamList();
}

void TfrmMain::ReloadExamList() {
    // Each reload takes a new request number and voids any course request in flight, so an answer
    // that arrives after the choice changed is dropped.
    const int request = ++examRequest_;
    ++courseRequest_;
    {
        const QSignalBlocker b1(scanPage_->cbxExam), b2(scanPage_->cbxCourse),
            b3(scanPage_->cbxPaper);
        scanPage_->cbxExam->clear();
        scanPage_->cbxCourse->clear();
        scanPage_->cbxPaper->clear();
    }
    const int index = scanPage_->cbxExamType->currentIndex();
    TWebServiceClass* platform = service();
    // For the unit type, or with no service, the choosers stay empty; the signal still fires so
    // anything waiting on the load is released.
    if (index == 0 || platform == nullptr) {
        emit examListLoaded();
        return;
    }
    // The platform's type code is the combo index plus one; for example, index 2 sends "3".
    const QString type = QString::number(index + 1);
    RunAsync(
        this, [platform, type] { return platform->getItemExamList(type); },
        [this, request](const std::optional<ReturnItemExam>& answer) {
            if (request != examRequest_) {
                return;  // the choice changed meanwhile
            }
            if (answer && answer->result == QLatin1String("00")) {
                const QSignalBlocker block(scanPage_->cbxExam);
                for (const ItemExamBean& exam : answer->itemExamBeanArr) {
                    scanPage_->cbxExam->addItem(exam.examName, exam.itemExamId);
                }
            }
            emit examListLoaded();
            // The exam chosen last, while the platform still lists it.
            int choose = scanPage_->cbxExam->findData(
                ReadString(kSystem, QStringLiteral("LastExamId"), QString()));
            if (choose < 0 && scanPage_->cbxExam->count() > 0) {
                choose = 0;
            }
            // Adding the first item made it current with signals blocked. Going to -1 and then to
            // the choice makes currentIndexChanged fire, and cbxExamChange run, even when the
            // choice is index 0.
            scanPage_->cbxExam->setCurrentIndex(-1);
            scanPage_->cbxExam->setCurrentIndex(choose);
        });
}

QString TfrmMain::chosenExamId() const {
    return scanPage_->cbxExam->currentIndex() < 0 ? QString()
                                                  : scanPage_->cbxExam->currentData().toString();
}

void TfrmMain::cbxExamChange(int index) {
    // Voids earlier course answers only; an exam change leaves the exam request alone.
    const int request = ++courseRequest_;
    {
        const QSignalBlocker b1(scanPage_->cbxCourse), b2(scanPage_->cbxPaper);
        scanPage_->cbxCourse->clear();
        scanPage_->cbxPaper->clear();
    }
    TWebServiceClass* platform = service();
    if (index < 0 || platform == nullptr) {
        emit coursesLoaded();
        return;
    }
    // The exam id is taken from the index the signal gave, not from the chooser's current state.
    const QString examId = scanPage_->cbxExam->itemData(index).toString();
    const QString type = QString::number(scanPage_->cbxExamType->currentIndex() + 1);
    RunAsync(
        this, [platform, examId, type] { return platform->getItemExamCoursInfo(examId, type); },
        [this, request](const std::optional<ReturnItemExamCoursInfo>& answer) {
            if (request != courseRequest_) {
                return;
            }
            int choose = -1;
            // choose becomes the first row whose paper id matches SYSTEM/LastPaperId.
            const QString lastPaper = ReadString(kSystem, QStringLiteral("LastPaperId"), QString());
            if (answer && answer->result == QLatin1String("00")) {
                // While this flag is set, the course-to-paper forwarding and cbxPaperChange stay
                // idle as both lists fill.
                syncingChoosers_ = true;
                const QSignalBlocker b1(scanPage_->cbxCourse), b2(scanPage_->cbxPaper);
                for (const ItemExamCoursInfoBean& entry : answer->itemExamCoursInfoBean) {
                    const TCoursePaperData item{entry.examCrousId, entry.coursId,
                                                entry.coursName,   entry.labelId,
                                                entry.labelName,   entry.paperOrder};
                    scanPage_->cbxCourse->addItem(item.CourseName, QVariant::fromValue(item));
                    scanPage_->cbxPaper->addItem(
                        item.PaperName.isEmpty() ? tr("无") : item.PaperName,
                        QVariant::fromValue(item));
                    if (choose < 0 && !lastPaper.isEmpty() && item.PaperID == lastPaper) {
                        choose = scanPage_->cbxCourse->count() - 1;
                    }
                }
                // Both reset to -1, so the setCurrentIndex below raises a change even for row 0.
                scanPage_->cbxCourse->setCurrentIndex(-1);
                scanPage_->cbxPaper->setCurrentIndex(-1);
                syncingChoosers_ = false;
            }
            // A paper is chosen for the operator only when there is no other:
            // a stack scanned under a paper nobody chose is held sheet by sheet.
            if (choose < 0 && scanPage_->cbxCourse->count() == 1) {
                choose = 0;
            }
            if (choose >= 0) {
                scanPage_->cbxCourse->setCurrentIndex(choose);
            } else {
                // With no paper chosen, FindScanInfoTotal only resets the bar to "0 / 0" and sends
                // no request.
                FindScanInfoTotal();
            }
            emit coursesLoaded();
        });
}

void TfrmMain::cbxPaperChange(int index) {
    if (syncingChoosers_) {
        // Ignored while the lists are being filled.
        return;
    }
    // Keeps the course chooser on the same row. Its own handler then finds the two indexes equal
    // and stops, so the two choosers do not chase each other.
    if (index != scanPage_->cbxCourse->currentIndex()) {
        scanPage_->cbxCourse->setCurrentIndex(index);
    }
    bool localTemplate = false;
    if (index >= 0) {
        const auto item = scanPage_->cbxPaper->itemData(index).value<TCoursePaperData>();
        // The delete button shows only when the file <LocalJSONPath><PaperID>.json exists.
        localTemplate =
            QFileInfo::exists(LoginInfo.LocalJSONPath + item.PaperID + QStringLiteral(".json"));
    }
    scanPage_->btnDeleteLocalTemplate->setVisible(localTemplate);
    if (index >= 0) {
        // A real choice is remembered for the next chooser load; an emptied chooser is not.
        rememberChoice();
    }
    FindScanInfoTotal();
}

void TfrmMain::rememberChoice() {
    // The course goes with the paper: both choosers list the same rows.
    WriteString(kSystem, QStringLiteral("LastExamId"), chosenExamId());
    WriteString(kSystem, QStringLiteral("LastPaperId"),
                scanPage_->cbxPaper->currentData().value<TCoursePaperData>().PaperID);
}

bool TfrmMain::ChoosePaper(const QString& paperId) {
    // Matches on PaperID. Selecting the row runs cbxPaperChange just as the operator's own choice
    // would; false when no row holds the paper.
    for (int i = 0; i < scanPage_->cbxPaper->count(); ++i) {
        if (scanPage_->cbxPaper->itemData(i).value<TCoursePaperData>().PaperID == paperId) {
            scanPage_->cbxPaper->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

void TfrmMain::btnDeleteLocalTemplateClick() {
    const int index = scanPage_->cbxPaper->currentIndex();
    if (!dialogs().Confirm(
            this, tr("确定删除【%1】的本地模板数据吗？").arg(scanPage_->cbxPaper->currentText()))) {
        return;
    }
    if (index < 0 || scanPage_->cbxCourse->currentIndex() < 0) {
        return;
    }
    const auto item = scanPage_->cbxPaper->itemData(index).value<TCoursePaperData>();
    const QString file = LoginInfo.LocalJSONPath + item.PaperID + QStringLiteral(".json");
    // The cached template is dropped only once the file is gone; when the removal fails, nothing
    // is reported.
    if (QFileInfo::exists(file) && QFile::remove(file)) {
        DropLocalTemplate(item.PaperID);
        dialogs().Inform(this, tr("删除成功！"));
        scanPage_->btnDeleteLocalTemplate->hide();
    }
}

void TfrmMain::FindScanInfoTotal() {
    QProgressBar* bar = scanPage_->pbTotal;
    // Reset at once, so a previous paper's count never shows while an answer is awaited or when
    // nothing is chosen.
    bar->setRange(0, 1);
    bar->setValue(0);
    bar->setFormat(QStringLiteral("0 / 0"));
    // Taken before the early return, so an answer still in flight for the previous paper is
    // discarded even when no new request is sent.
    const int request = ++totalRequest_;
    TWebServiceClass* platform = service();
    const int typeIndex = scanPage_->cbxExamType->currentIndex();
    if (platform == nullptr || typeIndex == 0 || scanPage_->cbxExam->currentIndex() < 0 ||
        scanPage_->cbxCourse->currentIndex() < 0 || scanPage_->cbxPaper->currentIndex() < 0) {
        return;
    }
    const QString type = QString::number(typeIndex + 1);
    const QString examId = chosenExamId();
    const QString courseId = scanPage_->cbxCourse->currentData().value<TCoursePaperData>().CourseID;
    RunAsync(
        this,
        [platform, type, examId, courseId] {
            return platform->findScanInfoTotal(type, examId, courseId);
        },
        [this, request](const std::optional<ReturnScanInfo>& answer) {
            if (request != totalRequest_) {
                return;
            }
            QProgressBar* total = scanPage_->pbTotal;
            // Without the platform's figures the bar says so: "0 / 0" would
            // read as a paper nobody is to sit.
            if (!answer || answer->result != QLatin1String("00") ||
                answer->scanInfoBeans.size() != 1) {
                total->setFormat(!answer ? tr("平台无应答") : tr("进度未知"));
                total->setToolTip(!answer ? tr("平台没有应答，扫描总数未知")
                                          : tr("平台没有给出这份试卷的扫描总数"));
                return;
            }
            total->setToolTip(tr("已扫描数量 / 扫描总数"));
            const ScanInfoBean& info = answer->scanInfoBeans.front();
            total->setFormat(QStringLiteral("%1 / %2").arg(info.already_scan, info.row_num));
            // Example: already_scan "37" and row_num "80" show "37 / 80" with range 0..80 and
            // value 37. A row_num of 0 gives range 0..1, so the bar never becomes a busy
            // indicator, and a scanned count above the total is clamped to the maximum.
            total->setRange(0, qMax(1, info.row_num.toInt()));
            total->setValue(qBound(0, info.already_scan.toInt(), total->maximum()));
        });
}

void TfrmMain::lnkProgressDetailClick() {
    // The bar is refreshed on every click, even when the progress window then does not open.
    FindScanInfoTotal();
    const int typeIndex = scanPage_->cbxExamType->currentIndex();
    if (typeIndex == 0 || scanPage_->cbxExam->currentIndex() < 0 ||
        scanPage_->cbxCourse->currentIndex() < 0 || scanPage_->cbxPaper->currentIndex() < 0) {
        return;
    }
    TfrmScanProgress::ShowScanProgress(
        service(), QString::number(typeIndex + 1), chosenExamId(),
        scanPage_->cbxExam->currentText(), scanPage_->cbxCourse->currentText(),
        scanPage_->cbxCourse->currentData().value<TCoursePaperData>().CourseID, this);
}

// ---------------------------------------------------------------- scan

void TfrmMain::btnBeginScanClick() {
    // The button is off while a template fetch is running, so a click that arrives meanwhile does
    // nothing.
    if (isScanning_ || dm_ == nullptr || !scanPage_->btnBeginScan->isEnabled()) {
        return;
    }
    // Without room on the image drive the scan does not start. The clean-up window is offered, and
    // the scan page is reloaded when it removed anything.
    if (!HasRoomToScan(options_.freeSpace(LoginInfo.ImagePath))) {
        dialogs().Warn(this, DiskFullWarning(LoginInfo.ImagePath));
        if (openHistoryCleanUp()) {
            btnScanPaperClick();
        }
        return;
    }
    // Reset for every scan, so nothing of the previous batch carries over into the new one.
    PubBusinessInfo = TPubBusinessInfo{};
    PubBusinessInfo.CurrExamType = ExamTypes(scanPage_->cbxExamType->currentIndex() + 1);
    if (PubBusinessInfo.CurrExamType == ExamTypes::Exam_Unit) {
        // Unit exams skip the template: every label model is dropped, the print colour is unknown,
        // and the batch begins with no upload path.
        DropLabelModel();
        printColour_ = TPrintColour::Unknown;
        beginScanWithUploadPath(QString());
        return;
    }
    // The first chooser still unset is opened for the operator, and nothing starts.
    switch (FirstMissingChoice(scanPage_->cbxExam->currentIndex() >= 0,
                               scanPage_->cbxCourse->currentIndex() >= 0,
                               scanPage_->cbxPaper->currentIndex() >= 0)) {
        case TMissingChoice::Exam:
            scanPage_->cbxExam->showPopup();
            return;
        case TMissingChoice::Course:
            scanPage_->cbxCourse->showPopup();
            return;
        case TMissingChoice::Paper:
            scanPage_->cbxPaper->showPopup();
            return;
        case TMissingChoice::None:
            break;
    }
    const auto item = scanPage_->cbxPaper->currentData().value<TCoursePaperData>();
    PubBusinessInfo.CurrExamID = chosenExamId();
    PubBusinessInfo.CurrExamName = scanPage_->cbxExam->currentText();
    PubBusinessInfo.CurrCourseID = item.CourseID;
    PubBusinessInfo.CurrCourseName = item.CourseName;
    PubBusinessInfo.CurrPaperId = item.PaperID;
    PubBusinessInfo.CurrPaperName = item.PaperName;
    PubBusinessInfo.CurrPaperOrder = item.paperOrder;
    // This paper's label model is dropped, so the fetch below reads its template afresh.
    DropLabelModel(item.PaperID);
    scanPage_->btnBeginScan->setEnabled(false);
    TfrmWaiting::ShowWaiting(this, tr("获取试卷模板...."), 2);
    const QString paperId = item.PaperID;
    RunAsync(
        this,
        [paperId] {
            // The template comes from the label model just fetched (or the
            // local template): its print colour sets the scanner's dropout.
            const QString hostDir = GetUploadPath(paperId);
            QString templateText;
            GetTemplateJson(paperId, templateText);
            return std::make_pair(hostDir, PrintColourOfTemplate(templateText));
        },
        [this](const std::pair<QString, TPrintColour>& found) {
            const QString& hostDir = found.first;
            printColour_ = found.second;
            TfrmWaiting::HideWaiting();
            scanPage_->btnBeginScan->setEnabled(true);
            // An empty upload path stops the scan here, before any batch exists.
            if (hostDir.isEmpty()) {
                dialogs().Error(this, tr("获取上传路径失败，请重试！"));
                return;
            }
            beginScanWithUploadPath(hostDir);
        });
}

void TfrmMain::beginScanWithUploadPath(const QString& hostDir) {
    PubBusinessInfo.CurrHostDir = hostDir;
    // The folder <ImagePath><batchId> and, in startScan, the scanner's file prefix
    // <MacAddr><batchId> are both derived from this id.
    const QString batchId = TScanSession::UnusedBatchId(*dm_);
    const QString folder = LoginInfo.ImagePath + batchId;
    try {
        ForceFolder(folder);
    } catch (const EInOutError&) {
        dialogs().Error(this, tr("创建文件夹失败:") + folder);
        return;
    }
    TScanOptions scanOptions;
    scanOptions.autoUpload = scanPage_->chkAutoUpload->isChecked();
    scanOptions.mixScan = scanPage_->chkMixScan->isChecked();
    scanOptions.detectType = scanPage_->cbxDetectType->currentIndex();
    session_ = std::make_unique<TScanSession>(*dm_, scanOptions);
    scanStopTold_ = false;
    QString error;
    // Begin writes the batch to the store. On failure the session is dropped and nothing has been
    // locked.
    if (!session_->Begin(batchId, error)) {
        session_.reset();
        dialogs().Error(this, tr("生成扫描批次到数据库失败，操作中止!"));
        return;
    }
    reloadBatchList(batchId);
    // The new batch must be found and focused in the re-read list, because SelectedBatchId is what
    // notices and the review window read.
    if (!focusBatch(batchId)) {
        session_.reset();
        dialogs().Error(this, tr("没有找到新生成扫描批次号，操作中止!"));
        return;
    }
    reloadErrorGrid(false);
    FindScanInfoTotal();
    // With cumulative counting on, the scanned count carries over from earlier batches; the two
    // error counters always restart.
    if (!scanPage_->chkCumulative->isChecked()) {
        ResetCounter(scanPage_->lcdScanned);
    }
    ResetCounter(scanPage_->lcdDetErr);
    ResetCounter(scanPage_->lcdUplErr);
    // Locked and flagged before the scanner starts, so OnScanned accepts the pages that arrive
    // from it.
    lockForScan(true);
    isScanning_ = true;
    TfrmWaiting::ShowWaiting(this, tr("正在扫描中...."), 2);
    startScan();
}

void TfrmMain::startScan() {
    // A folder in the debug field takes the place of the scanner. isVisibleTo looks at the field's
    // own visibility on the page, so a folder typed while debug is off is ignored.
    const QString folder = scanPage_->edtImageFolder->isVisibleTo(scanPage_)
                               ? scanPage_->edtImageFolder->text().trimmed()
                               : QString();
    if (!folder.isEmpty()) {
        folderScanner_ = CreateFolderScanner(folder);
        activeScanner_ = folderScanner_.get();
        connect(activeScanner_, &TScannerControl::PageScanned, this, &TfrmMain::OnScanned);
        connect(activeScanner_, &TScannerControl::BatchFinished, this, &TfrmMain::OnBatchFinished);
    } else {
        ShowScannerState();
        if (scanner_ == nullptr || !scanner_->DriverLoaded()) {
            // Without a usable scanner, the batch ends at once through the normal finish path,
            // which unlocks the page; with an empty problem no error is shown.
            OnBatchFinished(false, QString());
            return;
        }
        activeScanner_ = scanner_.get();
    }
    QString error;
    const QString batchId = session_->BatchId();
    if (!activeScanner_->ScanBatch(LoginInfo.ImagePath + batchId, LoginInfo.MacAddr + batchId,
                                   &error)) {
        // A refused start also ends the batch, with a default text when the scanner gave no
        // reason.
        OnBatchFinished(false, error.isEmpty() ? tr("扫描仪无法开始扫描") : error);
    }
}

void TfrmMain::lockForScan(bool scanning) {
    TScanPage* page = scanPage_;
    page->btnBeginScan->setEnabled(!scanning);
    page->btnStopScan->setEnabled(scanning);
    for (QAction* action : {actScanner_, actSettings_, actRecords_, actScan_}) {
        action->setEnabled(!scanning);
    }
    for (QWidget* widget :
         {static_cast<QWidget*>(page->cbxExamType), static_cast<QWidget*>(page->grpPaper),
          static_cast<QWidget*>(page->chkAutoUpload), static_cast<QWidget*>(page->btnScannerSetup),
          static_cast<QWidget*>(page->chkMixScan), static_cast<QWidget*>(page->chkCumulative),
          static_cast<QWidget*>(page->edtImageFolder)}) {
        widget->setEnabled(!scanning);
    }
    if (!scanning) {
        // Unlocking does not simply enable the paper group, because unit exams keep it disabled.
        page->grpPaper->setEnabled(page->cbxExamType->currentIndex() != 0);
    }
    // The batch grid stops repainting for the length of the scan.
    recordsPage_->grdBatches->setUpdatesEnabled(!scanning);
}

void TfrmMain::CancelScan() {
    if (isScanning_ && activeScanner_ != nullptr) {
        scanPage_->btnStopScan->setEnabled(false);
        TfrmWaiting::ShowWaiting(this, tr("正在停止扫描...."), 2);
        // Only asks the scanner to stop; the stop completes in OnBatchFinished when the scanner
        // emits BatchFinished.
        activeScanner_->Cancel();
    }
}

void TfrmMain::OnScanned(int pageNumber, const QString& fileName) {
    // Pages from any scanner other than the active one, or pages that arrive after the scan ended,
    // are dropped; scanner_ stays connected even while a folder scanner is active.
    if (!isScanning_ || session_ == nullptr || sender() != activeScanner_) {
        return;
    }
    // The counter rises on each even page number, once for every two pages, counting sheets rather
    // than pages.
    if (pageNumber % 2 == 0) {
        ShowCounter(scanPage_->lcdScanned, CounterValue(scanPage_->lcdScanned) + 1);
    }
    const bool stored = session_->PageArrived(pageNumber, fileName);
    // A batch gone from the store stops the scan at once; OnBatchFinished then shows the error
    // dialog.
    if (session_->BatchMissing()) {
        AddTips(tr("扫描已停止"),
                tr("没有找到当前扫描批次 %1，扫描已停止").arg(session_->BatchId()),
                QStringLiteral("0"), QStringLiteral("重要"));
        activeScanner_->Cancel();
        return;
    }
    // A full disk or a page the store cannot take: the session keeps nothing
    // more. Said once, since pages keep arriving until the scanner stops.
    if (!session_->StopReason().isEmpty() && !scanStopTold_) {
        scanStopTold_ = true;
        AddTips(tr("扫描已停止"), session_->StopReason(), QStringLiteral("0"),
                QStringLiteral("重要"));
        activeScanner_->Cancel();
        dialogs().Warn(this, session_->StopReason());
        return;
    }
    if (stored) {
        // The status bar shows the reading queue's size after each stored page.
        SetDetectTaskQty(DetectTaskList.Count());
        // One reload of the grid for the sheets of the next moment, not a
        // query of the whole batch for every sheet.
        if (!scanGridRefresh_->isActive()) {
            scanGridRefresh_->start();
        }
    }
}

void TfrmMain::OnBatchFinished(bool cancelled, const QString& problem) {
    // A BatchFinished that arrives after the scan has already ended, for instance after a failed
    // start, is ignored.
    if (!isScanning_) {
        return;
    }
    QStringList unpaired;
    bool batchMissing = false;
    if (session_ != nullptr) {
        // Finish runs before the unpaired pages and the missing flag are read.
        session_->Finish();
        unpaired = session_->UnpairedPages();
        batchMissing = session_->BatchMissing();
    }
    isScanning_ = false;
    lockForScan(false);
    TfrmWaiting::HideWaiting();
    if (folderScanner_ != nullptr) {
        // Emitted by the folder scanner itself: it goes once the signal is done.
        folderScanner_.release()->deleteLater();
    }
    activeScanner_ = nullptr;
    // The batch list is re-read with the current batch focused, so its final counts show.
    reloadBatchList(PubBusinessInfo.CurrBatchId);
    reloadErrorGrid(true);
    FindScanInfoTotal();
    if (!unpaired.isEmpty()) {
        const QString pages = unpaired.join(u'\n');
        // The log keeps the designed text whatever the operator reads.
        WriteLog(QStringLiteral("TfrmMain.OnISISScanned"),
                 QStringLiteral("以下页面没有配对的正反面，未生成试卷记录：\n") + pages, LogError);
        const QString text = tr("以下页面没有配对的正反面，未生成试卷记录：\n") + pages;
        AddTips(tr("扫描页面未配对"), text, QStringLiteral("0"), QStringLiteral("重要"));
        dialogs().Warn(this, text);
    }
    // A missing batch outweighs the scanner's problem: only the batch error is shown.
    if (batchMissing) {
        dialogs().Error(this, tr("没有找到当前扫描批次，扫描已停止，请重新开始扫描！"));
    } else if (!problem.isEmpty()) {
        WriteLog(QStringLiteral("TfrmMain.ScanBatch"), problem, LogError);
        AddTips(tr("扫描仪异常"), problem, QStringLiteral("0"), QStringLiteral("重要"));
        dialogs().Error(this, problem);
    }
    Q_UNUSED(cancelled);
    emit scanFinished();
}

// ---------------------------------------------------------------- grids

void TfrmMain::reloadBatchList(const QString& focusBatchId) {
    if (dm_ == nullptr) {
        return;
    }
    try {
        // A failed query is logged, and the grid below arranges whatever rows the query then
        // holds.
        dm_->GetDataTbatchInfo(QString());
    } catch (const EDatabaseError& error) {
        WriteLog(QStringLiteral("TfrmMain.btnScanRecordsClick"), QString::fromUtf8(error.what()),
                 LogError);
    }
    // All rows are fetched, so rowCount, the footers and focusBatch see the whole list rather than
    // the first fetched part.
    FetchAllRows(dm_->aqyBatchInfo);
    recordsPage_->grdBatches->ArrangeColumns(*batchModel_, BatchListColumns());
    // Falls back to the first batch when the id is empty or no longer listed.
    if (!focusBatch(focusBatchId) && batchModel_->rowCount() > 0) {
        recordsPage_->grdBatches->selectRow(0);
    }
    updateFooters();
}

bool TfrmMain::focusBatch(const QString& batchId) {
    if (batchId.isEmpty()) {
        return false;
    }
    for (int row = 0; row < batchModel_->rowCount(); ++row) {
        if (batchModel_->Value(row, "BatchID").toString() == batchId) {
            recordsPage_->grdBatches->selectRow(row);
            return true;
        }
    }
    return false;
}

void TfrmMain::reloadPaperGrid() {
    if (dm_ == nullptr) {
        return;
    }
    try {
        dm_->GetDataScanPaperData(dm_->aqyScanPaperData, SelectedBatchId(), false);
    } catch (const EDatabaseError& error) {
        WriteLog(QStringLiteral("TfrmMain.reloadPaperGrid"), QString::fromUtf8(error.what()),
                 LogError);
    }
    FetchAllRows(dm_->aqyScanPaperData);
    recordsPage_->grdPapers->ArrangeColumns(*paperModel_, PaperGridColumns());
    // A reload drops the focus silently: the state label follows it.
    const QModelIndex current = recordsPage_->grdPapers->currentIndex();
    recordsPage_->lblPaperState->setText(
        current.isValid()
            ? DisplayedState(paperModel_->Value(current.row(), "PaperState").toString())
            : QString());
    // The standing bar's counts for the focused batch are read straight from the store.
    recordsPage_->barStanding->SetCounts(CountStandings(dm_->connection(), SelectedBatchId()));
    updateFooters();
}

void TfrmMain::reloadRecordsPage() {
    const QModelIndex paper = recordsPage_->grdPapers->currentIndex();
    const QString paperId =
        paper.isValid() ? paperModel_->Value(paper.row(), "id").toString() : QString();
    const QString batchId = SelectedBatchId();
    reloadBatchList(batchId);
    // The focused batch may be the same row as before: its papers are read
    // again all the same.
    reloadPaperGrid();
    // The paper focused before is found again by id; when it is gone, the focus stays wherever the
    // reload left it.
    focusPaper(paperId);
}

bool TfrmMain::focusPaper(const QString& paperId) {
    if (paperId.isEmpty()) {
        return false;
    }
    const int column = paperModel_->Column("id");
    for (int row = 0; row < paperModel_->rowCount(); ++row) {
        if (paperModel_->Value(row, "id").toString() == paperId) {
            // The current index is set as well as the selection, because openPaperReview and the
            // state label read the current index.
            recordsPage_->grdPapers->setCurrentIndex(paperModel_->index(row, column));
            recordsPage_->grdPapers->selectRow(row);
            return true;
        }
    }
    return false;
}

void TfrmMain::reloadErrorGrid(bool toLastRow) {
    if (dm_ == nullptr) {
        return;
    }
    // Exceptions only, during a scan too: a sheet waiting for its reading or
    // upload is not one.
    dm_->GetDataBySQL(dm_->aqyCurrScan, ExceptionPapersSql(), {PubBusinessInfo.CurrBatchId});
    // From now on, reading notices also reload this grid.
    errorGridOpen_ = true;
    FetchAllRows(dm_->aqyCurrScan);
    scanPage_->grdErrors->ArrangeColumns(*errorModel_, PaperGridColumns());
    if (toLastRow && errorModel_->rowCount() > 0) {
        scanPage_->grdErrors->selectRow(errorModel_->rowCount() - 1);
    }
    updateFooters();
    reloadSheetStrip();
}

void TfrmMain::reloadSheetStrip() {
    if (dm_ == nullptr) {
        return;
    }
    // The strip shows the newest TSheetStrip::kShownSheets sheets of the current batch, with
    // images read under ImagePath.
    scanPage_->lstSheets->SetFaces(
        NewestSheets(dm_->connection(), PubBusinessInfo.CurrBatchId, TSheetStrip::kShownSheets),
        LoginInfo.ImagePath);
}

void TfrmMain::openStripSheet(const QString& paperId) {
    // A sheet listed in the error grid opens in the review window; any other sheet just opens its
    // front image.
    for (int row = 0; row < errorModel_->rowCount(); ++row) {
        if (errorModel_->Value(row, "id").toString() == paperId) {
            scanPage_->grdErrors->selectRow(row);
            openPaperReview(true);
            return;
        }
    }
    for (const TSheetFace& face : scanPage_->lstSheets->Model()->Faces()) {
        if (face.id == paperId && !OpenStoredImage(face.frontPath)) {
            dialogs().Warn(this, tr("图像文件不存在：") + LoginInfo.ImagePath + face.frontPath);
        }
    }
}

void TfrmMain::updateFooters() {
    scanPage_->lblErrFooter->setText(tr("数目:%1").arg(errorModel_->rowCount()));
    recordsPage_->lblPaperFooter->setText(tr("数目:%1").arg(paperModel_->rowCount()));
    // Sums five batch columns over every row for the footer, with non-numeric values counting 0.
    // Example: two batches with NumCount 10 and 5 show 15 scanned sheets.
    int sums[5] = {0, 0, 0, 0, 0};
    const char* fields[5] = {"NumCount", "DetErrCount", "DetCount", "UplErrCount", "UplCount"};
    for (int row = 0; row < batchModel_->rowCount(); ++row) {
        for (int i = 0; i < 5; ++i) {
            sums[i] += batchModel_->Value(row, fields[i]).toInt();
        }
    }
    recordsPage_->lblBatchFooter->setText(
        tr("数目:%1    扫描张数:%2  识别异常:%3  识别正常:%4  无效上传:%5  有效上传:%6")
            .arg(batchModel_->rowCount())
            .arg(sums[0])
            .arg(sums[1])
            .arg(sums[2])
            .arg(sums[3])
            .arg(sums[4]));
}

void TfrmMain::openFocusedImages(bool front, bool back) {
    const QModelIndex current = scanPage_->grdErrors->currentIndex();
    if (!current.isValid()) {
        return;
    }
    if (front) {
        // Front and back are opened independently; a missing file gives no warning here.
        OpenStoredImage(errorModel_->Value(current.row(), "ImagePathA").toString());
    }
    if (back) {
        OpenStoredImage(errorModel_->Value(current.row(), "ImagePathB").toString());
    }
}

// ---------------------------------------------------------------- review

std::optional<TPaperToReview> TfrmMain::paperToReview(const QString& paperId, bool scanPage) {
    const bool autoUpload =
        scanPage ? scanPage_->chkAutoUpload->isChecked() : recordsPage_->chkAutoUpload->isChecked();
    std::optional<TPaperToReview> records = PaperToReview(Connection(), paperId, autoUpload);
    if (records) {
        // Papers and tasks are stamped with this window's address and a message id: 2 for a paper
        // from the scan page, 1 for everything else.
        const auto handle = reinterpret_cast<TWindowHandle>(this);
        records->paper.Handle = handle;
        records->paper.MsgId = scanPage ? 2 : 1;
        records->task.Handle = handle;
        records->task.MsgId = 1;
        if (scanPage) {
            // A paper from the scan page takes the exam type of the current scan.
            records->paper.ExamType = PubBusinessInfo.CurrExamType;
        }
    }
    return records;
}

void TfrmMain::openPaperReview(bool scanPage) {
    QTableView* grid = scanPage ? static_cast<QTableView*>(scanPage_->grdErrors)
                                : static_cast<QTableView*>(recordsPage_->grdPapers);
    TStoreGridModel* model = scanPage ? errorModel_ : paperModel_;
    const QModelIndex current = grid->currentIndex();
    if (dm_ == nullptr || model == nullptr) {
        return;
    }
    if (!current.isValid()) {
        dialogs().Inform(this, tr("请先在列表中选择一张试卷。"));
        return;
    }
    std::optional<TPaperToReview> records =
        paperToReview(model->Value(current.row(), "id").toString(), scanPage);
    if (!records) {
        // Gone from the store (cleaned up meanwhile): the list shows what is.
        dialogs().Warn(this, tr("这张试卷已不在本地数据中（可能已被清理），列表已重新读取。"));
        if (scanPage) {
            reloadErrorGrid(false);
        } else {
            reloadRecordsPage();
        }
        return;
    }
    TPaperInfoOptions review;
    review.dialogs = options_.dialogs;
    review.service = options_.service;
    review.connection = [this] { return Connection(); };
    // Uploads queued from the review window update the status bar's upload count.
    review.queueUpload = [this](const TScanPaper& paper, bool first) {
        SetUploadTaskQty(AddUploadTask(paper, first));
    };
    // Walking to another paper in the review window builds its records the same way as for the
    // first paper.
    review.openPaper = [this, scanPage](const QString& paperId) {
        return paperToReview(paperId, scanPage);
    };
    review.adjustTemplate = [this](QWidget* parent, const TDetectTaskData& task) {
        ShowTemplateAdjust(parent, task, dialogs());
    };
    TScanPaper paper = records->paper;
    // A false result from ShowPaperInfo leaves the grids untouched.
    if (!ShowPaperInfo(this, paper, records->task, review)) {
        return;
    }
    // The window may have walked on: the paper it showed last is focused.
    RefreshBatchErrCount(paper.BatchID);
    if (scanPage) {
        reloadErrorGrid(false);
        const int column = model->Column("id");
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->Value(row, "id").toString() == paper.ID) {
                // The current index is set as well as the selection, so the next detail click
                // opens that paper.
                grid->setCurrentIndex(model->index(row, column));
                grid->selectRow(row);
                break;
            }
        }
    } else {
        // The batch's counters changed with the paper.
        reloadRecordsPage();
        focusPaper(paper.ID);
    }
}

// ---------------------------------------------------------------- batch operations

void TfrmMain::stampForThisWindow(QList<TScanPaper>& papers) {
    for (TScanPaper& paper : papers) {
        // Stamped like papers opened from the records page: this window's address and message id
        // 1.
        paper.Handle = reinterpret_cast<TWindowHandle>(this);
        paper.MsgId = 1;
    }
}

void TfrmMain::stampForThisWindow(QList<TDetectTaskData>& tasks) {
    for (TDetectTaskData& task : tasks) {
        task.Handle = reinterpret_cast<TWindowHandle>(this);
        task.MsgId = 1;
    }
}

bool TfrmMain::haveBatch() {
    // False, with a hint to the operator, when there is no store or no focused batch.
    if (dm_ != nullptr && !SelectedBatchId().isEmpty()) {
        return true;
    }
    dialogs().Inform(this, tr("请先在列表中选择一个批次。"));
    return false;
}

void TfrmMain::btnRevokeClick() {
    // Read before any dialog, so the batch acted on is the one focused at the click.
    const QString batchId = SelectedBatchId();
    if (!haveBatch() || !dialogs().Confirm(this, tr("确定撤销当前批次中上传过的所有成绩吗？"))) {
        return;
    }
    TfrmWaiting::ShowWaiting(this, tr("正在生成撤消任务...."), 5);
    QList<TScanPaper> withdrawals = PlanWithdrawal(dm_->connection(), batchId);
    // No tasks are queued when the batch has nothing to withdraw; the records page is re-read
    // either way.
    if (!withdrawals.isEmpty()) {
        stampForThisWindow(withdrawals);
        SetUploadTaskQty(AddUploadTask(withdrawals, true));
    }
    TfrmWaiting::HideWaiting();
    btnScanRecordsClick();
}

void TfrmMain::btnRetryClick() {
    const QString batchId = SelectedBatchId();
    if (!haveBatch()) {
        return;
    }
    const bool autoUpload = recordsPage_->chkAutoUpload->isChecked();
    const TRetryCounts counts = CountRetry(dm_->connection(), batchId, autoUpload);
    const int kinds = ChooseRetryKinds(counts);
    if (kinds == 0) {
        return;
    }
    TfrmWaiting::ShowWaiting(this, tr("正在生成重试任务...."), 5);
    TRetryPlan plan = PlanRetry(dm_->connection(), batchId, autoUpload, kinds);
    if (plan.dropLabelModel) {
        // When the plan asks for it, the paper's label model is dropped before the reading tasks
        // are queued.
        DropLabelModel(plan.paperId);
    }
    stampForThisWindow(plan.detect);
    stampForThisWindow(plan.upload);
    if (!plan.detect.isEmpty()) {
        SetDetectTaskQty(AddDetectTask(plan.detect, true));
    }
    if (!plan.upload.isEmpty()) {
        SetUploadTaskQty(AddUploadTask(plan.upload, true));
    }
    TfrmWaiting::HideWaiting();
    btnScanRecordsClick();
    // Reports how many papers each queue gained, including 0 and 0.
    dialogs().Inform(this, tr("待识别增加 %1 张试卷， 待上传增加 %2 张试卷")
                               .arg(plan.detect.size())
                               .arg(plan.upload.size()));
}

int TfrmMain::ChooseRetryKinds(const TRetryCounts& counts) {
    // Returns a mask of retry kinds, or 0 for nothing. Only kinds with failures are offered, plus
    // both together when both have some; cancel always comes last and is the default. Example: 3
    // upload failures and none in reading give two choices, the upload retry and cancel.
    const QString held =
        counts.held > 0
            ? tr("\n另有 %1 张试卷待审核，保持待审核，请用“试卷详情”处理。").arg(counts.held)
            : QString();
    if (counts.uploads == 0 && counts.recognitions == 0) {
        // Nothing to queue: the question as it always was, then 0 and 0.
        return dialogs().Confirm(this, tr("确定一键重试吗?") + held) ? RetryAll : 0;
    }
    struct TChoice {
        QString caption;
        int kinds;
    };
    QList<TChoice> choices;
    if (counts.uploads > 0) {
        choices.append({tr("重新上传失败的试卷（%1 张）").arg(counts.uploads), RetryUploads});
    }
    if (counts.recognitions > 0) {
        choices.append(
            {tr("重新识别失败的试卷（%1 张）").arg(counts.recognitions), RetryRecognitions});
    }
    if (counts.uploads > 0 && counts.recognitions > 0) {
        choices.append(
            {tr("两者都重试（%1 张）").arg(counts.uploads + counts.recognitions), RetryAll});
    }
    choices.append({tr("取消"), 0});
    QStringList captions;
    for (const TChoice& choice : choices) {
        captions.append(choice.caption);
    }
    const QString text = tr("确定一键重试吗?\n上传失败 %1 张，识别失败 %2 张。")
                             .arg(counts.uploads)
                             .arg(counts.recognitions) +
                         held;
    const int chosen = dialogs().Choose(this, text, captions, int(captions.size()) - 1);
    // An index outside the list counts as cancel.
    return chosen >= 0 && chosen < choices.size() ? choices[chosen].kinds : 0;
}

void TfrmMain::ExchangeImageBatch() {
    // A walk already running, shown by walkCancel_ being set, blocks a second one.
    if (!haveBatch() || walkCancel_ != nullptr ||
        !dialogs().Confirm(this, tr("确定需要正反图像互换吗?"))) {
        return;
    }
    walkBatchFiles(tr("正在互换第 %1 张试卷"), tr("正反面互换时发生错误:"),
                   QStringLiteral("TfrmMain.ExchangeImageBatch"),
                   [](const TPaperFiles& paper, QString* error) {
                       return ExchangeFiles(paper.front, paper.back, error);
                   });
}

void TfrmMain::RotateImageBatch(double degrees) {
    const bool front = recordsPage_->chkFront->isChecked();
    const bool back = recordsPage_->chkBack->isChecked();
    // Checked before anything else, so the operator learns to choose a face before being asked to
    // confirm.
    if (!front && !back) {
        dialogs().Inform(this, tr("请选择正面或反面进行旋转"));
        return;
    }
    if (!haveBatch() || walkCancel_ != nullptr ||
        !dialogs().Confirm(this, tr("确定需要正反图像旋转吗?"))) {
        return;
    }
    walkBatchFiles(
        tr("正在旋转第 %1 张试卷"), tr("图像旋转时发生错误:"),
        QStringLiteral("TfrmMain.NRotateRight90_CurrClick"),
        [front, back, degrees](const TPaperFiles& paper, QString* error) {
            // An unchecked face becomes an empty path and is skipped, and so is a missing file.
            // The first image that fails to turn stops the paper with its name as the error.
            for (const QString& file :
                 {front ? paper.front : QString(), back ? paper.back : QString()}) {
                if (!file.isEmpty() && QFileInfo::exists(file) && !RotateImageFile(file, degrees)) {
                    *error = tr("无法旋转 ") + file;
                    return false;
                }
            }
            return true;
        });
}

void TfrmMain::walkBatchFiles(const QString& progressFormat, const QString& errorPrefix,
                              const QString& logSource,
                              std::function<bool(const TPaperFiles&, QString*)> step) {
    // The file list is read on this thread before the walk; the walk itself runs on a pool thread.
    const QList<TPaperFiles> papers = UnfinishedPaperFiles(dm_->connection(), SelectedBatchId());
    walkCancel_ = std::make_shared<std::atomic<bool>>(false);
    recordsPage_->btnStopOperation->setEnabled(true);
    TfrmWaiting::ShowWaiting(this, QString(), 5);
    // A copy, so the worker keeps the flag even after walkCancel_ has been reset.
    const std::shared_ptr<std::atomic<bool>> cancel = walkCancel_;
    // A guarded pointer, because progress updates posted to the application object may run after
    // the window is gone.
    QPointer<TfrmMain> self(this);
    struct TWalk {
        int done = 0;
        QString error;
    };
    RunAsync(
        this,
        [papers, step, cancel, progressFormat, self] {
            TWalk walk;
            walk.done = ForEachPaper(
                papers, step,
                [self, progressFormat](const QString& caption) {
                    // Progress is posted through qApp to the GUI thread and shown only while the
                    // waiting panel is still up, so a late update cannot reopen it after the walk
                    // has ended.
                    QMetaObject::invokeMethod(
                        qApp,
                        [self, text = progressFormat.arg(caption)] {
                            if (self != nullptr && TfrmWaiting::IsShown()) {
                                TfrmWaiting::ShowWaiting(self, text, 5);
                            }
                        },
                        Qt::QueuedConnection);
                },
                *cancel, &walk.error);
            return walk;
        },
        [this, errorPrefix, logSource](const TWalk& walk) {
            // Clearing walkCancel_ lets the next walk start and turns the stop button into a
            // no-op.
            walkCancel_.reset();
            recordsPage_->btnStopOperation->setEnabled(false);
            TfrmWaiting::HideWaiting();
            if (!walk.error.isEmpty()) {
                WriteLog(logSource, walk.error, LogError);
                dialogs().Error(this, errorPrefix + walk.error);
            }
            btnScanRecordsClick();
            // Carries the count that ForEachPaper returned, whether the walk ended normally or
            // not.
            emit batchOperationFinished(walk.done);
        });
}

bool TfrmMain::openHistoryCleanUp(bool onlyWhenDue) {
    // With onlyWhenDue the window opens only when a clean-up is due, as at start-up; the result
    // tells whether anything was cleaned.
    const bool cleaned =
        ShowHistoryCleanup(this, onlyWhenDue, options_.dialogs, options_.freeSpace);
    // Every view over the store reads it again: a deleted batch must not
    // linger in a grid.
    if (cleaned) {
        reloadRecordsPage();
        if (!PubBusinessInfo.CurrBatchId.isEmpty()) {
            reloadErrorGrid(false);
        }
    }
    return cleaned;
}

void TfrmMain::RefreshBatchErrCount(const QString& batchId) {
    // The ids are compared case-insensitively; any other batch leaves the counter alone.
    if (dm_ == nullptr || batchId.compare(PubBusinessInfo.CurrBatchId, Qt::CaseInsensitive) != 0) {
        return;
    }
    // The counter is read from the batch's row in the store rather than counted from the grid.
    ShowCounter(
        scanPage_->lcdDetErr,
        dm_->ReturnFirstFields(
               QStringLiteral("Select DetErrCount from tBatchInfo where BatchID = ?"), {batchId})
            .toInt());
}

// ---------------------------------------------------------------- settings

void TfrmMain::showSaved(const QString& what) {
    // Every saved option shows the time it was saved next to what was saved.
    settingsPage_->lblSaved->setText(
        tr("已保存（%1）：%2")
            .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), what));
}

void TfrmMain::sldThresholdChange(int value) {
    WriteString(kSystem, QStringLiteral("MatchingThreshold"), QString::number(value));
    // Written on every move, but the note appears only after start-up, so the restore does not
    // report a save.
    if (startupDone_) {
        showSaved(tr("试卷匹配度阈值 %1").arg(value));
    }
    settingsPage_->lblThreshold->setText(QString::number(value));
    const QSignalBlocker block(settingsPage_->chkNoIntercept);
    // The box follows the slider: it is ticked for 0 and only for 0.
    settingsPage_->chkNoIntercept->setChecked(value == 0);
}

void TfrmMain::chkNoInterceptClick(bool checked) {
    // Unticking returns the slider to 4, not to its earlier value; the slider's change handler
    // then writes that value.
    settingsPage_->sldThreshold->setValue(checked ? 0 : 4);
}

void TfrmMain::spnUploadCountExit() {
    // Before start-up has built the pool, a changed count is neither applied nor written here;
    // SaveUserParams writes it at exit.
    if (pool_ != nullptr) {
        const int count = settingsPage_->spnUploadCount->value();
        pool_->ResizeUploadPool(count);
        // Written now as well as at exit: a crash keeps the operator's choice.
        WriteString(QStringLiteral("THREAD"), QStringLiteral("UPCOUNT"), QString::number(count));
        showSaved(tr("上传任务数 %1").arg(count));
    }
}

void TfrmMain::cbxSkinChange(int index) {
    // Index 0 selects the default style, and it is applied at once.
    LoginInfo.DefUIStyle = index == 0;
    ApplyUiStyle(LoginInfo.DefUIStyle);
    WriteString(kSystem, QStringLiteral("UIStyle"), QString::number(index));
    showSaved(tr("界面皮肤 %1").arg(settingsPage_->cbxSkin->currentText()));
}

void TfrmMain::cbxLanguageChange(int index) {
    // The windows are built in one language: the choice holds from the next start.
    const QString language = settingsPage_->cbxLanguage->itemData(index).toString();
    // Choosing the language already in force does nothing.
    if (language == LanguageSetting()) {
        return;
    }
    WriteString(kSystem, QStringLiteral("Language"), language);
    dialogs().Inform(this, tr("界面语言将在重新启动程序后生效。"));
}

void TfrmMain::btnViewLogClick() {
    try {
        // Flushed first, so the file that opens holds the latest lines; if the flush fails, its
        // message is shown and nothing opens.
        FlushLog();
    } catch (const EInOutError& error) {
        dialogs().Error(this, error.message());
        return;
    }
    // Only today's file is opened: <LogFolder>yyyy-MM-dd.log.
    const QString file =
        LogFolder() + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + ".log";
    if (!QFileInfo::exists(file) || !QDesktopServices::openUrl(QUrl::fromLocalFile(file))) {
        dialogs().Warn(this, tr("无法打开日志文件：") + file);
    }
}

// ---------------------------------------------------------------- status bar

void TfrmMain::lblDetectQtyClick() {
    if (dialogs().Confirm(this, tr("是否清空全部识别任务?"))) {
        // Clears the whole reading queue after the operator confirms.
        DetectTaskList.Clear();
    }
}

void TfrmMain::lblUploadQtyClick() {
    if (dialogs().Confirm(this, tr("是否清空全部上传任务?"))) {
        UploadTaskList.Clear();
    }
}

void TfrmMain::lblMessagesClick() {
    // The window opens with the platform's answer, or without it when it
    // fails; the status bar button stays usable meanwhile.
    btnMessages_->setEnabled(false);
    // The callback enables the button again and opens the window once the poll has ended.
    PollExceptionPapers([this] {
        btnMessages_->setEnabled(true);
        TfrmMessages::ShowMessages(this);
    });
}

void TfrmMain::PollExceptionPapers() {
    PollExceptionPapers({});
}

void TfrmMain::PollExceptionPapers(const std::function<void()>& done) {
    const auto finish = [done] {
        if (done) {
            done();
        }
    };
    if (TfrmMessages::IsOpen()) {
        return;  // its lines are not changed under the operator's eyes
    }
    // Type "1" marks the rescan messages: the old ones are removed before the new list is
    // requested, and the lowered count shows at once.
    Messages().RemoveType(QStringLiteral("1"));
    showMessageCount();
    const int typeIndex = scanPage_->cbxExamType->currentIndex();
    const QString type = QString::number(typeIndex + 1);
    // Unit exams are asked about with no exam id; any other type waits until an exam is chosen.
    const QString examId = typeIndex == 0 ? QString() : chosenExamId();
    TWebServiceClass* platform = service();
    if (platform == nullptr || (typeIndex != 0 && examId.isEmpty())) {
        finish();
        return;
    }
    RunAsync(
        this, [platform, examId, type] { return platform->getExceptionPaper(examId, type); },
        [this, finish](const std::optional<ReturnExceptionPaper>& answer) {
            // A failed answer leaves the old rescan messages removed. An answer that arrives after
            // the messages window has opened is discarded for the same reason as above.
            if (!answer || answer->result != QLatin1String("00") || TfrmMessages::IsOpen()) {
                finish();
                return;
            }
            for (const ExceptionPaperBean& paper : answer->exceptionPaperArr) {
                // Each sheet becomes one important message whose subject names its class, student,
                // student number and course.
                const QString subject = tr("【待重扫试卷】%1/%2/%3/%4")
                                            .arg(paper.className, paper.userName,
                                                 paper.studentNumber, paper.courseName);
                Messages().AddTips(subject, subject + tr("有异常:") + paper.description,
                                   QStringLiteral("1"), QStringLiteral("重要"));
            }
            showMessageCount();
            finish();
        });
}

}  // namespace tallisk::ui
