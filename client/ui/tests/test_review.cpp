// The review window offscreen against platform-sim, over a batch of
// generated sheets that the headless pipeline stored and recognised: the
// confirmation and what it writes, the number checks, the student search,
// re-recognition, the read-only uploaded paper, the duplicate number and its
// renumbering, the answer grid's keyboard, the walk through the papers
// still in review, and a sheet held for doubtful marks: its strip, the boxes
// where its doubt document measured them, the keys between its doubts and
// the one-key confirmation. TALLISK_SHOTS set: a screenshot goes to
// /tmp/shots-review/.
#include "window_test_support.h"

#include "common/notice_targets.h"
#include "foundation/common.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "objectstore/oss_files.h"
#include "pipeline/lookup_caches.h"
#include "pipeline/paper_states.h"
#include "pipeline/reading_rework.h"
#include "pipeline/task_list.h"
#include "review/answer_grid.h"
#include "review/doubt_strip.h"
#include "review/frm_paper_info.h"
#include "review/frm_show_image.h"
#include "review/image_view.h"
#include "scan/headless_scan.h"
#include "service/web_service.h"
#include "store/data_module.h"

#include "generator.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTransform>

#include <atomic>
#include <memory>

namespace tallisk {
namespace {

using testing::WaitFor;

// The state text a held paper carries: holdForReview writes it through fromUtf8, and the first
// test expects the window's state label to show exactly this text.
const char* const kHeldState = "112-答案*号数量过多，需人工确定";

// Reads a whole file as UTF-8; a file that cannot be opened yields a null QString instead of
// failing, so callers that test isEmpty treat a missing file and an empty one alike.
QString FileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Passes the window to the shared screenshot helper under the "review" group, so every shot of
// this suite lands in one place.
void Screenshot(QWidget* window, const QString& name) {
    testing::SaveScreenshot(window, QStringLiteral("review"), name);
}

// Each test starts from a login to the simulated platform, four clean generated sheets of the demo
// paper stored and recognised by the headless scan with upload off, and their row ids and batch
// kept for the checks.
class ReviewWindow : public testing::PlatformSimSuite<testing::InstallFolder> {
  protected:
    void SetUp() override {
        PlatformSimSuite::SetUp();
        // The [SYSTEM] section is appended to the simulator's client configuration before the
        // service or data module read it.
        configure(sim_->clientConfig() + "\n[SYSTEM]\nExamType=1\n");
        service_ = std::make_unique<TWebServiceClass>();
        const auto answer = service_->userLogin("demo", "demo123", "0");
        // The login must answer "00", the same success code uploadScore is checked against below;
        // the global service pointer is set only after it.
        ASSERT_TRUE(answer && answer->result == "00");
        ZELK_WebService = service_.get();
        // Global task lists, label model and local template are cleared so nothing from an earlier
        // test leaks into this batch.
        UploadTaskList.Clear();
        DetectTaskList.Clear();
        DropLabelModel();
        DropLocalTemplate();

        // Four recognised sheets of the demo paper, not uploaded.
        sheetgen::GenerateOptions options;
        options.layout = 1;
        options.count = 4;
        options.seed = 17;
        options.outDir = (scratch() + "/stack").toStdString();
        options.scannerNames = true;
        // No hard marks, no absent students and a clean scan: every sheet should recognise, which
        // the recognised == 4 assertion below depends on.
        options.marks.hardRate = 0;
        options.marks.absentRate = 0;
        options.scan.clean = true;
        sheetgen::generateStack(options);
        const QString templates = sim_->dataFolder() + "/templates";
        QDir().mkpath(templates);
        // QFile::copy refuses an existing target, so an earlier copy is removed first or the
        // assertion would fail.
        QFile::remove(templates + "/" + kPaperCode + ".json");
        ASSERT_TRUE(QFile::copy(scratch() + "/stack/template.json",
                                templates + "/" + kPaperCode + ".json"));

        // Reset to defaults before filling so no field set by another test survives.
        PubBusinessInfo = TPubBusinessInfo();
        PubBusinessInfo.CurrExamType = ExamTypes::Exam_Unit;
        PubBusinessInfo.CurrPaperId = kPaperCode;
        PubBusinessInfo.CurrHostDir = GetUploadPath(kPaperCode).trimmed();
        QDir().mkpath(LoginInfo.LocalJSONPath);
        dm_ = std::make_unique<TDM>();
        // The schema update only runs on a connection that opened.
        ASSERT_TRUE(dm_->connected());
        dm_->UpdateDBBySQL();
        THeadlessScanOptions scan;
        scan.folder = scratch() + "/stack";
        scan.scan.autoUpload = false;
        // A stop flag that is never set: the scan runs through every sheet.
        const std::atomic<bool> never{false};
        const THeadlessScanSummary summary = RunHeadlessScan(*dm_, scan, never);
        ASSERT_EQ(summary.sheets, 4) << summary.error.toStdString();
        ASSERT_EQ(summary.recognised, 4);
        // Ordered by id, so ids_[0] to ids_[3] are the papers the tests call 0 to 3.
        QSqlQuery ids = run("select id from tScanPaperData order by id");
        while (ids.next()) {
            ids_ << ids.value(0).toString();
        }
        // Generated sheets carry numbers of their own: give them the demo
        // roster's (20240101 to 20240104).
        for (int paper = 0; paper < ids_.size(); ++paper) {
            // Paper index plus one fills %1: paper 0 gets 20240101, paper 3 gets 20240104.
            run("update tScanPaperData set StudentNumber = ? where id = ?",
                {QStringLiteral("2024010%1").arg(paper + 1), ids_[paper]});
        }
        batchId_ = summary.batchId;
    }

    // The window goes first because it holds the data module's connection and the service; the
    // global service pointer is nulled before the service it points to is destroyed.
    void TearDown() override {
        window_.reset();
        UploadTaskList.Clear();
        dm_.reset();
        ZELK_WebService = nullptr;
        service_.reset();
        PubBusinessInfo = TPubBusinessInfo();
        PlatformSimSuite::TearDown();
    }

    // EXPECT rather than ASSERT, so a failing statement is reported with its SQL and the test goes
    // on with an unexecuted query.
    QSqlQuery run(const QString& sql, const QVariantList& values = {}) const {
        QSqlQuery query(dm_->connection());
        EXPECT_TRUE(PrepareAndRun(query, sql, values)) << sql.toStdString();
        return query;
    }
    // First column of the first row, or an invalid QVariant when the query returns no row.
    QVariant value(const QString& sql, const QVariantList& values = {}) const {
        QSqlQuery query = run(sql, values);
        return query.next() ? query.value(0) : QVariant();
    }
    // `paper` indexes ids_, so it must lie in 0 to 3; the column name is spliced into the
    // statement, the id bound.
    QVariant field(int paper, const QString& column) const {
        return value("select " + column + " from tScanPaperData where id = ?", {ids_[paper]});
    }
    // Returns (DetCount, DetErrCount) of the fixture batch; tests take it before and after a
    // confirmation to see one paper move from the error count to the done count.
    std::pair<int, int> detectionCounters() const {
        QSqlQuery query =
            run("select DetCount, DetErrCount from tBatchInfo where BatchID = ?", {batchId_});
        EXPECT_TRUE(query.next());
        return {query.value(0).toInt(), query.value(1).toInt()};
    }

    // Puts a recognised paper back in review as the detection would have
    // left it, counters included.
    void holdForReview(int paper, const QString& answers = QString()) {
        // DetResult -1 together with the held state is what makes a paper count as still in
        // review.
        run("update tScanPaperData set DetResult = -1, PaperState = ? where id = ?",
            {QString::fromUtf8(kHeldState), ids_[paper]});
        // A null `answers` keeps the recognised answers; only a non-null string, even an empty
        // one, overwrites them.
        if (!answers.isNull()) {
            run("update tScanPaperData set PaperAnswer = ? where id = ?", {answers, ids_[paper]});
        }
        // The counters are moved the way detection would have moved them, so a confirmation is
        // expected to give back exactly +1 DetCount and -1 DetErrCount.
        run("update tBatchInfo set DetCount = DetCount - 1, DetErrCount = DetErrCount + 1 "
            "where BatchID = ?",
            {batchId_});
    }

