// The main window offscreen against platform-sim: the start-up sequence, a
// folder scan from the first page to the platform, the refusals before a
// scan, and the pending work across a shut-down and the next start.
#include "window_test_support.h"

#include "common/paper_state_text.h"
#include "common/standing_bar.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/startup.h"
#include "housekeeping/frm_clean_history.h"
#include "main/frm_main.h"
#include "main/message_list.h"
#include "main/pages.h"
#include "main/paper_grid.h"
#include "main/sheet_strip.h"
#include "pipeline/detect_task.h"
#include "pipeline/paper_states.h"
#include "pipeline/task_list.h"
#include "pipeline/work_threads.h"
#include "review/doubt_strip.h"
#include "review/frm_paper_info.h"
#include "scanner/folder_scanner.h"
#include "service/web_service.h"
#include "store/data_module.h"

#include "generator.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <filesystem>

namespace tallisk {
namespace {

using testing::WaitFor;

// A control under `root` by the accessible name automation finds it by.
template <class T>
T* Named(QWidget* root, const QString& name) {
    // Searches all descendants recursively and returns the first with that accessible name in
    // findChildren order, or nullptr if there is none.
    for (T* widget : root->findChildren<T*>()) {
        if (widget->accessibleName() == name) {
            return widget;
        }
    }
    return nullptr;
}

// What a screen reader reads as the control's description.
QString AccessibleDescription(QWidget* widget) {
    // Empty when the widget has no accessible interface, so a comparison fails instead of
    // dereferencing null.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face != nullptr ? face->text(QAccessible::Description) : QString();
}

// How far apart two images are: the mean grey difference at a small size.
double GreyDistance(const QImage& a, const QImage& b) {
    // Both images are made grey and scaled to 40x56 ignoring their aspect ratio, so images of any
    // size compare pixel for pixel. The result is the mean absolute grey difference, from 0 for
    // equal images to 255 for all white against all black.
    const QSize size(40, 56);
    const QImage x = a.convertToFormat(QImage::Format_Grayscale8).scaled(size);
    const QImage y = b.convertToFormat(QImage::Format_Grayscale8).scaled(size);
    double sum = 0;
    for (int row = 0; row < size.height(); ++row) {
        for (int col = 0; col < size.width(); ++col) {
            sum += std::abs(int(x.constScanLine(row)[col]) - int(y.constScanLine(row)[col]));
        }
    }
    return sum / (size.width() * size.height());
}

// Each test signs in against the simulator, opens the main window with test-supplied dialogs, free
// space, clock and scanner, and closes it in TearDown.
class MainWindow : public testing::PlatformSimSuite<testing::InstallFolder> {
  protected:
    void SetUp() override {
        PlatformSimSuite::SetUp();
        // ExamType=1 by default; tests that need another type call configure again before open().
        configure("[SYSTEM]\nExamType=1\n");
        // The operator closes the clean-up window whenever it opens.
        QObject::connect(&closer_, &QTimer::timeout, [this] {
            if (auto* cleanUp =
                    qobject_cast<ui::TfrmClearHistoryData*>(QApplication::activeModalWidget())) {
                ++cleanUpsOpened_;
                cleanUp->reject();
            }
        });
        closer_.start(20);
    }
    void TearDown() override {
        // The window is shut down while the service still exists, and the global pointer is
        // cleared before the service is destroyed, so nothing is left pointing at freed memory.
        closeWindow();
        ZELK_WebService = nullptr;
        service_.reset();
        PlatformSimSuite::TearDown();
    }

    void configure(const QByteArray& extra) {
        // The simulator's client config comes first and the test's extra lines are appended after
        // it.
        InstallFolder::configure(sim_->clientConfig() + "\n" + extra);
    }

    // Signs in and opens the main window over the folder scanner of
    // `folder`; returns when the start-up sequence has run.
    ui::TfrmMain& open(const QString& folder = QString()) {
        // The service signs in once per test and is kept, so a later open() in the same test
        // reuses the session; "00" is the result code taken as a successful sign-in.
        if (service_ == nullptr) {
            service_ = std::make_unique<TWebServiceClass>();
            const auto answer = service_->userLogin("demo", "demo123", "0");
            EXPECT_TRUE(answer && answer->result == "00");
            ZELK_WebService = service_.get();
        }
        ui::TMainWindowOptions options;
        options.service = service_.get();
        options.dialogs = &dialogs_;
        // Free space is whatever freeMiB_ holds when asked, so tests change it before open() to
        // steer the disk checks.
        options.freeSpace = [this](const QString&) { return freeMiB_; };
        // Setting the clock always reports failure.
        options.setClock = [](const QDateTime&) { return false; };
        // The folder is captured by value because the factory is called after open() has returned.
        options.createScanner = [folder]() -> std::unique_ptr<TScannerControl> {
            return std::make_unique<TFolderScanner>(folder);
        };
        // No start delay, so the start-up sequence runs at once.
        options.startDelayMs = 0;
        window_ = std::make_unique<ui::TfrmMain>(options);
        window_->show();
        EXPECT_TRUE(WaitFor([this] { return window_->StartupDone(); }));
        return *window_;
    }

    void closeWindow() {
        if (window_ == nullptr) {
            return;
        }
        // done lives on this stack frame; the connection goes with window_.reset() below, so the
        // lambda never runs after this function returns.
        bool done = false;
        QObject::connect(window_.get(), &ui::TfrmMain::shutdownFinished, [&done] { done = true; });
        // Answers yes to the exit confirmation that close() asks.
        dialogs_.confirm = true;
        window_->close();
        EXPECT_TRUE(WaitFor([&done] { return done; }));
        window_.reset();
    }

    // A generated stack of the demo paper; the platform gets its template.
    QString makeStack(int count, std::uint64_t seed, double hardRate = 0) {
        sheetgen::GenerateOptions options;
        options.layout = 1;
        options.count = count;
        options.seed = seed;
        options.outDir = (scratch() + "/stack").toStdString();
        options.scannerNames = true;
        options.marks.hardRate = hardRate;
        options.marks.absentRate = 0;
        options.scan.clean = true;
        sheetgen::generateStack(options);
        paperCode_ = "2026121401_0201_01_A";
        const QString templates = sim_->dataFolder() + "/templates";
        QDir().mkpath(templates);
        QFile::remove(templates + "/" + paperCode_ + ".json");
        EXPECT_TRUE(QFile::copy(scratch() + "/stack/template.json",
                                templates + "/" + paperCode_ + ".json"));
        return scratch() + "/stack";
    }