    // The sheet held for doubtful questions `numbers` and admission column 2,
    // with a doubt document that places every item as the reader found it
    // on a sheet turned 2 degrees: a row or more away from the template's
    // places at the page's edges. Returns the document.
    QJsonObject holdForDoubt(int paper, const QStringList& numbers) {
        // Starts as an ordinary held paper so the counters match; its PaperState is overwritten
        // with the doubt state at the end.
        holdForReview(paper);
        const QString templateText = TemplateText();
        const TTemplateBoxes boxes(templateText);
        // Only the front image's header is read for its size; ImagePathA is stored relative to
        // LoginInfo.ImagePath.
        const QSize page =
            QImageReader(field(paper, "ImagePathA").toString().prepend(LoginInfo.ImagePath)).size();
        // Rotation of 2 degrees about the page centre: move the centre to the origin, rotate, move
        // back. On a page 3000 px tall a point 1500 px above the centre shifts about 1500 × sin 2°
        // ≈ 52 px sideways.
        QTransform tilt;
        tilt.translate(page.width() / 2.0, page.height() / 2.0);
        tilt.rotate(2);
        tilt.translate(-page.width() / 2.0, -page.height() / 2.0);
        // mapRect gives the bounding rectangle of the turned box, so each tilted box is slightly
        // larger than its template box; toRect rounds to whole pixels.
        const auto tilted = [&](const QRect& box) {
            const QRect moved = tilt.mapRect(QRectF(box)).toRect();
            return QJsonArray{moved.x(), moved.y(), moved.width(), moved.height()};
        };
        // The recognised answers decide below which options of a doubtful question read as marked.
        const QList<TAnswerRow> answers = SplitAnswers(field(paper, "PaperAnswer").toString());
        QJsonArray itemBoxes;
        QJsonArray marks;
        for (const TTemplateItem& item : TemplateItems(templateText)) {
            const QList<TQuestionBoxes> placed = boxes.Question(item.number);
            // Items the template gives no boxes for get neither an item box nor marks.
            if (placed.isEmpty() || placed[0].boxes.isEmpty()) {
                continue;
            }
            // Side 0 is the front and 1 the back, the same values the window's image tabs use.
            const int side = placed[0].front ? 0 : 1;
            // As the recognisers give it: the bounds of the item's options.
            QRect options;
            // Index 0 is the item's own box and the options start at 1; uniting with a null QRect
            // returns the other rectangle, so `options` ends as the bounds of the options alone.
            for (int option = 1; option < placed[0].boxes.size(); ++option) {
                options = options.united(placed[0].boxes[option]);
            }
            const QJsonArray box = tilted(options);
            // Entry layout [number, side, x, y, width, height], the order DocumentItemBox reads
            // back.
            itemBoxes.append(QJsonArray{item.number.toInt(), side, box[0], box[1], box[2], box[3]});
            // Every item gets an item box; only the doubtful ones also get one mark per option.
            if (!numbers.contains(item.number)) {
                continue;
            }
            // The recognised row for this question, or cend when the answers have none.
            const auto answer =
                std::find_if(answers.cbegin(), answers.cend(),
                             [&](const TAnswerRow& row) { return row.number == item.number; });
            for (int option = 1; option < placed[0].boxes.size(); ++option) {
                // Option index 1 maps to the first label: with labels "ABCD", option 2 checks
                // whether the recognised answer contains "B".
                const bool read = answer != answers.cend() &&
                                  answer->answer.contains(item.labels.mid(option - 1, 1));
                marks.append(QJsonObject{{"item", item.number.toInt()},
                                         {"side", side},
                                         {"option", option - 1},
                                         {"box", tilted(placed[0].boxes[option])},
                                         {"level", read          ? 0.93
                                                   : option == 1 ? 0.52
                                                                 : 0.03},
                                         {"read", read ? 1 : 0}});
            }
        }
        // The admission column 2 as the template places it; the digit marks are built only when it
        // exists.
        const std::optional<QRect> column = boxes.AdmissionColumn(2);
        EXPECT_TRUE(column.has_value());
        const QString number = field(paper, "StudentNumber").toString();
        // The column is cut into ten equal rows for digits 0 to 9: a column 500 px tall gives
        // rowHeight 50 and digit 3 at y + 150; integer division drops any remainder at the bottom.
        for (int digit = 0; column && digit < 10; ++digit) {
            const int rowHeight = column->height() / 10;
            const QRect box(column->x(), column->y() + digit * rowHeight, column->width(),
                            rowHeight);
            // Only the digit equal to the stored number's second character reads as marked, with
            // level 0.61: for 20240103 that is digit 0.
            marks.append(QJsonObject{{"column", 2},
                                     {"side", 0},
                                     {"option", digit},
                                     {"box", tilted(box)},
                                     {"level", number.mid(1, 1).toInt() == digit ? 0.61 : 0.0},
                                     {"read", number.mid(1, 1).toInt() == digit ? 1 : 0}});
        }
        // doubt_Items lists the doubtful questions as integers in the order given.
        QJsonArray items;
        for (const QString& doubtful : numbers) {
            items.append(doubtful.toInt());
        }
        // "number" keys the item boxes by question number rather than template position;
        // DocumentItemBox reads both kinds.
        const QJsonObject document{{"item_Key", "number"},
                                   {"doubt_Items", items},
                                   {"doubt_Columns", QJsonArray{2}},
                                   {"marks", marks},
                                   {"item_Boxes", itemBoxes}};
        // The state is the doubt pattern filled with the questions and Z2 for admission column 2,
        // e.g. {"4","9"} gives "4,9,Z2"; the document is stored as compact JSON.
        run("update tScanPaperData set PaperState = ?, DoubtJSON = ? where id = ?",
            {QString::fromUtf8(PaperStates::kDoubtfulMarksWithItems)
                 .arg(numbers.join(u',') + QStringLiteral(",Z2")),
             QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact)),
             ids_[paper]});
        return document;
    }

    // The template the generator wrote, the same file SetUp copied into the data folder.
    QString TemplateText() const { return FileText(scratch() + "/stack/template.json"); }

    // The question numbers of the demo template, in template order.
    QStringList questionNumbers() const {
        // Collected from TemplateItems, so numbers[k] is the k-th question in template order.
        QStringList numbers;
        for (const TTemplateItem& item : TemplateItems(TemplateText())) {
            numbers << item.number;
        }
        return numbers;
    }