    // Waits for the demo exam's papers and chooses the stack's paper.
    void chooseDemoPaper() {
        // ChoosePaper is false until the choosers list the paper, so WaitFor keeps calling it.
        ASSERT_TRUE(WaitFor([this] { return window_->ChoosePaper(paperCode_); }));
    }

    // Returns on scanFinished, or once scanning has stopped with at least one batch written and a
    // dialog asked, which is how a scan halted by a warning ends.
    void scan() {
        bool finished = false;
        QObject::connect(window_.get(), &ui::TfrmMain::scanFinished,
                         [&finished] { finished = true; });
        window_->scanPage()->btnBeginScan->click();
        ASSERT_TRUE(WaitFor([&] {
            return finished ||
                   (!window_->IsScanning() && batches() > 0 && dialogs_.asked.size() > 0);
        }));
    }

    // The first column of the first row as an int, or -1 when there is no row; a failed statement
    // is reported by the EXPECT.
    int query(const QString& sql) const {
        QSqlQuery query(window_->Connection());
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
        return query.next() ? query.value(0).toInt() : -1;
    }
    // Row count of tBatchInfo, used to see whether Begin Scan wrote a batch.
    int batches() const { return query("select count(*) from tBatchInfo"); }

    testing::RecordingDialogs dialogs_;
    QTimer closer_;
    int cleanUpsOpened_ = 0;
    qint64 freeMiB_ = 100000;
    std::unique_ptr<TWebServiceClass> service_;
    std::unique_ptr<ui::TfrmMain> window_;
    QString paperCode_;
};

// Right after start-up: the scan page shown, the folder scanner named, no work queued, 3 upload
// threads and 1 detect thread, and the exam type that ExamType=1 maps to.
TEST_F(MainWindow, StartupRunsToTheScanPageAndFillsChoosersAndMessages) {
    ui::TfrmMain& window = open(scratch());
    EXPECT_EQ(window.pages()->currentWidget(), window.scanPage());
    EXPECT_EQ(window.scannerPanel()->text(), "扫描仪：图像文件夹");
    EXPECT_EQ(window.detectQtyLabel()->text(), "待识别：0");
    EXPECT_EQ(window.settingsPage()->spnUploadCount->value(), 3);
    EXPECT_EQ(window.workThreads()->DetectThreadCount(), 1);
    EXPECT_EQ(window.scanPage()->cbxExamType->currentText(), "统考联考");
    EXPECT_TRUE(WaitFor([&] { return window.scanPage()->cbxExam->count() > 0; }));
    EXPECT_TRUE(WaitFor([&] { return window.scanPage()->cbxPaper->count() > 0; }));
    // Exactly one template-loading line, so the start-up step ran once.
    EXPECT_EQ(ui::Messages().Lines().filter("加载本地模板JSON完成").size(), 1);
    EXPECT_EQ(window.messageLabel()->text(),
              ui::TMessageList::CountCaption(ui::Messages().Count()));
    // The platform's clock is this machine's: no warning although the clock
    // could not be set.
    EXPECT_TRUE(dialogs_.matching("时间同步失败").isEmpty())
        << dialogs_.asked.join('\n').toStdString();
    EXPECT_TRUE(QDir(LoginInfo.LocalJSONPath).exists());
}

// Four generated sheets go from the folder through storing, reading and upload, with no dialog
// asked on the way.
TEST_F(MainWindow, FolderScanStoresRecognisesAndUploadsEverySheet) {
    const QString stack = makeStack(4, 21);
    ui::TfrmMain& window = open(stack);
    chooseDemoPaper();
    scan();
    EXPECT_TRUE(dialogs_.asked.isEmpty()) << dialogs_.asked.join('\n').toStdString();
    // The on-screen counter and the batch's NumCount both agree with the four stored rows.
    EXPECT_EQ(ui::CounterValue(window.scanPage()->lcdScanned), 4);
    EXPECT_EQ(query("select NumCount from tBatchInfo"), 4);
    EXPECT_EQ(query("select count(*) from tScanPaperData"), 4);
    // Reloaded for every sheet: the grid still shows its columns, in order.
    const auto* grid = window.scanPage()->grdErrors;
    const auto* model = qobject_cast<const ui::TStoreGridModel*>(grid->model());
    ASSERT_NE(model, nullptr);
    // Exceptions only: sheets still waiting for their reading or upload are
    // not listed among them.
    EXPECT_EQ(window.scanPage()->lblErrFooter->text(),
              "数目:" + QString::number(model->rowCount()));
    // 101- and 201- are the waiting states; none may appear in the exception grid.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString state = model->Value(row, "PaperState").toString();
        EXPECT_FALSE(state.startsWith("101-") || state.startsWith("201-")) << state.toStdString();
    }
    // Internal fields stay in the model but are hidden in the grid.
    for (const char* hidden : {"id", "BatchId", "ImagePathA", "DetResult", "DetectJSON"}) {
        EXPECT_TRUE(grid->isColumnHidden(model->Column(hidden))) << hidden;
    }
    EXPECT_FALSE(grid->isColumnHidden(model->Column("PaperState")));
    // logicalIndex(0) is the first column on screen: Caption first and PaperState fourth.
    EXPECT_EQ(grid->horizontalHeader()->logicalIndex(0), model->Column("Caption"));
    EXPECT_EQ(grid->horizontalHeader()->logicalIndex(3), model->Column("PaperState"));
    // Up to 180 s for all four uploads; on a timeout the message gives how many sheets were read.
    ASSERT_TRUE(WaitFor(
        [&] { return query("select count(*) from tScanPaperData where UplResult = 1") == 4; },
        180000))
        << query("select count(*) from tScanPaperData where DetResult = 1");
    EXPECT_EQ(sim_->receivedScores().size(), 4);
    EXPECT_TRUE(WaitFor([&] { return window.detectQtyLabel()->text() == "待识别：0"; }));