    // Presses `key` in the next message box that opens and keeps its text.
    // Polled: the box runs its own event loop, deep inside the window's.
    void answerNextBox(Qt::Key key) {
        // Parentless timer, freed by deleteLater once it has answered; it polls every 20 ms.
        auto* poll = new QTimer;
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, [this, poll, key] {
            // Keeps polling until a visible message box is the active modal widget.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                return;
            }
            // Stopped before the key is sent so it answers one box only; the text is kept first
            // because the key closes the box.
            poll->stop();
            poll->deleteLater();
            boxTexts_ << box->text();
            QTest::keyClick(box, key);
        });
        poll->start();
    }

    // Opens paper index `paper`; messageBoxes true leaves dialogs null so real message boxes
    // appear and answerNextBox can answer them.
    ui::TfrmPaperInfo& open(int paper, bool messageBoxes = false) {
        return openId(ids_[paper], messageBoxes);
    }

    ui::TfrmPaperInfo& openId(const QString& paperId, bool messageBoxes = false) {
        ui::TPaperInfoOptions options;
        // With the recording dialogs each question is recorded in asked and answered from confirm
        // or choice, without any box on screen.
        options.dialogs = messageBoxes ? nullptr : &dialogs_;
        options.service = service_.get();
        options.connection = [this] { return dm_->connection(); };
        // Uploads are not sent: each (task, first) pair is recorded, `first` saying whether the
        // task was put at the head of the queue.
        options.queueUpload = [this](const TScanPaper& task, bool first) {
            queued_.append({task, first});
        };
        // Loads a paper and its task as the main window would, stamped with kMainWindow and MsgId
        // 1; the window calls this to walk to other papers, and the first test checks the handle
        // reaches the queued task.
        options.openPaper = [this](const QString& id) {
            std::optional<TPaperToReview> records = PaperToReview(dm_->connection(), id, true);
            if (records) {
                records->paper.Handle = kMainWindow;
                records->paper.MsgId = 1;
            }
            return records;
        };
        // No load delay, so walking between papers does not wait.
        options.loadDelayMs = 0;
        // Replaces and destroys any window an earlier open left.
        window_ = std::make_unique<ui::TfrmPaperInfo>(options);
        // The first paper goes through the same callback the window uses for later ones.
        std::optional<TPaperToReview> records = options.openPaper(paperId);
        EXPECT_TRUE(records.has_value());
        window_->Load(records->paper, records->task);
        window_->show();
        // Offscreen nothing activates a shown window; without this, focus and key clicks would not
        // reach it.
        QApplication::setActiveWindow(window_.get());
        settle();
        return *window_;
    }

    // Waits until the window has its images and template and no call is out.
    void settle() {
        // Settled only when no call is pending, the template text is in and the front view holds
        // an image.
        EXPECT_TRUE(WaitFor([this] {
            return window_->PendingWork() == 0 && !window_->TemplateText().isEmpty() &&
                   !window_->viewFront->IsEmpty();
        }));
    }

    // A sheet of this paper already on the platform under `number` with the
    // front image `frontName`, its two images in the object store.
    void uploadedElsewhere(const QString& number, const QString& frontName) {
        // Both images are copies of the first generated page, so the object store holds real
        // pictures under /elsewhere/.
        const QString folder = QStringLiteral("elsewhere");
        const QDir stack(scratch() + "/stack");
        const QString page = stack.filePath(stack.entryList({"*.jpg"}, QDir::Files).value(0));
        for (const QString& name : {frontName, QStringLiteral("elsewhere_b.jpg")}) {
            const QString local = scratch() + "/" + name;
            // An earlier copy is removed because QFile::copy will not overwrite.
            QFile::remove(local);
            ASSERT_TRUE(QFile::copy(page, local));
            ASSERT_TRUE(AliOssPutFile(folder, local));
        }
        // A score record as a fresh upload (isUpdate "0", isDelete "0") whose image paths point at
        // the object store folder.
        PaperScoreInfo score;
        score.qrcodeStr = kPaperCode;
        score.studentNumber = number;
        score.uploadFilesPathA = "/" + folder + "/" + frontName;
        score.uploadFilesPathB = "/" + folder + "/elsewhere_b.jpg";
        score.examType = "1";
        score.isUpdate = "0";
        score.isDelete = "0";
        const auto answer = service_->uploadScore(&score);
        ASSERT_TRUE(answer && answer->result == "00");
    }

    // The paper code names the template file in the data folder and is the QR code a renumbering
    // task carries.
    static constexpr const char* kPaperCode = "2026121401_0201_01_A";
    // A made-up handle that the openPaper callback stamps on each paper.
    static constexpr TWindowHandle kMainWindow = 4242;
    // Records each question as "kind: text" in asked and answers it from confirm or choice.
    testing::RecordingDialogs dialogs_;
    std::unique_ptr<TWebServiceClass> service_;
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<ui::TfrmPaperInfo> window_;
    QStringList ids_;
    QString batchId_;
    QList<std::pair<TScanPaper, bool>> queued_;
    QStringList boxTexts_;
};

// The document's item box of question `number` and its side; -1 for none.
// The answer library keys its items by template position.
std::pair<int, QRect> DocumentItemBox(const QJsonObject& document, const QString& number,
                                      const QString& templateText = QString()) {
    // With "position" keys the key is a 1-based index into the template items, so key 3 names
    // items[2]; with "number" keys it is the question number itself.
    const bool byPosition = document.value("item_Key").toString() == "position";
    const QList<TTemplateItem> items =
        byPosition ? TemplateItems(templateText) : QList<TTemplateItem>();
    for (const QJsonValue& entry : document.value("item_Boxes").toArray()) {
        const QJsonArray box = entry.toArray();
        const int key = box[0].toInt();
        // A position outside 1 to items.size() names an empty string.
        const QString named =
            byPosition ? (key >= 1 && key <= items.size() ? items[key - 1].number : QString())
                       : QString::number(key);
        if (named == number) {
            // The first entry naming the question wins; its side and box come from fields 1 to 5.
            return {box[1].toInt(),
                    QRect(box[2].toInt(), box[3].toInt(), box[4].toInt(), box[5].toInt())};
        }
    }
    return {-1, QRect()};
}

// Where the window's keyboard focus is, or would be with the window active
// (a closed message box leaves no window active offscreen).
QWidget* Focused(QWidget& window) {
    // Falls back to the window itself, so key clicks still reach it when no child has focus.
    return window.focusWidget() != nullptr ? window.focusWidget() : &window;
}

// Exact QColor comparison: a box drawn in a nearby shade is not counted.
QList<QRect> BoxesOf(const ui::TImageView& view, const QColor& colour) {
    QList<QRect> boxes;
    for (const auto& [box, shown] : view.Boxes()) {
        if (shown == colour) {
            boxes << box;
        }
    }
    return boxes;
}

TEST_F(ReviewWindow, ConfirmingWritesThePaperQueuesItAndMovesTheCounters) {
    // Question 2 has an empty answer, so the cursor should start on row 1 and the save should ask
    // once about an uncertain answer.
    holdForReview(1, "1.A,2.,3.C");
    const auto before = detectionCounters();
    ui::TfrmPaperInfo& window = open(1);
    EXPECT_EQ(window.lblState->text(), QString::fromUtf8(kHeldState));
    EXPECT_TRUE(window.btnOK->isEnabled());
    // The cursor starts on the open answer.
    EXPECT_EQ(window.grdAnswers->currentRow(), 1);
    // The number as loaded, paper 1's roster number; confirming must write it unchanged.
    const QString number = window.edtNewNumber->text();
    ASSERT_FALSE(number.isEmpty());
    window.resize(1280, 860);
    QTest::qWait(50);
    Screenshot(&window, "review");

    window.btnOK->click();
    // Twenty seconds for the save; on failure every recorded question is printed.
    ASSERT_TRUE(WaitFor([&] { return window.result() == QDialog::Accepted; }, 20000))
        << dialogs_.asked.join('\n').toStdString();
    EXPECT_EQ(dialogs_.matching("客观题答案中存在不确定答案，是否继续保存？").size(), 1);
    // The empty answer is stored as "*" once the operator chooses to save.
    EXPECT_EQ(field(1, "PaperAnswer").toString(), "1.A,2.*,3.C");
    EXPECT_EQ(field(1, "DetResult").toInt(), 1);
    EXPECT_EQ(field(1, "PaperState").toString(), QString::fromUtf8(PaperStates::kWaitingUpload));
    EXPECT_EQ(field(1, "StudentNumber").toString(), number);
    EXPECT_FALSE(field(1, "StudentName").toString().isEmpty());
    const auto after = detectionCounters();
    // Confirmation reverses the counter move holdForReview made.
    EXPECT_EQ(after.first, before.first + 1);
    EXPECT_EQ(after.second, before.second - 1);

    ASSERT_EQ(queued_.size(), 1);
    const TScanPaper& upload = queued_[0].first;
    EXPECT_FALSE(queued_[0].second) << "appended, not put first";
    EXPECT_EQ(upload.ID, ids_[1]);
    EXPECT_EQ(upload.Handle, kMainWindow);
    // IsUpdate 0 is a first upload; later tests expect 1 for an overwrite and 2 for a renumbering.
    EXPECT_EQ(upload.IsUpdate, 0);
    EXPECT_EQ(upload.PaperAnswer, "1.A,2.*,3.C");
    EXPECT_TRUE(window.ConfirmedAny());
}