    // With every sheet uploaded, a refresh leaves the exception grid empty.
    window.scanPage()->btnRefreshErrors->click();
    EXPECT_EQ(window.scanPage()->lblErrFooter->text(), "数目:0");
}

TEST_F(MainWindow, ADoubtfulSheetIsHeldAndReachesThePlatformOnlyAfterReview) {
    // Half the questions answered in hard ways: light, partial, erased marks.
    const QString stack = makeStack(3, 31, 0.5);
    // platform-sim lives as long as the suite: earlier tests' scores count.
    const qsizetype earlier = sim_->receivedScores().size();
    ui::TfrmMain& window = open(stack);
    chooseDemoPaper();
    scan();
    ASSERT_TRUE(WaitFor(
        [&] {
            return query("select count(*) from tScanPaperData") == 3 &&
                   query(
                       "select count(*) from tScanPaperData where PaperState like '101-%' or "
                       "PaperState like '201-%'") == 0;
        },
        180000));
    // 116- is the held state of a sheet with doubtful marks.
    const int held = query("select count(*) from tScanPaperData where PaperState like '116-%'");
    ASSERT_GT(held, 0) << "the seed gives doubtful sheets";
    // A held sheet keeps DetResult -1 and is not uploaded until someone reviews it.
    EXPECT_EQ(query("select count(*) from tScanPaperData where PaperState like '116-%' and "
                    "(DetResult <> -1 or UplResult = 1)"),
              0);
    // Only the sheets not held reached the platform during the scan.
    EXPECT_EQ(sim_->receivedScores().size() - earlier, 3 - held);

    // The toolbar action is found by its caption and switches to the records page.
    for (QAction* action : window.findChild<QToolBar*>()->actions()) {
        if (action->text() == "扫描记录") {
            action->trigger();
        }
    }
    const auto* papers =
        qobject_cast<const ui::TStoreGridModel*>(window.recordsPage()->grdPapers->model());
    ASSERT_NE(papers, nullptr);
    // The first row in the grid whose state is held.
    int row = 0;
    while (row < papers->rowCount() &&
           !papers->Value(row, "PaperState").toString().startsWith("116-")) {
        ++row;
    }
    ASSERT_LT(row, papers->rowCount());
    const QString id = papers->Value(row, "id").toString();
    const QString heldState = papers->Value(row, "PaperState").toString();
    window.recordsPage()->grdPapers->selectRow(row);
    // The operator opens it with Enter on its row, sees its doubts on the
    // strip, gives the sheet a number of the roster and confirms.
    bool reviewed = false;
    int crops = -1;
    // Enter opens the review window modally and its exec() blocks keyClick, so the review is done
    // from a zero-delay timer running inside that nested loop. It waits until the window has no
    // pending work and has its template, notes the number of crops, types a roster number and
    // confirms. reject() is a fallback so that keyClick returns.
    QTimer::singleShot(0, [&] {
        WaitFor([&] { return QApplication::activeModalWidget() != nullptr; }, 10000);
        auto* review = qobject_cast<ui::TfrmPaperInfo*>(QApplication::activeModalWidget());
        if (review == nullptr) {
            return;
        }
        WaitFor([&] { return review->PendingWork() == 0 && !review->TemplateText().isEmpty(); },
                20000);
        reviewed = true;
        crops = review->stripDoubts->CropCount();
        review->edtNewNumber->setText("20240101");
        review->btnOK->click();
        WaitFor([&] { return !review->isVisible(); }, 20000);
        if (review->isVisible()) {
            review->reject();
        }
    });
    // Returns only once the modal window has closed, so reviewed and crops are set by then.
    QTest::keyClick(window.recordsPage()->grdPapers, Qt::Key_Return);
    ASSERT_TRUE(reviewed);
    // One crop per doubt item of the held state; DoubtItemsOfState gives them comma-separated, so
    // for example "3,7" means two crops.
    EXPECT_EQ(crops, int(PaperStates::DoubtItemsOfState(heldState).split(u',').size()));
    ASSERT_TRUE(WaitFor(
        [&] { return query("select UplResult from tScanPaperData where id = '" + id + "'") == 1; },
        60000))
        << dialogs_.asked.join('\n').toStdString();
    const QList<QJsonObject> scores = sim_->receivedScores();
    // The review sends exactly one more score, and it carries the typed number.
    EXPECT_EQ(scores.size() - earlier, 3 - held + 1);
    EXPECT_EQ(scores.last().value("studentNumber").toString(), "20240101");
}

// Retry finds nothing to do once all is uploaded, and repeated withdraw clicks still withdraw each
// paper once.
TEST_F(MainWindow, RecordsPageRetriesAndWithdrawsEachUploadedScoreOnce) {
    const QString stack = makeStack(2, 23);
    ui::TfrmMain& window = open(stack);
    chooseDemoPaper();
    scan();
    ASSERT_TRUE(WaitFor(
        [&] { return query("select count(*) from tScanPaperData where UplResult = 1") == 2; },
        180000));
    for (QAction* action : window.findChild<QToolBar*>()->actions()) {
        if (action->text() == "扫描记录") {
            action->trigger();
        }
    }
    ASSERT_EQ(window.pages()->currentWidget(), window.recordsPage());
    // Opening the records page selects a batch by itself.
    ASSERT_FALSE(window.SelectedBatchId().isEmpty());

    // "试卷详情" opens the review window on the focused paper: uploaded, so
    // read-only.
    window.recordsPage()->grdPapers->selectRow(1);
    QString reviewed;
    bool readOnly = false;
    // The same modal pattern as above: the timer reads what the review window shows and closes it.
    QTimer::singleShot(0, [&] {
        WaitFor([&] { return QApplication::activeModalWidget() != nullptr; }, 10000);
        if (auto* review = qobject_cast<ui::TfrmPaperInfo*>(QApplication::activeModalWidget())) {
            reviewed = review->Paper().ID;
            readOnly = review->IsReadOnly();
            review->reject();
        }
    });
    window.recordsPage()->btnPaperDetail->click();
    EXPECT_FALSE(reviewed.isEmpty());
    const auto* papers =
        qobject_cast<const ui::TStoreGridModel*>(window.recordsPage()->grdPapers->model());
    ASSERT_NE(papers, nullptr);
    EXPECT_EQ(reviewed, papers->Value(1, "id").toString());
    EXPECT_TRUE(readOnly);

    dialogs_.asked.clear();
    window.recordsPage()->btnRetry->click();
    // With nothing failed, retry asks to confirm and then reports zero papers added to both
    // queues.
    EXPECT_EQ(dialogs_.asked, QStringList({"confirm: 确定一键重试吗?",
                                           "inform: 待识别增加 0 张试卷， 待上传增加 0 张试卷"}));

    window.recordsPage()->btnRevoke->click();
    window.recordsPage()->btnRevoke->click();  // the first two still queued or done
    ASSERT_TRUE(WaitFor(
        [&] {
            return query("select count(*) from tScanPaperData where PaperState = '200-撤销成功'") ==
                   2;
        },
        60000));
    window.recordsPage()->btnRevoke->click();  // nothing left to withdraw
    // Waits for the upload queue to drain so every withdrawal has reached the simulator before
    // counting.
    WaitFor([] { return UploadTaskList.Count() == 0; }, 10000);
    int withdrawals = 0;
    for (const QJsonObject& score : sim_->receivedScores()) {
        // A withdrawal is a received score with isDelete "1"; two in all means the three clicks
        // withdrew each paper once.
        withdrawals += score.value("isDelete").toString() == "1" ? 1 : 0;
    }
    EXPECT_EQ(withdrawals, 2);
    // The batch's uploaded count drops back to 0 after the withdrawals.
    EXPECT_EQ(query("select UplCount from tBatchInfo"), 0);
}

// 300 rows written straight into the store; the footers must count all of them, not just the rows
// loaded first.
TEST_F(MainWindow, RecordsPageCountsEveryPaperOfALargeBatch) {
    configure("[SYSTEM]\nExamType=0\n");
    ui::TfrmMain& window = open(scratch());
    QSqlQuery insert(window.Connection());
    ASSERT_TRUE(
        insert.exec("insert into tBatchInfo (BatchID, NumCount) values ('20261214100000', 300)"));
    ASSERT_TRUE(
        insert.prepare("insert into tScanPaperData (id, BatchId, Caption, PaperState) "
                       "values (?, '20261214100000', ?, '200-上传成功')"));
    for (int i = 1; i <= 300; ++i) {
        // Ids padded to five digits, for example 7 becomes "00007", so they are unique and sort as
        // text in numeric order.
        insert.addBindValue(QString::number(i).rightJustified(5, '0'));
        insert.addBindValue(QString::number(i));
        ASSERT_TRUE(insert.exec());
    }
    for (QAction* action : window.findChild<QToolBar*>()->actions()) {
        if (action->text() == "扫描记录") {
            action->trigger();
        }
    }
    EXPECT_EQ(window.recordsPage()->lblPaperFooter->text(), "数目:300");
    EXPECT_TRUE(window.recordsPage()->lblBatchFooter->text().startsWith("数目:1    扫描张数:300"));
}

// Rows of the records page's grids and the store, written as the scan and
// the workers would have left them.
class RecordsPage : public MainWindow {
  protected:
    // Writes a batch of one paper per state, each with empty front and back files numbered 2i+1
    // and 2i+2 in the batch folder. DetResult and UplResult follow the state's prefix: "200-"
    // gives 1 and 1; another "20x-" such as "205-" gives 1 and -1; "100-" gives 1 and 0; anything
    // else, such as "116-", gives -1 and 0.
    void addBatch(const QString& batchId, const QStringList& states) {
        QSqlQuery insert(window_->Connection());
        ASSERT_TRUE(insert.prepare(
            "insert into tBatchInfo (BatchID, NumCount, DetErrCount, CreateDt, PaperId) "
            "values (?, ?, 0, '2026-12-01 08:00:00', 'P1')"));
        insert.addBindValue(batchId);
        insert.addBindValue(int(states.size()));
        ASSERT_TRUE(insert.exec());
        QDir().mkpath(LoginInfo.ImagePath + batchId);
        for (int i = 0; i < states.size(); ++i) {
            const QString front = batchId + QStringLiteral("/%1.jpg").arg(2 * i + 1);
            const QString back = batchId + QStringLiteral("/%1.jpg").arg(2 * i + 2);
            for (const QString& page : {front, back}) {
                QFile file(LoginInfo.ImagePath + page);
                // Opened for writing only to create the file; its content is never read.
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
            const QString state = states[i];
            const int det = state.startsWith("100-") || state.startsWith("20") ? 1 : -1;
            const int upl = state.startsWith("200-") ? 1 : (state.startsWith("20") ? -1 : 0);
            ASSERT_TRUE(insert.prepare(
                "insert into tScanPaperData (id, BatchId, Caption, PaperState, DetResult, "
                "UplResult, ImagePathA, ImagePathB, ImageNameA, ImageNameB) "
                "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            // id is the batch id followed by the index, Caption is the index plus one, and
            // ImageName is the path after the batch folder, for example "3.jpg".
            for (const QVariant& value :
                 QVariantList{batchId + QString::number(i), batchId, QString::number(i + 1), state,
                              det, upl, front, back, front.section('/', 1), back.section('/', 1)}) {
                insert.addBindValue(value);
            }
            ASSERT_TRUE(insert.exec());
        }
    }
    void showRecords() {
        for (QAction* action : window_->findChild<QToolBar*>()->actions()) {
            if (action->text() == "扫描记录") {
                action->trigger();
            }
        }
    }
    // Within RecordsPage this hides MainWindow's row-count batches(); here it returns the batch
    // grid's model instead.
    const ui::TStoreGridModel* batches() const {
        return qobject_cast<const ui::TStoreGridModel*>(
            window_->recordsPage()->grdBatches->model());
    }
    const ui::TStoreGridModel* papers() const {
        return qobject_cast<const ui::TStoreGridModel*>(window_->recordsPage()->grdPapers->model());
    }
    // The field's value in every row of the model, in row order.
    QStringList column(const ui::TStoreGridModel* model, const char* field) const {
        QStringList values;
        for (int row = 0; row < model->rowCount(); ++row) {
            values.append(model->Value(row, field).toString());
        }
        return values;
    }
};

TEST_F(RecordsPage, TheGridsReadTheStoreAgainAfterACleanUpAndSayWhyNothingCanBeOpened) {
    // UPCOUNT=0 leaves no upload threads to change the written rows during the test.
    configure("[SYSTEM]\nExamType=0\n[THREAD]\nUPCOUNT=0\n");
    ui::TfrmMain& window = open(scratch());
    addBatch("20261201080000", {"116-存在可疑填涂，需人工确定(3)", "200-上传成功"});
    addBatch("20261202080000", {"200-上传成功", "200-上传成功", "200-上传成功"});
    showRecords();
    // The later batch is selected when the page opens.
    ASSERT_EQ(window.SelectedBatchId(), "20261202080000");
    ASSERT_EQ(papers()->rowCount(), 3);
    window.recordsPage()->grdPapers->selectRow(2);

    // The operator cleans everything and keeps what is not uploaded.
    closer_.stop();
    QTimer::singleShot(0, [&] {
        WaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000);
        auto* cleanUp = qobject_cast<ui::TfrmClearHistoryData*>(QApplication::activeModalWidget());
        if (cleanUp == nullptr) {
            return;
        }
        cleanUp->ChooseRange(TCleanupRange::All);
        cleanUp->btnCleanClick();
        WaitFor([&] { return !cleanUp->walking(); });
        cleanUp->reject();
    });
    window.recordsPage()->btnCleanHistory->click();
    // Exactly one choice was put to the operator during the clean-up.
    ASSERT_EQ(dialogs_.matching("choose: ").size(), 1) << dialogs_.asked.join('\n').toStdString();

    // Only the batch with a held paper is left; the selection moves to it and both of its papers
    // are listed.
    EXPECT_EQ(column(batches(), "BatchID"), QStringList{"20261201080000"});
    EXPECT_EQ(window.SelectedBatchId(), "20261201080000");
    EXPECT_EQ(column(papers(), "BatchId"), QStringList({"20261201080000", "20261201080000"}));
    EXPECT_EQ(window.recordsPage()->lblPaperFooter->text(), "数目:2");
    // The state label shows the focused row's state, or nothing when no row is focused.
    EXPECT_EQ(window.recordsPage()->lblPaperState->text(),
              window.recordsPage()->grdPapers->currentIndex().isValid()
                  ? papers()
                        ->Value(window.recordsPage()->grdPapers->currentIndex().row(), "PaperState")
                        .toString()
                  : QString())
        << "no state of a deleted paper";
    testing::SaveScreenshot(&window, "records", "records_after_cleanup");

    // With nothing focused, "试卷详情" says so instead of doing nothing.
    window.recordsPage()->grdPapers->setCurrentIndex(QModelIndex());
    dialogs_.asked.clear();
    window.recordsPage()->btnPaperDetail->click();
    EXPECT_EQ(dialogs_.asked, QStringList{"inform: 请先在列表中选择一张试卷。"});

    // A paper deleted under the grid (another window's clean-up): told, and
    // the grid shows the store.
    window.recordsPage()->grdPapers->selectRow(0);
    // Deleted behind the grid's back, as another window's clean-up would do.
    QSqlQuery(window.Connection()).exec("delete from tScanPaperData where Caption = '1'");
    dialogs_.asked.clear();
    window.recordsPage()->btnPaperDetail->click();
    ASSERT_EQ(dialogs_.matching("warn: 这张试卷已不在本地数据中").size(), 1);
    // After the warning the grid is read again and shows the one row left.
    EXPECT_EQ(papers()->rowCount(), 1);
}

TEST_F(RecordsPage, RetryOffersEachKindWithItsCountAndLeavesHeldSheetsHeld) {
    configure("[SYSTEM]\nExamType=0\n[THREAD]\nUPCOUNT=0\n");
    ui::TfrmMain& window = open(scratch());
    // Two upload failures (205, 204), one held sheet (116), one with a bad exam number (107) and
    // one uploaded.
    addBatch("20261203080000",
             {"116-存在可疑填涂，需人工确定(3)", "107-准考证有异常", "205-正面图像上传失败",
              "204-获取上传试卷路径失败", "200-上传成功"});
    showRecords();
    ASSERT_EQ(window.SelectedBatchId(), "20261203080000");
    window.recordsPage()->chkAutoUpload->setChecked(true);

    dialogs_.asked.clear();
    // Choice 0 is the first button, the one that re-uploads the failed papers.
    dialogs_.choice = 0;  // the failed uploads
    window.recordsPage()->btnRetry->click();
    ASSERT_EQ(dialogs_.asked.size(), 2) << dialogs_.asked.join('\n').toStdString();
    // The question counts 2 failed uploads and 0 failed readings and says the 116 and 107 sheets
    // stay held.
    EXPECT_EQ(dialogs_.asked[0],
              "choose: 确定一键重试吗?\n上传失败 2 张，识别失败 0 张。\n另有 2 张试卷待审核，"
              "保持待审核，请用“试卷详情”处理。 [重新上传失败的试卷（2 张）|取消]");
    EXPECT_EQ(dialogs_.asked[1], "inform: 待识别增加 0 张试卷， 待上传增加 2 张试卷");
    EXPECT_EQ(UploadTaskList.Count(), 2);
    EXPECT_EQ(DetectTaskList.Count(), 0);
    EXPECT_EQ(query("select count(*) from tScanPaperData where PaperState like '116-%' or "
                    "PaperState like '107-%'"),
              2);

    // The default is to do nothing.
    dialogs_.asked.clear();
    // -1 is the dialog dismissed without a choice.
    dialogs_.choice = -1;
    UploadTaskList.Clear();
    // One failure is put back so the question has something to offer again.
    QSqlQuery(window.Connection())
        .exec("update tScanPaperData set PaperState = '205-正面图像上传失败' where Caption = '3'");
    window.recordsPage()->btnRetry->click();
    // Only the question was recorded and nothing was queued: dismissing it does nothing.
    ASSERT_EQ(dialogs_.asked.size(), 1) << dialogs_.asked.join('\n').toStdString();
    EXPECT_EQ(UploadTaskList.Count(), 0);
}

TEST_F(MainWindow, ThreePagesGiveOneSheetAndTellTheOperatorWhichPageIsAlone) {
    const QString stack = makeStack(2, 22);
    // Pages sorted by name; removing the last one leaves the first sheet paired and pages[2]
    // alone.
    QStringList pages = QDir(stack).entryList({"*.jpg"}, QDir::Files, QDir::Name);
    ASSERT_EQ(pages.size(), 4);
    QFile::remove(stack + "/" + pages.last());
    configure("[SYSTEM]\nExamType=0\n");  // "单元考试": no chooser needed
    ui::TfrmMain& window = open(stack);
    scan();
    EXPECT_EQ(query("select count(*) from tScanPaperData"), 1);
    EXPECT_EQ(ui::CounterValue(window.scanPage()->lcdScanned), 1);
    const QStringList warned = dialogs_.matching("没有配对");
    ASSERT_EQ(warned.size(), 1) << dialogs_.asked.join('\n').toStdString();
    // The warning names the page left without its pair.
    EXPECT_TRUE(warned.front().contains(pages[2])) << warned.front().toStdString();
}

TEST_F(MainWindow, ADiskTooFullForTheNextSheetStopsTheScanOnceAndRegistersNothing) {
    const QString stack = makeStack(3, 23);
    // More free space asked for than any disk has: the first sheet finds it.
    configure("[SYSTEM]\nExamType=0\nMinFreeMB=1000000000\n");
    // The start's check sees room (its probe is the test's); the disk does not.
    freeMiB_ = 2000000000;
    ui::TfrmMain& window = open(stack);
    scan();
    // The scan has to stop by itself after the warning.
    ASSERT_TRUE(WaitFor([&window] { return !window.IsScanning(); }));
    EXPECT_EQ(query("select count(*) from tScanPaperData"), 0);
    const QStringList warned = dialogs_.matching("磁盘空间不足");
    ASSERT_EQ(warned.size(), 1) << dialogs_.asked.join('\n').toStdString();
    EXPECT_TRUE(warned.front().contains("扫描已停止")) << warned.front().toStdString();
}

TEST_F(MainWindow, BeginScanRefusesWithoutRoomOrChoice) {
    // Each case sets the config and free space, opens a new window and clicks Begin Scan, then
    // counts batches, dialogs and clean-up windows.
    struct Case {
        const char* name;
        QByteArray config;
        qint64 freeMiB;
        bool clearExam;
        int batches;
        QString told;  // empty: nothing
        int cleanUps;  // clean-up windows opened (at start and on the refusal)
    };
    // 50 MiB free is refused with a warning and a second clean-up window, while 51 MiB goes ahead
    // with one batch and only the start's clean-up window; with no exam chosen nothing happens and
    // nothing is said.
    const Case cases[] = {
        {"50 MiB free", "[SYSTEM]\nExamType=0\n", 50, false, 0, "warn: 【", 2},
        {"51 MiB free", "[SYSTEM]\nExamType=0\n", 51, false, 1, "", 1},
        {"no exam chosen", "[SYSTEM]\nExamType=1\n", 100000, true, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure(c.config);
        freeMiB_ = c.freeMiB;
        dialogs_.asked.clear();
        cleanUpsOpened_ = 0;
        ui::TfrmMain& window = open(scratch());
        if (c.clearExam) {
            ASSERT_TRUE(WaitFor([&] { return window.scanPage()->cbxExam->count() > 0; }));
            // Index -1 leaves the exam chooser with no exam chosen.
            window.scanPage()->cbxExam->setCurrentIndex(-1);
        }
        const int before = batches();
        window.scanPage()->btnBeginScan->click();
        // The wait's result is not checked; the counts below decide the case.
        WaitFor(
            [&] { return !window.IsScanning() && window.scanPage()->btnBeginScan->isEnabled(); });
        // Closes any popup left open on the exam chooser before the next case.
        window.scanPage()->cbxExam->hidePopup();
        EXPECT_EQ(batches() - before, c.batches);
        if (c.told.isEmpty()) {
            EXPECT_TRUE(dialogs_.asked.isEmpty()) << dialogs_.asked.join('\n').toStdString();
        } else {
            ASSERT_EQ(dialogs_.asked.size(), 1);
            EXPECT_TRUE(dialogs_.asked.front().startsWith(c.told));
            EXPECT_TRUE(dialogs_.asked.front().contains("磁盘空间不足"));
        }
        EXPECT_EQ(cleanUpsOpened_, c.cleanUps);
        // Closed per case so the next open() builds a new window that reads the new config.
        closeWindow();
    }
}

TEST_F(MainWindow, ShutdownSavesPendingTasksAndTheNextStartTakesThemOnce) {
    // UPCOUNT=0, so the queued task cannot be uploaded before the shutdown.
    configure("[SYSTEM]\nExamType=0\n[THREAD]\nUPCOUNT=0\n");
    ui::TfrmMain& window = open(scratch());
    TScanPaper paper;
    paper.ID = "2026-12-14 10:00:00 001";
    paper.BatchID = "20261214100000";
    paper.PaperState = "201-等待上传";
    // The count AddUploadTask returns is shown as the pending upload quantity.
    window.SetUploadTaskQty(AddUploadTask(paper, false));

    closeWindow();
    ASSERT_FALSE(dialogs_.matching("确认退出系统吗？").isEmpty());
    // The exit question includes the pending count.
    EXPECT_EQ(dialogs_.matching("确认退出系统吗？").front(),
              "confirm: 确认退出系统吗？\n待上传：1");
    // Shutdown empties the queue into Task.json under home().
    EXPECT_EQ(UploadTaskList.Count(), 0);
    QFile file(home() + "Task.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    ASSERT_EQ(saved.value("UploadTaskData").toArray().size(), 1);
    EXPECT_EQ(saved.value("UploadTaskData").toArray()[0].toObject().value("ID").toString(),
              paper.ID);

    // A new window takes the saved task back into the queue and shows it.
    ui::TfrmMain& next = open(scratch());
    EXPECT_EQ(UploadTaskList.Count(), 1);
    EXPECT_EQ(next.uploadQtyLabel()->text(), "待上传：1");
    // Taken once: a crash from here on cannot replay it.
    EXPECT_FALSE(QFile::exists(home() + "Task.json"));
}

TEST_F(MainWindow, UploadThreadCountAndThresholdSettings) {
    struct Case {
        QByteArray config;
        int uploadThreads;
        int threshold;
        bool noIntercept;
    };
    // UPCOUNT=7 falls back to the default of 3 and an unreadable threshold to 4; UPCOUNT=0 gives
    // no upload threads, and threshold 0 ticks no-intercept; DECOUNT=4 still leaves one detect
    // thread.
    const Case cases[] = {
        {"[THREAD]\nUPCOUNT=7\n[SYSTEM]\nExamType=0\nMatchingThreshold=abc\n", 3, 4, false},
        {"[THREAD]\nUPCOUNT=0\n[SYSTEM]\nExamType=0\nMatchingThreshold=0\n", 0, 0, true},
        {"[THREAD]\nUPCOUNT=2\nDECOUNT=4\n[SYSTEM]\nExamType=0\nMatchingThreshold=6\n", 2, 6,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config.toStdString());
        configure(c.config);
        ui::TfrmMain& window = open(scratch());
        EXPECT_EQ(window.workThreads()->UploadThreadCount(), c.uploadThreads);
        EXPECT_EQ(window.settingsPage()->spnUploadCount->value(), c.uploadThreads);
        EXPECT_EQ(window.workThreads()->DetectThreadCount(), 1);
        EXPECT_EQ(window.settingsPage()->sldThreshold->value(), c.threshold);
        EXPECT_EQ(window.settingsPage()->chkNoIntercept->isChecked(), c.noIntercept);
        closeWindow();
    }
}

TEST_F(MainWindow, ExceptionPollWithoutAnExamOnlyRemovesTheOldLines) {
    ui::TfrmMain& window = open(scratch());
    ASSERT_TRUE(WaitFor([&] { return window.scanPage()->cbxExam->count() > 0; }));
    window.scanPage()->cbxExam->setCurrentIndex(-1);
    ui::Messages().AddTips("【待重扫试卷】old", "old有异常:x", "1", "重要");
    // Counts the lines starting "0~" before the poll, to compare after it.
    const int information = ui::Messages().Lines().filter(QRegularExpression("^0~")).size();
    bool done = false;
    // The callback runs when the poll is done, which the wait relies on.
    window.PollExceptionPapers([&done] { done = true; });
    ASSERT_TRUE(WaitFor([&done] { return done; }));
    // The tip added with "1" is expected as a line starting "1~"; with no exam the poll removes
    // every such line and keeps the "0~" ones.
    EXPECT_TRUE(ui::Messages().Lines().filter(QRegularExpression("^1~")).isEmpty());
    EXPECT_EQ(ui::Messages().Lines().filter(QRegularExpression("^0~")).size(), information);
    EXPECT_EQ(window.messageLabel()->text(),
              ui::TMessageList::CountCaption(ui::Messages().Count()));
}

TEST_F(MainWindow, NoInterceptMovesTheThresholdAndIsWrittenBack) {
    configure("[SYSTEM]\nExamType=0\n");
    ui::TfrmMain& window = open(scratch());
    // Ticking no-intercept sets the threshold to 0 and writes it; unticking brings back 4; moving
    // the slider to 0 ticks the box again.
    window.settingsPage()->chkNoIntercept->click();
    EXPECT_EQ(window.settingsPage()->sldThreshold->value(), 0);
    EXPECT_EQ(ReadString("SYSTEM", "MatchingThreshold", "4"), "0");
    window.settingsPage()->chkNoIntercept->click();
    EXPECT_EQ(window.settingsPage()->sldThreshold->value(), 4);
    window.settingsPage()->sldThreshold->setValue(0);
    EXPECT_TRUE(window.settingsPage()->chkNoIntercept->isChecked());
}

// A store file that is not a database must be named in one dialog and left byte for byte as it
// was.
TEST_F(MainWindow, ADamagedStoreIsNamedAndLeftAsItIs) {
    configure("[SYSTEM]\nExamType=0\n");
    QDir().mkpath(QFileInfo(LoginInfo.AdoConnStr).path());
    QByteArray noise(8192, '\0');
    // Fixed filler bytes, the same on every run, so the file can be compared exactly afterwards.
    for (int i = 0; i < noise.size(); ++i) {
        noise[i] = char((i * 7919 + 13) % 251);
    }
    {
        QFile file(LoginInfo.AdoConnStr);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(noise);
    }
    open(scratch());
    EXPECT_EQ(dialogs_.matching("本地数据库文件已损坏：" + LoginInfo.AdoConnStr).size(), 1)
        << dialogs_.asked.join('\n').toStdString();
    QFile file(LoginInfo.AdoConnStr);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), noise);
}

// Each click writes DoubtCheck to the config and changes DoubtCheckEnabled() to match.
TEST_F(MainWindow, TheDoubtCheckIsShownAndWrittenBeside) {
    configure("[SYSTEM]\nExamType=0\nDoubtCheck=0\n");
    ui::TfrmMain& window = open(scratch());
    QCheckBox* doubt = window.settingsPage()->chkDoubtCheck;
    EXPECT_FALSE(doubt->isChecked());
    doubt->click();
    EXPECT_EQ(ReadString("SYSTEM", "DoubtCheck", ""), "1");
    EXPECT_TRUE(DoubtCheckEnabled());
    doubt->click();
    EXPECT_EQ(ReadString("SYSTEM", "DoubtCheck", ""), "0");
    EXPECT_FALSE(DoubtCheckEnabled());
}

TEST_F(MainWindow, TheScanPageShowsEachSheetsFrontInTheColourOfItsStanding) {
    // The doubt test's seed: some sheets are held, the others uploaded.
    const QString stack = makeStack(3, 31, 0.5);
    ui::TfrmMain& window = open(stack);
    // Found by its accessible name, as automation would find it.
    auto* strip = Named<ui::TSheetStrip>(&window, "已扫描试卷");
    ASSERT_NE(strip, nullptr);
    chooseDemoPaper();
    scan();
    ASSERT_TRUE(WaitFor(
        [&] {
            return query(
                       "select count(*) from tScanPaperData where PaperState like '101-%' or "
                       "PaperState like '201-%'") == 0;
        },
        180000));
    // The operator refreshes a few times: no page is decoded again for it.
    for (int i = 0; i < 4; ++i) {
        window.scanPage()->btnRefreshErrors->click();
    }
    const QAbstractItemModel* model = strip->model();
    ASSERT_EQ(model->rowCount(), 3);
    QSqlQuery rows(window.Connection());
    // Ordered by Caption as a number to line up with the strip's rows.
    ASSERT_TRUE(
        rows.exec("select Caption, PaperState, UplResult, ImagePathA, ImagePathB from "
                  "tScanPaperData order by cast(Caption as integer)"));
    int held = 0;
    for (int row = 0; rows.next(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const QString state = rows.value(1).toString();
        // Uploaded when UplResult is 1, held when the state starts with 116-, failed otherwise.
        const auto expected = rows.value(2).toInt() == 1 ? TFaceKind::Uploaded
                              : state.startsWith("116-") ? TFaceKind::Held
                                                         : TFaceKind::Failed;
        held += expected == TFaceKind::Held;
        EXPECT_EQ(index.data(ui::TSheetStripModel::kKindRole).toInt(), int(expected))
            << state.toStdString();
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(),
                  rows.value(0).toString() + " " + ui::StandingWord(expected));
        EXPECT_TRUE(
            index.data(Qt::AccessibleTextRole).toString().endsWith(ui::DisplayedState(state)));
        // The thumbnail is the sheet's front as stored after its reading
        // (turned and swapped there), not its back.
        ASSERT_TRUE(
            WaitFor([&] { return !index.data(Qt::DecorationRole).value<QPixmap>().isNull(); }));
        const QImage thumb = index.data(Qt::DecorationRole).value<QPixmap>().toImage();
        // The front is a portrait page, so its thumbnail is taller than it is wide and at most
        // twice the delegate's height.
        EXPECT_GT(thumb.height(), thumb.width());
        EXPECT_LE(thumb.height(), 2 * ui::TSheetStripDelegate::ThumbnailSize().height());
        const QImage front(LoginInfo.ImagePath + rows.value(3).toString());
        const QImage back(LoginInfo.ImagePath + rows.value(4).toString());
        // The thumbnail must be nearer to the front image than to the back.
        EXPECT_LT(GreyDistance(thumb, front), GreyDistance(thumb, back));
    }
    ASSERT_GT(held, 0) << "the seed gives doubtful sheets";
    // Once before its reading at most, once after.
    EXPECT_LE(strip->Cache()->Decoded(), 2 * 3);
    testing::SaveScreenshot(&window, "main", "scan-page");
}

TEST_F(MainWindow, TheChosenPaperIsRestoredAtTheNextStartAndNoneIsChosenForTheOperator) {
    ui::TfrmMain& window = open(scratch());
    QComboBox* paper = window.scanPage()->cbxPaper;
    // More than one paper, so nothing is chosen automatically.
    ASSERT_TRUE(WaitFor([&] { return paper->count() > 1; }));
    // Nothing remembered and several papers: the operator chooses.
    EXPECT_EQ(paper->currentIndex(), -1);
    EXPECT_EQ(window.scanPage()->pbTotal->format(), "0 / 0");
    paper->setCurrentIndex(1);
    const QString exam = window.scanPage()->cbxExam->currentText();
    const QString course = window.scanPage()->cbxCourse->currentText();
    const QString chosen = paper->currentText();
    // Written when chosen: a process that is killed keeps it too.
    EXPECT_FALSE(ReadString("SYSTEM", "LastPaperId", "").isEmpty());
    closeWindow();

    struct {
        const char* lastPaper;  // nullptr: as the last run left it
        bool restored;
    } cases[] = {{nullptr, true}, {"no-such-paper", false}};
    for (const auto& c : cases) {
        if (c.lastPaper != nullptr) {
            WriteString("SYSTEM", "LastPaperId", c.lastPaper);
        }
        ui::TfrmMain& again = open(scratch());
        QComboBox* papers = again.scanPage()->cbxPaper;
        ASSERT_TRUE(WaitFor([&] { return papers->count() > 1; }));
        EXPECT_EQ(again.scanPage()->cbxExam->currentText(), exam);
        EXPECT_EQ(papers->currentIndex() >= 0, c.restored) << papers->currentText().toStdString();
        EXPECT_EQ(papers->currentText(), c.restored ? chosen : QString());
        EXPECT_EQ(again.scanPage()->cbxCourse->currentText(), c.restored ? course : QString());
        closeWindow();
    }
}

TEST_F(MainWindow, AnOutageIsToldAboveThePagesOnceUntilItsPeerAnswersAgain) {
    ui::TfrmMain& window = open(scratch());
    auto* notice = Named<QLabel>(&window, "连接中断");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isHidden());
    using TPeer = TPipelineHost::TPeer;
    const QString platformDown = "平台无法连接：连接被拒绝。试卷留在本机，恢复后可一键重试";
    const QString storeDown = "对象存储无法连接：没有应答。试卷留在本机，恢复后可一键重试";
    // Each step reports one peer, then checks the new message lines and the notice's text,
    // visibility and accessible description. Down adds a line once, and a repeat adds none. Both
    // down show both lines. One back up leaves only the other's line, and both up hide the notice.
    const struct {
        TPeer peer;
        bool reachable;
        const char* detail;
        QString shown;
        int newLines;
    } steps[] = {
        {TPeer::Platform, false, "连接被拒绝", platformDown, 1},
        {TPeer::Platform, false, "连接被拒绝", platformDown, 0},  // every sheet reports it
        {TPeer::ObjectStore, false, "", platformDown + "\n" + storeDown, 1},
        {TPeer::Platform, true, "", storeDown, 1},
        {TPeer::ObjectStore, true, "", "", 1},
    };
    // The start-up's own lines may still arrive: only the peers' are counted.
    const auto peerLines = [] {
        // Counts lines tagged with either peer's name between tildes.
        return ui::Messages().Lines().filter(QRegularExpression("~(平台|对象存储)~")).size();
    };
    for (const auto& step : steps) {
        const auto lines = peerLines();
        window.ReportReachable(step.peer, step.reachable, step.detail);
        QCoreApplication::processEvents();
        EXPECT_EQ(peerLines(), lines + step.newLines);
        EXPECT_EQ(notice->text(), step.shown);
        EXPECT_EQ(notice->isVisible(), !step.shown.isEmpty());
        EXPECT_EQ(AccessibleDescription(notice), step.shown);
        // A screenshot for each step where the platform is down.
        if (!step.reachable && step.peer == TPeer::Platform) {
            testing::SaveScreenshot(&window, "main", "outage");
        }
    }
}

TEST_F(MainWindow, TheTotalProgressSaysWhenThePlatformDoesNotAnswer) {
    ui::TfrmMain& window = open(scratch());
    paperCode_ = "2026121401_0201_01_A";
    chooseDemoPaper();
    auto* total = Named<QProgressBar>(&window, "总体进度：");
    ASSERT_NE(total, nullptr);
    const QString answered = "已扫描数量 / 扫描总数";
    // The normal format is two numbers separated by " / ".
    const QRegularExpression figures("^\\d+ / \\d+$");
    ASSERT_TRUE(WaitFor([&] { return figures.match(total->format()).hasMatch(); }));
    // With the simulator stopped, a new query must replace the figures with the no-answer text and
    // change the tooltip; after a restart both come back.
    sim_->stop();
    window.FindScanInfoTotal();
    EXPECT_TRUE(WaitFor([&] { return total->format() == "平台无应答"; }));
    EXPECT_NE(total->toolTip(), answered);
    ASSERT_TRUE(sim_->restart());
    window.FindScanInfoTotal();
    EXPECT_TRUE(WaitFor([&] { return total->toolTip() == answered; }));
    EXPECT_TRUE(figures.match(total->format()).hasMatch()) << total->format().toStdString();
}

TEST_F(RecordsPage, TheBatchBarCountsEachStandingForScreenReaders) {
    configure("[SYSTEM]\nExamType=0\n[THREAD]\nUPCOUNT=0\n");
    ui::TfrmMain& window = open(scratch());
    // In the first batch: two 200 (uploaded), one 116 (held), one 205 (failed) and one 101
    // (waiting).
    addBatch("20261201080000", {"200-上传成功", "116-存在可疑填涂，需人工确定(3)",
                                "205-正面图像上传失败", "200-上传成功", "101-等待识别"});
    addBatch("20261202080000", {"200-上传成功"});
    showRecords();
    auto* bar = Named<QWidget>(&window, "批次状态");
    ASSERT_NE(bar, nullptr);
    // The later, single-paper batch is selected first, so the bar reads 1 uploaded and nothing
    // else.
    ASSERT_EQ(window.SelectedBatchId(), "20261202080000");
    EXPECT_EQ(AccessibleDescription(bar), "已上传 1，待复核 0，失败 0，等待 0");
    const QStringList ids = column(batches(), "BatchID");
    window.recordsPage()->grdBatches->selectRow(int(ids.indexOf("20261201080000")));
    // After selecting the first batch its counts are read out: 2, 1, 1, 1.
    EXPECT_EQ(AccessibleDescription(bar), "已上传 2，待复核 1，失败 1，等待 1");
    testing::SaveScreenshot(&window, "main", "records-page");
}

}  // namespace
}  // namespace tallisk