TEST_F(ReviewWindow, DoubtfulItemsAreMarkedAndConfirmingClearsTheHold) {
    holdForReview(2);
    // The doubt pattern filled with "4,Z2": question 4 and admission column 2 doubtful, with no
    // doubt document, so the boxes come from the template.
    run("update tScanPaperData set PaperState = ? where id = ?",
        {QString::fromUtf8(PaperStates::kDoubtfulMarksWithItems).arg("4,Z2"), ids_[2]});
    ui::TfrmPaperInfo& window = open(2);
    // The cursor is on the doubtful question, painted apart from the rest.
    EXPECT_EQ(window.grdAnswers->CurrentNumber(), "4");
    // Row 3 holds question 4; row 4 is a question that is not doubtful, kept as the comparison.
    const QColor doubtful = window.grdAnswers->item(3, 1)->background().color();
    EXPECT_NE(doubtful, window.grdAnswers->item(4, 1)->background().color());
    EXPECT_NE(window.grdAnswers->item(3, 1)->background().style(), Qt::NoBrush);
    // On the image: the doubtful item, the admission column, and question
    // 4's own boxes (item and four options).
    EXPECT_EQ(window.viewFront->BoxCount(), 2 + 5);
    window.grdAnswers->GoToRow(0);
    EXPECT_EQ(window.viewFront->BoxCount(), 2 + 5) << "the doubts stay while moving";

    window.btnOK->click();
    ASSERT_TRUE(WaitFor([&] { return window.result() == QDialog::Accepted; }, 20000))
        << dialogs_.asked.join('\n').toStdString();
    EXPECT_EQ(field(2, "DetResult").toInt(), 1);
    EXPECT_EQ(field(2, "PaperState").toString(), QString::fromUtf8(PaperStates::kWaitingUpload));
    ASSERT_EQ(queued_.size(), 1);
}

// An absent student's sheet reads as an admission anomaly with every answer
// open: the window says absent and paints no answer as a fault; any other
// sheet's open answers stay red. The paper name is always legible.
TEST_F(ReviewWindow, AnAbsentStudentsSheetSaysAbsentAndItsEmptyAnswersAreNoFaults) {
    // absentShown is the expected visibility of the absent label, red whether the open answer in
    // row 0 is painted.
    struct Case {
        const char* name;
        int noneFlag;
        bool absentShown, red;
    };
    // NoneFlag 1 marks the student absent, 0 present.
    const Case cases[] = {{"absent", 1, true, false}, {"present", 0, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        holdForReview(1, "1.*,2.*,3.A");
        // The 107 state with an empty paper name, so the window must show its text for a name that
        // was not read.
        run("update tScanPaperData set PaperState = '107-准考证有异常', NoneFlag = ?, "
            "PaperName = '' where id = ?",
            {c.noneFlag, ids_[1]});
        ui::TfrmPaperInfo& window = open(1);
        QLabel* absent = nullptr;
        // The label is found by its accessible name; the last match is kept.
        for (QLabel* label : window.findChildren<QLabel*>()) {
            if (label->accessibleName() == "缺考") {
                absent = label;
            }
        }
        ASSERT_NE(absent, nullptr);
        EXPECT_EQ(absent->isVisible(), c.absentShown);
        ASSERT_GE(window.grdAnswers->rowCount(), 2);
        // Row 0 holds "1.*": painted only for a present student; row 2 holds "3.A" and is never
        // painted.
        EXPECT_EQ(window.grdAnswers->item(0, 1)->background().style() != Qt::NoBrush, c.red);
        EXPECT_EQ(window.grdAnswers->item(2, 1)->background().style(), Qt::NoBrush);
        EXPECT_TRUE(window.lblPaperName->text().startsWith("试卷名称未识别"));
        EXPECT_GT(window.lblPaperName->width(), 100) << "the name has room to be read";
        testing::SaveScreenshot(&window, "review", QStringLiteral("absent_%1").arg(c.noneFlag));
        // The window is dropped each round so the next case opens a fresh one.
        window_.reset();
    }
}

TEST_F(ReviewWindow, RefusedNumbersAndAnsweredQuestionsWriteNothing) {
    holdForReview(0);
    ui::TfrmPaperInfo& window = open(0);
    // Each refused number is quoted in the error; the empty one leaves only the leading space.
    const struct {
        const char* typed;
        const char* message;
    } cases[] = {
        {"", " 不是有效的准考证号！"},
        {"2024010a", "2024010a 不是有效的准考证号！"},
        {"20240b01", "20240b01 不是有效的准考证号！"},
        {"2024?101", "2024?101 不是有效的准考证号！"},
    };
    for (const auto& c : cases) {
        // Cleared so WaitFor sees only this click's message.
        dialogs_.asked.clear();
        window.edtNewNumber->setText(QString::fromUtf8(c.typed));
        window.btnOK->click();
        ASSERT_TRUE(WaitFor([&] { return !dialogs_.asked.isEmpty(); })) << c.typed;
        EXPECT_EQ(dialogs_.asked, QStringList{"error: " + QString::fromUtf8(c.message)});
        EXPECT_TRUE(window.isVisible());
    }
    // A number already uploaded, overwriting refused: the window stays.
    uploadedElsewhere("20240103", "elsewhere_a.jpg");
    dialogs_.asked.clear();
    dialogs_.confirm = false;
    window.edtNewNumber->setText("20240103");
    window.btnOK->click();
    ASSERT_TRUE(WaitFor([&] { return !dialogs_.matching("强制覆盖").isEmpty(); }));
    EXPECT_EQ(dialogs_.matching("新准考证号【20240103】已存在上传，确定强制覆盖更新吗？").size(),
              1);
    EXPECT_TRUE(window.isVisible());
    // Refusing writes nothing and queues nothing.
    EXPECT_EQ(field(0, "DetResult").toInt(), -1);
    EXPECT_TRUE(queued_.isEmpty());
    // Accepted: the upload overwrites.
    dialogs_.confirm = true;
    window.btnOK->click();
    ASSERT_TRUE(WaitFor([&] { return window.result() == QDialog::Accepted; }));
    ASSERT_EQ(queued_.size(), 1);
    // Accepting the overwrite marks the task IsUpdate 1.
    EXPECT_EQ(queued_[0].first.IsUpdate, 1);
    EXPECT_EQ(field(0, "StudentNumber").toString(), "20240103");
}

// A number the roster does not hold: as on the automatic path the platform
// decides, once the operator has seen it is unknown; Enter goes back to it.
TEST_F(ReviewWindow, UnknownNumberIsSavedOnlyWhenTheOperatorInsists) {
    holdForReview(0);
    ui::TfrmPaperInfo& window = open(0);
    // Three answers to the unknown-number question; any choice other than 1, the second listed
    // button, leaves the paper held and the window open.
    for (const int choice : {-1, 0, 1}) {
        SCOPED_TRACE(choice);
        dialogs_.asked.clear();
        dialogs_.choice = choice;
        // The spaces around the number are trimmed before it is checked and stored.
        window.edtNewNumber->setText(" 99999999 ");
        window.btnOK->click();
        ASSERT_TRUE(WaitFor([&] { return !dialogs_.matching("准考证号不存在").isEmpty(); }));
        const QStringList asked = dialogs_.matching("准考证号不存在");
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked.front().startsWith("choose: 99999999 准考证号不存在！"))
            << asked.front().toStdString();
        EXPECT_TRUE(asked.front().endsWith("[返回修改|仍然保存]")) << asked.front().toStdString();
        // The same window stays open for the next round.
        if (choice != 1) {
            EXPECT_TRUE(window.isVisible());
            EXPECT_EQ(field(0, "DetResult").toInt(), -1);
            EXPECT_TRUE(queued_.isEmpty());
            continue;
        }
        ASSERT_TRUE(WaitFor([&] { return window.result() == QDialog::Accepted; }));
        EXPECT_EQ(field(0, "StudentNumber").toString(), "99999999");
        ASSERT_EQ(queued_.size(), 1);
        EXPECT_EQ(queued_[0].first.StudentNumber, "99999999");
    }
}

TEST_F(ReviewWindow, SearchKeysGoByNameOrNumberAndDoubtfulKeysAreNotSent) {
    holdForReview(0);
    ui::TfrmPaperInfo& window = open(0);
    // The student list may already hold rows on open, so counts are taken relative to this.
    const int before = int(window.Students().size());
    // The finish signal is connected before Return is pressed, so a reply that arrives at once is
    // not missed, and disconnected after, so later searches do not write to a dead local.
    const auto search = [&](const QString& key) {
        bool answered = false;
        const auto connection =
            QObject::connect(&window, &ui::TfrmPaperInfo::searchFinished, [&] { answered = true; });
        window.edtSearch->setText(key);
        QTest::keyClick(window.edtSearch, Qt::Key_Return);
        EXPECT_TRUE(WaitFor([&] { return answered; })) << key.toStdString();
        QObject::disconnect(connection);
    };
    // A name search appends one row, paper 1's roster number 20240102.
    search("李华");
    ASSERT_EQ(window.Students().size(), before + 1);
    EXPECT_EQ(window.Students().last().number, "20240102");
    EXPECT_EQ(window.grdStudents->item(before, 1)->text(), "李华");
    EXPECT_EQ(window.grdStudents->item(before, 3)->text(), "否");
    // The found student is under the cursor: Enter takes the number.
    EXPECT_TRUE(window.grdStudents->hasFocus());
    EXPECT_EQ(window.grdStudents->currentRow(), before);
    QTest::keyClick(window.grdStudents, Qt::Key_Return);
    EXPECT_EQ(window.edtNewNumber->text(), "20240102");
    EXPECT_TRUE(window.edtNewNumber->hasFocus());
    search("20240205");
    EXPECT_EQ(window.Students().last().name, "胡军");
    // The same student again replaces its row.
    search("20240102");
    EXPECT_EQ(window.Students().size(), before + 2);
    // A key with a letter among its digits is not sent: the list does not change.
    search("2024020a");
    EXPECT_EQ(window.Students().size(), before + 2);
    // A double click takes the number.
    window.grdStudents->cellDoubleClicked(before, 0);
    EXPECT_EQ(window.edtNewNumber->text(), window.Students()[before].number);
}

TEST_F(ReviewWindow, ReRecognitionRefillsTheWindowAndTurnsOnlyAskWhenTheyChangeTheImage) {
    // Two open answers, so the refilled grid is known to come from the new recognition when it has
    // more than two rows.
    holdForReview(2, "1.*,2.*");
    ui::TfrmPaperInfo& window = open(2);
    bool redetected = false;
    QObject::connect(&window, &ui::TfrmPaperInfo::redetectFinished, [&] { redetected = true; });

    // One quarter turn: asked; refused, nothing runs.
    window.actRotateRight90->trigger();
    dialogs_.confirm = false;
    window.btnRedetect->click();
    EXPECT_EQ(dialogs_.matching("图像与原图不一致，是否保存图像？").size(), 1);
    EXPECT_TRUE(window.btnRedetect->isEnabled());
    // Three more: a whole turn, not asked.
    for (int turn = 0; turn < 3; ++turn) {
        window.actRotateRight90->trigger();
    }
    dialogs_.asked.clear();
    window.btnRedetect->click();
    // Checked right after the click, before the run finishes.
    EXPECT_FALSE(window.btnRedetect->isEnabled()) << "disabled while it runs";
    ASSERT_TRUE(WaitFor([&] { return redetected; }));
    EXPECT_TRUE(dialogs_.asked.isEmpty()) << dialogs_.asked.join('\n').toStdString();
    EXPECT_EQ(window.Paper().PaperState, QString::fromUtf8(PaperStates::kRecognised));
    EXPECT_EQ(window.lblState->text(), QString::fromUtf8(PaperStates::kRecognised));
    EXPECT_GT(window.grdAnswers->rowCount(), 2);
    // Re-recognition only refills the window; the database changes on confirmation.
    EXPECT_EQ(field(2, "DetResult").toInt(), -1) << "nothing written before 确定";

    // The generated sheet's own number is not on the roster: the operator
    // types the right one.
    const auto before = detectionCounters();
    dialogs_.confirm = true;
    window.edtNewNumber->setText("20240103");
    window.btnOK->click();
    ASSERT_TRUE(WaitFor([&] { return window.result() == QDialog::Accepted; }, 20000))
        << dialogs_.asked.join('\n').toStdString();
    const auto after = detectionCounters();
    EXPECT_EQ(after.first, before.first + 1);
    EXPECT_EQ(after.second, before.second - 1);
    EXPECT_EQ(field(2, "PaperState").toString(), QString::fromUtf8(PaperStates::kWaitingUpload));
}

TEST_F(ReviewWindow, AnUploadedPaperOpensReadOnly) {
    // UplResult 1 marks the paper as already uploaded.
    run("update tScanPaperData set UplResult = 1 where id = ?", {ids_[3]});
    ui::TfrmPaperInfo& window = open(3);
    EXPECT_TRUE(window.IsReadOnly());
    // Every control that could change the paper or its images is disabled, and extra upload is
    // left unchecked.
    for (QWidget* control : std::initializer_list<QWidget*>{
             window.btnOK, window.edtNewNumber, window.btnGenerate, window.btnClearAnswers,
             window.btnRotate, window.btnSwap, window.chkSyncRotate, window.btnRedetect,
             window.chkAddUpload}) {
        EXPECT_FALSE(control->isEnabled()) << control->accessibleName().toStdString();
    }
    EXPECT_FALSE(window.chkAddUpload->isChecked());
    // The answers can be looked at, not changed.
    window.grdAnswers->GoToRow(0);
    const QString first = window.grdAnswers->item(0, 1)->text();
    // A letter and Enter would change the cell in a held paper; here the text stays.
    QTest::keyClicks(window.grdAnswers, "d");
    QTest::keyClick(window.grdAnswers, Qt::Key_Return);
    EXPECT_EQ(window.grdAnswers->item(0, 1)->text(), first);
    // And the search still works.
    EXPECT_TRUE(window.edtSearch->isEnabled());
}

TEST_F(ReviewWindow, AnotherSheetsNumberShowsItAndCanBeRenumbered) {
    holdForReview(0);
    const QString number = field(0, "StudentNumber").toString();
    // The same sheet uploaded earlier under this number: no duplicate.
    uploadedElsewhere(number, FileNameOf(field(0, "ImagePathA").toString()));
    {
        ui::TfrmPaperInfo& window = open(0);
        // Tab index 2 is the duplicate tab.
        EXPECT_FALSE(window.tabImages->isTabVisible(2));
        window_.reset();
    }
    // Another sheet holds it.
    uploadedElsewhere(number, "elsewhere_a.jpg");
    ui::TfrmPaperInfo& window = open(0);
    ASSERT_TRUE(window.tabImages->isTabVisible(2))
        << field(0, "PaperQCode").toString().toStdString() << " " << number.toStdString();
    EXPECT_EQ(window.lblDuplicateNumber->text(), number);
    EXPECT_FALSE(window.viewDuplicateFront->IsEmpty());
    EXPECT_FALSE(window.viewDuplicateBack->IsEmpty());
    window.resize(1280, 860);
    window.tabImages->setCurrentIndex(2);
    QTest::qWait(50);
    Screenshot(&window, "review-duplicate");

    // Renumbering it: empty refused, then queued first with no images.
    window.btnDuplicateSubmit->click();
    EXPECT_EQ(dialogs_.matching("正确的准考证号不能为空！").size(), 1);
    // Spaces are trimmed before the confirmation quotes the number.
    window.edtDuplicateNewNumber->setText(" 20240109 ");
    window.btnDuplicateSubmit->click();
    EXPECT_EQ(dialogs_.matching("确定更新准考证号为：20240109 ？").size(), 1);
    ASSERT_EQ(queued_.size(), 1);
    const TScanPaper task = queued_[0].first;
    // Put first in the queue, an update (IsUpdate 2) from the old number to the new, with the
    // duplicate's image path without its leading slash and the window's own nonzero handle for the
    // reply.
    EXPECT_TRUE(queued_[0].second);
    EXPECT_EQ(task.IsUpdate, 2);
    EXPECT_EQ(task.StudentNumber, number);
    EXPECT_EQ(task.replaceNumber, "20240109");
    EXPECT_EQ(task.PaperQcode, kPaperCode);
    EXPECT_EQ(task.ImagePathA, "elsewhere/elsewhere_a.jpg");
    EXPECT_NE(task.Handle, 0u);

    // The upload thread's reply, as the main window hands it on; a local
    // row with that front image takes the new number.
    run("update tScanPaperData set ImageNameA = 'elsewhere_a.jpg' where id = ?", {ids_[3]});
    run("insert into tStudent (StudentNumber, StudentName, className, StudentID) values "
        "('20240109', '周杰', '七年级(1)班', 'S0009')");
    TScanPaper reply = task;
    reply.UplResult = 1;
    reply.PaperState = "200-准考证号更新成功";
    // The reply handed to the window's handle as the main window would hand it.
    EXPECT_TRUE(ui::DeliverNotice(2025, reply));
    EXPECT_EQ(window.lblDuplicateNumber->text(), "20240109");
    // After success the label shows the new number and the entry field is cleared.
    EXPECT_TRUE(window.edtDuplicateNewNumber->text().isEmpty());
    EXPECT_EQ(dialogs_.matching("inform: 200-准考证号更新成功").size(), 1);
    EXPECT_EQ(field(3, "StudentNumber").toString(), "20240109");
    EXPECT_EQ(field(3, "StudentName").toString(), "周杰");
    // The handle dies with the window: a late reply goes nowhere.
    window_.reset();
    // The notice is still delivered after the window is gone, without anything reaching a
    // destroyed window.
    EXPECT_TRUE(ui::DeliverNotice(2025, reply));
}

TEST_F(ReviewWindow, TheViewerShowsAnUploadedSheetAndRenumbersIt) {
    uploadedElsewhere("20240105", "elsewhere_a.jpg");
    TStudentRow student;
    student.number = "20240105";
    student.uploaded = true;
    student.frontPath = "/elsewhere/elsewhere_a.jpg";
    student.backPath = "/elsewhere/elsewhere_b.jpg";
    // The viewer is built from the same recording dialogs, recording queue and connection as the
    // review window.
    const auto queue = [this](const TScanPaper& task, bool first) {
        queued_.append({task, first});
    };
    const auto connection = [this] { return dm_->connection(); };

    ui::TfrmShowImage images(dialogs_, queue, connection);
    // View-only use: the renumbering group stays hidden.
    images.ShowUploadedImages(student);
    ASSERT_TRUE(WaitFor([&] { return images.PendingDownloads() == 0; }));
    EXPECT_FALSE(images.viewFront->IsEmpty());
    EXPECT_FALSE(images.viewBack->IsEmpty());
    EXPECT_FALSE(images.grpRenumber->isVisibleTo(&images));

    TScanPaper paper;
    paper.PaperQcode = kPaperCode;
    paper.ExamType = ExamTypes::Exam_Unit;
    ui::TfrmShowImage renumber(dialogs_, queue, connection);
    // The renumbering use shows the group, its own title and the current number.
    renumber.ModifyUploadedNumber(paper, student);
    EXPECT_EQ(renumber.windowTitle(), "修改准考证号");
    EXPECT_TRUE(renumber.grpRenumber->isVisibleTo(&renumber));
    EXPECT_EQ(renumber.lblNumber->text(), "20240105");
    ASSERT_TRUE(WaitFor([&] { return renumber.PendingDownloads() == 0; }));
    renumber.resize(1100, 760);
    renumber.show();
    Screenshot(&renumber, "viewer-renumber");
    renumber.edtNewNumber->setText("20240106");
    renumber.btnSubmit->click();
    ASSERT_EQ(queued_.size(), 1);
    EXPECT_EQ(queued_[0].first.IsUpdate, 2);
    EXPECT_EQ(queued_[0].first.replaceNumber, "20240106");
    TScanPaper reply = queued_[0].first;
    reply.UplResult = 1;
    reply.PaperState = "200-准考证号更新成功";
    EXPECT_TRUE(ui::DeliverNotice(2025, reply));
    // The reply updates the viewer's record.
    EXPECT_EQ(renumber.Record().UplResult, 1);
    EXPECT_EQ(renumber.Record().replaceNumber, "20240106");
    EXPECT_EQ(renumber.edtNewNumber->text(), "20240106") << "the field stays as it was";
}

TEST_F(ReviewWindow, AnswersAreTypedWithOptionLettersAndEnter) {
    holdForReview(0);
    ui::TfrmPaperInfo& window = open(0);
    ui::TAnswerGrid* grid = window.grdAnswers;
    ASSERT_GT(grid->rowCount(), 3);
    // Row 1 is focused so typing edits a row other than the first.
    grid->GoToRow(1);
    grid->setFocus();
    // Each key goes where the operator's would: the grid, then its editor.
    const auto type = [&](const QString& keys) {
        for (const QChar key : keys) {
            QTest::keyClicks(QApplication::focusWidget(), QString(key));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    // Lower-case letters are stored upper-case, and Enter moves to the next row.
    type("bd");
    EXPECT_EQ(grid->item(1, 1)->text(), "BD");
    EXPECT_EQ(grid->currentRow(), 2);
    // Separators and letters the question does not have are not kept.
    type("a,.z");
    EXPECT_EQ(grid->item(2, 1)->text(), "A");
    EXPECT_EQ(grid->currentRow(), 3);
    // Generated rows are added only for missing numbers.
    const int rows = grid->rowCount();
    // The range overlaps the last existing rows, so only the numbers past the end are added: if
    // the questions run 1 to 20, the range 19 to 22 adds 21 and 22.
    window.spnStart->setValue(rows - 1);
    window.spnEnd->setValue(rows + 2);
    window.btnGenerate->click();
    EXPECT_EQ(grid->rowCount(), rows + 2);
    EXPECT_TRUE(IsOpenAnswer(grid->item(rows, 1)->text()));
}

TEST_F(ReviewWindow, TheWalkVisitsOnlyPapersStillInReview) {
    // Only papers 1 and 3 are held; 0 and 2 stay recognised and the walk skips them.
    holdForReview(1);
    holdForReview(3);
    ui::TfrmPaperInfo& window = open(1);
    const auto shown = [&] { return window.Paper().ID; };
    // Ctrl+PageDown goes to the next held paper.
    QTest::keyClick(&window, Qt::Key_PageDown, Qt::ControlModifier);
    settle();
    EXPECT_EQ(shown(), ids_[3]);
    QTest::keyClick(&window, Qt::Key_PageDown, Qt::ControlModifier);
    // At the last paper the walk stays and the busy label says why.
    EXPECT_EQ(shown(), ids_[3]) << "nothing after the last";
    EXPECT_FALSE(window.lblBusy->text().isEmpty());
    QTest::keyClick(&window, Qt::Key_PageUp, Qt::ControlModifier);
    settle();
    EXPECT_EQ(shown(), ids_[1]);

    // Confirm and next: paper 1 written, paper 3 shown; then the last one
    // closes the window.
    QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return shown() == ids_[3]; }));
    settle();
    EXPECT_EQ(field(1, "DetResult").toInt(), 1);
    QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return window.result() == QDialog::Accepted; }));
    EXPECT_EQ(field(3, "DetResult").toInt(), 1);
    // Each confirmation queued one upload.
    EXPECT_EQ(queued_.size(), 2);
}

TEST_F(ReviewWindow, ADoubtfulSheetShowsAStripAndBoxesWhereTheRecogniserMeasured) {
    const QStringList numbers = questionNumbers();
    ASSERT_GT(numbers.size(), 8);
    // The fourth and the last question are doubtful, so they may fall on different sides.
    const QStringList doubtful = {numbers[3], numbers.last()};
    const QJsonObject document = holdForDoubt(2, doubtful);
    ui::TfrmPaperInfo& window = open(2);

    // One crop per doubt, questions in answer order, then the column.
    ui::TDoubtStrip* strip = window.stripDoubts;
    ASSERT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->accessibleName(), "可疑填涂");
    // Three crops: the two questions, then admission column 2.
    ASSERT_EQ(strip->CropCount(), 3);
    EXPECT_EQ(strip->Crop(0)->accessibleName(), "第" + doubtful[0] + "题");
    EXPECT_EQ(strip->Crop(1)->accessibleName(), "第" + doubtful[1] + "题");
    EXPECT_EQ(strip->Crop(2)->accessibleName(), "准考证号第2位");
    // Each option's letter, level and reading; the reading agrees with the answer.
    const QString answer =
        window.grdAnswers->item(window.grdAnswers->RowOf(doubtful[0]), 1)->text();
    EXPECT_TRUE(strip->Crop(0)->Caption().endsWith("机读：" + answer))
        << strip->Crop(0)->Caption().toStdString();
    // The fixture's 0.93 level for a read option and 0.52 for an unread first option must both
    // appear.
    EXPECT_TRUE(strip->Crop(0)->OptionsText().contains(" 0.93 读为已涂"));
    EXPECT_TRUE(strip->Crop(0)->accessibleDescription().contains(" 0.52 "));
    EXPECT_TRUE(strip->Crop(0)->IsCurrent());
    EXPECT_EQ(window.CurrentDoubt(), 0);
    EXPECT_EQ(window.grdAnswers->CurrentNumber(), doubtful[0]);

    // The current question in red and every doubt in amber, each at the
    // document's box, none at the template's.
    const auto [side, itemBox] = DocumentItemBox(document, doubtful[0]);
    // The fourth question lies on the front.
    ASSERT_EQ(side, 0) << "the fourth question is on the front";
    const QList<TQuestionBoxes> byTemplate = TTemplateBoxes(TemplateText()).Question(doubtful[0]);
    ASSERT_FALSE(byTemplate.isEmpty());
    // The tilt moved the item box away from the template's, so the checks below can tell the two
    // apart.
    ASSERT_NE(byTemplate[0].boxes[0], itemBox) << "the fixture moves the items";
    const QList<QRect> red = BoxesOf(*window.viewFront, Qt::red);
    EXPECT_TRUE(red.contains(itemBox));
    const ui::TDoubtCrop& crop = *strip->Crop(0);
    // One option per template box after the item's own box.
    ASSERT_EQ(crop.Target().options.size(), byTemplate[0].boxes.size() - 1);
    for (const TDoubtOption& option : crop.Target().options) {
        EXPECT_TRUE(red.contains(option.box));
    }
    for (const QRect& box : byTemplate[0].boxes) {
        EXPECT_FALSE(red.contains(box));
    }
    // The red boxes are the item box and one per option, no more.
    EXPECT_EQ(red.size(), byTemplate[0].boxes.size());
    // Amber marks every doubt: the question's item box and the column's box.
    const QList<QRect> amber = BoxesOf(*window.viewFront, QColor(0xff, 0x8f, 0x00));
    EXPECT_TRUE(amber.contains(itemBox));
    EXPECT_TRUE(amber.contains(strip->Crop(2)->Target().box));
    // A question that is not doubtful is drawn where the reader found it too.
    window.grdAnswers->GoToRow(0);
    // Row 0 is not doubtful, yet its red box is still the document's.
    EXPECT_TRUE(
        BoxesOf(*window.viewFront, Qt::red).contains(DocumentItemBox(document, numbers[0]).second));
    window.resize(1280, 860);
    window.grdAnswers->GoToRow(window.grdAnswers->RowOf(doubtful[0]));
    QTest::qWait(50);
    // Checked after the resize: the crop is enlarged and not cut below its size hint.
    EXPECT_GT(strip->Crop(0)->width(), 200) << "zoomed, not a thumbnail";
    EXPECT_GE(strip->Crop(0)->height(), strip->Crop(0)->sizeHint().height());
    Screenshot(&window, "review-doubts");

    // A click on a crop goes to its question, on its side.
    strip->Crop(1)->click();
    EXPECT_EQ(window.grdAnswers->CurrentNumber(), doubtful[1]);
    EXPECT_EQ(window.CurrentDoubt(), 1);
    EXPECT_TRUE(strip->Crop(1)->IsCurrent());
    EXPECT_FALSE(strip->Crop(0)->IsCurrent());
    const int lastSide = DocumentItemBox(document, doubtful[1]).first;
    // The tab index equals the side: 0 front, 1 back.
    EXPECT_EQ(window.tabImages->currentIndex(), lastSide);
    EXPECT_TRUE(BoxesOf(lastSide == 0 ? *window.viewFront : *window.viewBack, Qt::red)
                    .contains(DocumentItemBox(document, doubtful[1]).second));
    Screenshot(&window, "review-doubts-last");
}

TEST_F(ReviewWindow, F3WalksTheDoubtsAndAColumnTakesOneDigit) {
    const QStringList numbers = questionNumbers();
    const QStringList doubtful = {numbers[3], numbers[6]};
    holdForDoubt(2, doubtful);
    ui::TfrmPaperInfo& window = open(2);
    const QString number = window.edtNewNumber->text();
    // The F3 checks below rely on an eight-digit number.
    ASSERT_EQ(number.size(), 8);
    // F3 is sent wherever focus is, as the operator's key would be.
    const auto key = [&](Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Focused(window), Qt::Key_F3, modifiers);
    };
    ASSERT_EQ(window.grdAnswers->CurrentNumber(), doubtful[0]);
    key();
    EXPECT_EQ(window.grdAnswers->CurrentNumber(), doubtful[1]);
    EXPECT_TRUE(window.grdAnswers->hasFocus());
    // The column: the number field with that digit selected, the column shown.
    key();
    EXPECT_EQ(window.CurrentDoubt(), 2);
    EXPECT_TRUE(window.edtNewNumber->hasFocus());
    EXPECT_EQ(window.edtNewNumber->selectionStart(), 1);
    EXPECT_EQ(window.edtNewNumber->selectedText(), number.mid(1, 1));
    EXPECT_EQ(window.tabImages->currentIndex(), 0);
    // At least the column block and the read digit's box.
    EXPECT_TRUE(BoxesOf(*window.viewFront, Qt::red).size() >= 2) << "the block and the read digit";
    // Round the end, and back.
    key();
    EXPECT_EQ(window.grdAnswers->CurrentNumber(), doubtful[0]);
    key(Qt::ShiftModifier);
    EXPECT_TRUE(window.edtNewNumber->hasFocus());
    key(Qt::ShiftModifier);
    EXPECT_EQ(window.grdAnswers->CurrentNumber(), doubtful[1]);
    // From a question that is not doubtful: the next doubt below it.
    window.grdAnswers->GoToRow(window.grdAnswers->RowOf(numbers[4]));
    EXPECT_EQ(window.CurrentDoubt(), -1);
    key();
    EXPECT_EQ(window.grdAnswers->CurrentNumber(), doubtful[1]);
    window.grdAnswers->GoToRow(window.grdAnswers->RowOf(numbers[4]));
    key(Qt::ShiftModifier);
    EXPECT_EQ(window.grdAnswers->CurrentNumber(), doubtful[0]);

    // One digit typed over the selected one.
    key();
    key();
    ASSERT_TRUE(window.edtNewNumber->hasFocus());
    // A digit different from the one read: '9' becomes '0', any other the next digit, e.g. '0'
    // becomes '1'.
    const QChar other = number[1] == u'9' ? u'0' : QChar(number[1].unicode() + 1);
    QTest::keyClicks(window.edtNewNumber, QString(other));
    // Typing over the selection replaces that digit only.
    EXPECT_EQ(window.edtNewNumber->text(), number.left(1) + other + number.mid(2));
}

TEST_F(ReviewWindow, ASheetReadRightIsConfirmedWithOneKeyAndTheNextOneOpens) {
    const QStringList numbers = questionNumbers();
    // Read blank where the student left a question out: the designed rules
    // let that pass, so the doubt's review does not ask about it again.
    QList<TAnswerRow> answers = SplitAnswers(field(1, "PaperAnswer").toString());
    ASSERT_GT(answers.size(), 5);
    // Question index 5 blank, stored with CollectAnswers.
    answers[5].answer = "*";
    run("update tScanPaperData set PaperAnswer = ? where id = ?",
        {CollectAnswers(answers), ids_[1]});
    // Two papers held for the same doubtful question, so confirming the first opens the second.
    holdForDoubt(1, {numbers[2]});
    holdForDoubt(3, {numbers[2]});
    ui::TfrmPaperInfo& window = open(1);
    ASSERT_TRUE(IsOpenAnswer(
        window.grdAnswers->item(window.grdAnswers->RowOf(answers[5].number), 1)->text()));

    // Nothing is asked: the blank answer passes the rules.
    QTest::keyClick(Focused(window), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return window.Paper().ID == ids_[3]; }))
        << dialogs_.asked.join('\n').toStdString();
    EXPECT_TRUE(dialogs_.asked.isEmpty()) << dialogs_.asked.join('\n').toStdString();
    EXPECT_EQ(field(1, "DetResult").toInt(), 1);
    EXPECT_EQ(field(1, "PaperState").toString(), QString::fromUtf8(PaperStates::kWaitingUpload));
    settle();

    // A changed item is typed and confirmed without its Enter; blanking
    // another is asked about, naming it.
    const int row = window.grdAnswers->RowOf(numbers[2]);
    const QString read = window.grdAnswers->item(row, 1)->text();
    const QString letter = read.startsWith(u'A') ? QStringLiteral("b") : QStringLiteral("a");
    // numbers[7] is blanked with "*" and Enter so the save has exactly one uncertain answer to ask
    // about.
    window.grdAnswers->GoToRow(window.grdAnswers->RowOf(numbers[7]));
    QTest::keyClicks(Focused(window), "*");
    QTest::keyClick(Focused(window), Qt::Key_Return);
    window.grdAnswers->GoToRow(row);
    // The letter is typed and confirmed with Ctrl+Return, without its own Enter.
    QTest::keyClicks(Focused(window), letter);
    QTest::keyClick(Focused(window), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return window.result() == QDialog::Accepted; }))
        << dialogs_.asked.join('\n').toStdString();
    ASSERT_EQ(dialogs_.asked.size(), 1) << dialogs_.asked.join('\n').toStdString();
    EXPECT_EQ(dialogs_.asked[0],
              "choose: 客观题答案中存在不确定答案，是否继续保存？\n未确定的题：" + numbers[7] +
                  " [继续保存|返回修改]");
    const QList<TAnswerRow> stored = SplitAnswers(field(3, "PaperAnswer").toString());
    // The stored answers are indexed by the grid row, so the typed letter is expected upper-cased
    // in that place.
    EXPECT_EQ(stored[row].answer, letter.toUpper());
    EXPECT_EQ(field(3, "DetResult").toInt(), 1);
}

TEST_F(ReviewWindow, TheOpenAnswerQuestionSavesOnEnterAndGoesBackOnEscape) {
    holdForReview(1, "1.A,2.*,3.C");
    holdForReview(3);
    // Real message boxes, answered by answerNextBox.
    ui::TfrmPaperInfo& window = open(1, true);
    // Escape: the sheet stays, unwritten, with the cursor on the open answer.
    answerNextBox(Qt::Key_Escape);
    QTest::keyClick(Focused(window), Qt::Key_Return, Qt::ControlModifier);
    // Waits until the box was seen and the window still shows a paper.
    ASSERT_TRUE(WaitFor([&] { return boxTexts_.size() == 1 && !window.Paper().ID.isEmpty(); }));
    EXPECT_EQ(boxTexts_[0], "客观题答案中存在不确定答案，是否继续保存？\n未确定的题：2");
    // A pause, so a late save or move would show up in the checks that follow.
    QTest::qWait(100);
    EXPECT_EQ(window.Paper().ID, ids_[1]);
    EXPECT_EQ(field(1, "DetResult").toInt(), -1);
    EXPECT_EQ(window.grdAnswers->CurrentNumber(), "2");
    // The desktop gives the window back its activation when the box closes;
    // offscreen nothing does.
    QApplication::setActiveWindow(&window);
    // Ctrl+Enter, Enter: saved, and on to the next sheet.
    answerNextBox(Qt::Key_Return);
    QTest::keyClick(Focused(window), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return window.Paper().ID == ids_[3]; }));
    EXPECT_EQ(boxTexts_.size(), 2);
    EXPECT_EQ(field(1, "DetResult").toInt(), 1);
    EXPECT_EQ(field(1, "PaperAnswer").toString(), "1.A,2.*,3.C");
}

// Real readings of sheets scanned 2 degrees askew and answered in hard ways:
// a held sheet's boxes are drawn where the recogniser measured its items,
// not where the template puts them, a row or more away at the page's edges.
TEST_F(ReviewWindow, ATiltedSheetsBoxesAreDrawnWhereTheRecogniserFoundTheItems) {
    sheetgen::GenerateOptions options;
    options.layout = 1;
    options.count = 4;
    options.seed = 31;
    options.outDir = (scratch() + "/tilted").toStdString();
    options.scannerNames = true;
    // Half the marks hard and no clean scan, so some sheet should be held with a doubt document.
    options.marks.hardRate = 0.5;
    options.marks.absentRate = 0;
    sheetgen::generateStack(options);
    const QDir folder(scratch() + "/tilted");
    for (const QString& name : folder.entryList({"*.jpg"}, QDir::Files)) {
        const QImage page(folder.filePath(name));
        ASSERT_FALSE(page.isNull()) << name.toStdString();
        // Each page is turned 2 degrees about its centre onto white, then saved over the original
        // as a grayscale JPEG at quality 92.
        QImage turned(page.size(), QImage::Format_RGB32);
        turned.fill(Qt::white);
        QPainter painter(&turned);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(page.width() / 2.0, page.height() / 2.0);
        painter.rotate(2);
        painter.translate(-page.width() / 2.0, -page.height() / 2.0);
        painter.drawImage(0, 0, page);
        painter.end();
        ASSERT_TRUE(turned.convertToFormat(QImage::Format_Grayscale8)
                        .save(folder.filePath(name), "JPG", 92));
    }
    THeadlessScanOptions scan;
    scan.folder = folder.path();
    scan.scan.autoUpload = false;
    const std::atomic<bool> never{false};
    const THeadlessScanSummary summary = RunHeadlessScan(*dm_, scan, never);
    ASSERT_EQ(summary.sheets, 4) << summary.error.toStdString();
    // The first sheet of this batch in a 116 state whose doubt document has item boxes.
    const QString id = value(
                           "select id from tScanPaperData where BatchId = ? and PaperState "
                           "like '116-%' and DoubtJSON like '%item_Boxes%' order by id",
                           {summary.batchId})
                           .toString();
    ASSERT_FALSE(id.isEmpty()) << "the seed gives a sheet held for doubtful marks";
    const QJsonObject document =
        QJsonDocument::fromJson(
            value("select DoubtJSON from tScanPaperData where id = ?", {id}).toString().toUtf8())
            .object();

    ui::TfrmPaperInfo& window = openId(id);
    ASSERT_FALSE(window.DoubtStops().isEmpty());
    // One crop for each doubt stop.
    EXPECT_EQ(window.stripDoubts->CropCount(), window.DoubtStops().size());
    // Every question the sheet shows: its box is the document's, which the
    // tilt moved away from the template's.
    const TTemplateBoxes byTemplate(TemplateText());
    int moved = 0;
    // Every row is visited so each question's boxes are drawn in turn.
    for (int row = 0; row < window.grdAnswers->rowCount(); ++row) {
        window.grdAnswers->GoToRow(row);
        const QString number = window.grdAnswers->CurrentNumber();
        const auto [side, measured] = DocumentItemBox(document, number, TemplateText());
        // Side -1: the document has no box for this question.
        if (side < 0) {
            continue;  // not read
        }
        const ui::TImageView& view = side == 0 ? *window.viewFront : *window.viewBack;
        EXPECT_TRUE(BoxesOf(view, Qt::red).contains(measured)) << number.toStdString();
        const QList<TQuestionBoxes> placed = byTemplate.Question(number);
        ASSERT_FALSE(placed.isEmpty());
        // Offset from the template's first option box to the measured item box; a Manhattan length
        // over 20, e.g. (15, 12) giving 27, counts as moved.
        const QPoint offset = measured.topLeft() - placed[0].boxes.value(1).topLeft();
        moved += offset.manhattanLength() > 20;
    }
    // At least one question must have moved, or the check above could pass on template boxes.
    EXPECT_GT(moved, 0);
    window.grdAnswers->GoToRow(window.grdAnswers->RowOf(window.DoubtStops()[0].number));
    window.resize(1280, 860);
    QTest::qWait(50);
    Screenshot(&window, "review-tilted");
}

}  // namespace
}  // namespace tallisk
