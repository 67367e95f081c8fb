// The detection task on sheets drawn by the sheet generator from fixed seeds,
// through both recognisers, with the platform replaced by a table of label
// models and exam-course records.
#include "pipeline/detect_task.h"

#include "foundation/codes.h"
#include "foundation/common.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/startup.h"
#include "pipeline/paper_code.h"
#include "pipeline/paper_states.h"
#include "store/data_module.h"
#include "store_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "code_drawing.h"
#include "documents.h"
#include "generator.h"
#include "layout.h"
#include "marks.h"
#include "rng.h"
#include "scan.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tallisk {
namespace {

using testing::StoreTest;

// Answers like the platform from a table of label models per paper code.
class StubSource final : public TLookupSource {
  public:
    // Returns the stored model for a known code and nothing for an unknown one; the flow cases
    // make the template lookup fail by clearing or swapping this table.
    std::optional<ReturnLabelModel> getLabelModel(const QString& qrcodeStr) override {
        if (!models.contains(qrcodeStr)) {
            return std::nullopt;
        }
        return models.value(qrcodeStr);
    }
    // Ignores its three arguments and always answers with one course record whose id is EC-7; only
    // the result code varies, through courseResult.
    std::optional<ReturnItemExamCoursInfo> getExamCoursInfo(const QString&, const QString&,
                                                            const QString&) override {
        ReturnItemExamCoursInfo info;
        info.result = courseResult;
        ItemExamCoursInfoBean bean;
        bean.examCrousId = QStringLiteral("EC-7");
        info.itemExamCoursInfoBean.append(bean);
        return info;
    }

    // Keyed by paper code; the fixture seeds it with the maths layout's code, and the flow cases
    // replace or remove entries.
    QHash<QString, ReturnLabelModel> models;
    // Copied into every course answer; a flow case sets it to "01" to make the course lookup fail.
    QString courseResult = QStringLiteral("00");
};

// A successful label model with fixed width and height texts, which the clean-sheet test expects
// to reach the paper, and the given template as side A; an empty template gives a model without
// JSON.
ReturnLabelModel Model(const QString& templateJson) {
    ReturnLabelModel model;
    model.result = QStringLiteral("00");
    model.labelName = QStringLiteral("数学答题卡");
    model.picwidth = QStringLiteral("1654");
    model.picheight = QStringLiteral("2339");
    model.modelJsonStrA = templateJson;
    return model;
}

// Built once per process and shared by every test, so generated sheets, the written template files
// and PaperCode all refer to the same layout.
const sheetgen::Layout& MathsLayout() {
    static const sheetgen::Layout layout = sheetgen::builtInLayout(1);
    return layout;
}

// "1.C,2.B,...": what a sheet's marks should read as.
QString ExpectedAnswer(const sheetgen::SheetPlan& plan) {
    QStringList items;
    for (const sheetgen::ItemTruth& item : plan.items) {
        QString letters;
        // Option letters follow the position in the intended string: "0101" for item 3 gives
        // "3.BD", and an item with no '1' gives "3.*".
        for (std::size_t p = 0; p < item.intended.size(); ++p) {
            if (item.intended[p] == '1') {
                letters += QChar(static_cast<char16_t>(u'A' + p));
            }
        }
        items.append(QString::number(item.number) + u'.' +
                     (letters.isEmpty() ? QStringLiteral("*") : letters));
    }
    return items.join(u',');
}

// A marked sheet before and after its scan, with every item answered plainly.
struct Sheet {
    // Holds the marked sides (markedFront, markedBack), the scanned pages (firstPage, secondPage)
    // and the truth the generator recorded.
    sheetgen::GeneratedSheet generated;
    const sheetgen::SheetPlan& plan() const { return generated.truth.plan; }

    // Scans the marked sides again after they were drawn on (an upright
    // sheet fed front first).
    void Rescan() {
        const sheetgen::SheetTruth& t = generated.truth;
        // Regenerates both scanned pages from the marked sides with the original scan settings, so
        // edits made to markedFront after generation reach the images the task reads.
        generated.firstPage =
            sheetgen::scanPage(generated.markedFront, generated.markedBack, t.scanFront);
        generated.secondPage =
            sheetgen::scanPage(generated.markedBack, generated.markedFront, t.scanBack);
    }
};

Sheet MakeSheet(std::uint64_t seed, const sheetgen::ScanOptions& scan = {}) {
    // Hard and absent mark rates are set to zero so every item gets a plain answer that
    // ExpectedAnswer can predict; the seed alone then fixes the sheet.
    sheetgen::MarkOptions marks;
    marks.hardRate = 0.0;
    marks.absentRate = 0.0;
    Sheet sheet{sheetgen::generateSheet(MathsLayout(), seed, 1, marks, scan)};
    return sheet;
}

class DetectTaskTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        // Writes the layout files into the install folder and reads template.json back, so the
        // stub serves the same template the generator drew; retry waits are made instant and the
        // log is emptied so each test sees only its own lines.
        const QString layoutDir = home() + QStringLiteral("layout");
        sheetgen::writeLayoutFiles(MathsLayout(), layoutDir.toStdString());
        templateJson_ = QString::fromUtf8(readFile(layoutDir + QStringLiteral("/template.json")));
        ASSERT_FALSE(templateJson_.isEmpty());
        source_.models.insert(PaperCode(), Model(templateJson_));
        task_.SetOssRetryWait([](int) {});
        DiscardPendingLog();
    }
    void TearDown() override {
        // Releases the task's store connection before the base fixture's teardown runs.
        task_.ReleaseConnection();
        StoreTest::TearDown();
    }

    static QString PaperCode() { return QString::fromStdString(MathsLayout().paperCode); }

    // Writes the pages as the scanner delivered them; returns the task.
    TDetectTaskData WriteTask(const Sheet& sheet, const QString& name, int detectType = 1) {
        // Each name gets its own Image/<name>/ folder, so runs under different names do not
        // overwrite each other's pages; ID, batch and exam values are fixed texts.
        const QString folder = home() + QStringLiteral("Image/") + name + u'/';
        EXPECT_TRUE(QDir().mkpath(folder));
        TDetectTaskData task;
        task.ID = QStringLiteral("2026-12-14 09:30:00 001");
        task.BatchId = QStringLiteral("20261214093000");
        task.ImagePathA = folder + QStringLiteral("front.jpg");
        task.ImagePathB = folder + QStringLiteral("back.jpg");
        WritePage(task.ImagePathA, sheet.generated.firstPage);
        WritePage(task.ImagePathB, sheet.generated.secondPage);
        task.ExamType = ExamTypes::Exam_Unit;
        task.DefExamId = QStringLiteral("E-1");
        // The paper chosen for the scan is the sheets' own.
        task.DefPaperId = PaperCode();
        task.DefPaperName = QStringLiteral("数学");
        task.DefDetectType = detectType;
        return task;
    }

    static void WritePage(const QString& path, const cv::Mat& page) {
        // Encodes the page as JPEG at quality 90 and writes the bytes unchanged.
        const std::vector<unsigned char> bytes = sheetgen::encodeJpeg(page, 90);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<qsizetype>(bytes.size()));
    }

    void AddStudent(const QString& number, const QString& name) {
        // Adds one roster row in a fixed grade and class whose StudentID is "U-" plus the number,
        // which the clean-sheet test expects back on the paper.
        ASSERT_TRUE(dm_->RunSQL(
            QStringLiteral("insert into tStudent (gradeName, className, StudentID, StudentName, "
                           "StudentNumber) values (?,?,?,?,?)"),
            {QStringLiteral("七年级"), QStringLiteral("3班"), QStringLiteral("U-") + number, name,
             number}));
    }

    // The template with its front title image replaced.
    QString TemplateWithTitle(const QString& titleImage) const {
        QJsonObject root = QJsonDocument::fromJson(templateJson_.toUtf8()).object();
        QJsonArray sides = root.value("s_Infos").toArray();
        QJsonObject front = sides[0].toObject();
        QJsonArray titles = front.value("s_Titles").toArray();
        QJsonObject title = titles[0].toObject();
        title.insert("title_Image", titleImage);
        // QJsonObject and QJsonArray are values, so each changed level is written back into its
        // parent, innermost first, down to the root.
        titles[0] = title;
        front.insert("s_Titles", titles);
        sides[0] = front;
        root.insert("s_Infos", sides);
        return QString::fromUtf8(QJsonDocument(root).toJson());
    }

    QString templateJson_;
    StubSource source_;
    QMutex modelLock_, courseLock_, templateLock_;
    // Members are built in declaration order, so the caches come after the locks and the stub they
    // refer to, and the task after the caches.
    TLabelModelCache models_{modelLock_, source_};
    TCourseInfoCache courses_{courseLock_, source_};
    TLocalTemplateCache templates_{templateLock_};
    TDetectObjJSON task_{models_, courses_, templates_};
};

// Names the route by its DefDetectType: 0 for the engine, any other value for the answer library,
// as the record's own comment states.
struct RouteCase {
    const char* name;
    int detectType;
};

void PrintTo(const RouteCase& c, std::ostream* out) {
    *out << c.name;
}

class DetectTaskRoute : public DetectTaskTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(DetectTaskRoute, CleanSheetIsRecognisedWithStudentFromRoster) {
    const Sheet sheet = MakeSheet(7);
    const QString number = QString::fromStdString(sheet.plan().admission);
    AddStudent(number, QStringLiteral("李明"));
    TDetectTaskData task = WriteTask(sheet, GetParam().name, GetParam().detectType);
    task.ExamType = ExamTypes::Exam_Unified;

    TScanPaper paper;
    // A stale grade left on the paper must be replaced by the roster's grade, so detection
    // overwrites fields of the paper it is given.
    paper.GradeName = QStringLiteral("left over");
    task_.BeginDetectPaper(task, paper);

    EXPECT_EQ(paper.PaperState, PaperStates::kRecognised) << paper.DetectJson.toStdString();
    EXPECT_EQ(paper.DetResult, 1);
    EXPECT_EQ(paper.PaperAnswer, ExpectedAnswer(sheet.plan()));
    EXPECT_EQ(paper.StudentNumber, number);
    EXPECT_EQ(paper.NoneFlag, 0);
    EXPECT_EQ(paper.UnfilledCount, 0);
    EXPECT_EQ(paper.PaperQcode, PaperCode());
    EXPECT_EQ(paper.PaperName, "数学答题卡");
    EXPECT_EQ(paper.DefPicwidth, "1654");
    EXPECT_EQ(paper.ExamCourseID, "EC-7");
    EXPECT_EQ(paper.ID, task.ID);
    EXPECT_EQ(paper.BatchID, task.BatchId);
    EXPECT_EQ(paper.ExamId, "E-1");
    EXPECT_TRUE(paper.IsLocalJSON);
    EXPECT_TRUE(paper.TemplateJson.contains("数学"));
    EXPECT_EQ(paper.GradeName, "七年级");
    EXPECT_EQ(paper.ClassName, "3班");
    EXPECT_EQ(paper.StudentId, "U-" + number);
    EXPECT_EQ(paper.StudentName, "李明");
    // The timing must show a positive detection time for side A and a total workflow time no
    // smaller than it.
    EXPECT_GT(task_.DebugInfo().DetectImageA, 0.0f);
    EXPECT_GE(task_.DebugInfo().WorkFlow, task_.DebugInfo().DetectImageA);
    // The timing Info line names the route used, "2" when detectType is 0 and "3" otherwise, and
    // must appear exactly once.
    const QString route = GetParam().detectType == 0 ? "2" : "3";
    EXPECT_EQ(loggedLines("[Info]识别工作流操作总时:").filter("其中识别" + route + "用时").size(),
              1);
    // Any Error line fails the test and prints the whole pending log.
    EXPECT_TRUE(loggedLines("[Error]").isEmpty()) << loggedLines("").join('\n').toStdString();
}

// The name generator makes each instance end in its case name, Engine or AnswerLibrary.
INSTANTIATE_TEST_SUITE_P(DetectTaskRecognisers, DetectTaskRoute,
                         ::testing::Values(RouteCase{"Engine", 0}, RouteCase{"AnswerLibrary", 1}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(DetectTaskTest, SheetFedBackFirstUpsideDownIsTurnedAndSwappedBeforeRecognition) {
    sheetgen::ScanOptions scan;
    // Rates of 1.0 make the feed certain, and the assertion checks the generator really produced a
    // back-first, upside-down sheet before anything depends on it.
    scan.upsideDownRate = 1.0;
    scan.backFirstRate = 1.0;
    const Sheet sheet = MakeSheet(11, scan);
    ASSERT_TRUE(sheet.generated.truth.feed.backFirst && sheet.generated.truth.feed.upsideDown);
    const TDetectTaskData task = WriteTask(sheet, "turned");
    // The pages as delivered read with the suffix ";4;B"; after detection the front file alone
    // reads ";1".
    ASSERT_EQ(ReadPaperCode(task.ImagePathA, task.ImagePathB, false), PaperCode() + ";4;B");

    TScanPaper paper;
    task_.BeginDetectPaper(task, paper);

    // The front file now holds the upright front page.
    EXPECT_EQ(ReadBarcodeText(task.ImagePathA, BarcodePaperCode), PaperCode() + ";1");
    EXPECT_EQ(paper.ImagePathA, task.ImagePathA);
    // No .bak copy of the front may stay behind once the turned pages have replaced the originals.
    EXPECT_FALSE(QFileInfo::exists(task.ImagePathA + ".bak"));
    EXPECT_EQ(paper.PaperState, PaperStates::kRecognised);
    EXPECT_EQ(paper.PaperAnswer, ExpectedAnswer(sheet.plan()));
    EXPECT_EQ(paper.StudentNumber, QString::fromStdString(sheet.plan().admission));
}

// A crash in the middle of turning a sheet: its turned copies were whole
// and marked, the front had replaced its page, the back not yet. The next
// detection completes the turn instead of reading half a turned sheet; a
// turn cut short before the mark leaves the pages as scanned.
TEST_F(DetectTaskTest, TurnCutShortByACrashIsCompletedOrDropped) {
    sheetgen::ScanOptions scan;
    scan.upsideDownRate = 1.0;
    // Upside down but front first, so the staged crash concerns only the turn, not a swap of
    // sides.
    scan.backFirstRate = 0.0;
    const Sheet sheet = MakeSheet(12, scan);
    ASSERT_TRUE(sheet.generated.truth.feed.upsideDown);
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "after the mark" : "before the mark");
        const TDetectTaskData task = WriteTask(sheet, marked ? "marked" : "unmarked");
        const QFileInfo front(task.ImagePathA);
        const QFileInfo back(task.ImagePathB);
        // The names staged here are a ".turned-" copy beside each page and a ".ready" mark beside
        // the front's copy.
        const QString backCopy = back.absolutePath() + "/.turned-" + back.fileName();
        const QString mark = front.absolutePath() + "/.turned-" + front.fileName() + ".ready";
        // Both runs leave a turned copy of the back; only the marked run has also rotated the
        // front in place and written the empty mark file.
        ASSERT_TRUE(QFile::copy(task.ImagePathB, backCopy));
        ASSERT_TRUE(RotateImageFile(backCopy, 180));
        if (marked) {
            ASSERT_TRUE(RotateImageFile(task.ImagePathA, 180));
            QFile file(mark);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }

        TScanPaper paper;
        task_.BeginDetectPaper(task, paper);
        EXPECT_EQ(paper.PaperState, PaperStates::kRecognised);
        EXPECT_EQ(paper.PaperAnswer, ExpectedAnswer(sheet.plan()));
        // In both cases the leftovers are gone and the front file ends upright.
        EXPECT_FALSE(QFileInfo::exists(backCopy));
        EXPECT_FALSE(QFileInfo::exists(mark));
        EXPECT_EQ(ReadBarcodeText(task.ImagePathA, BarcodePaperCode), PaperCode() + ";1");
    }
}

TEST_F(DetectTaskTest, RosterIsReadOnTheThreadThatRunsTheTask) {
    const Sheet sheet = MakeSheet(7);
    const QString number = QString::fromStdString(sheet.plan().admission);
    AddStudent(number, QStringLiteral("李明"));
    TScanPaper here;
    // The same task object runs here and then on a std::thread, releasing its connection after
    // each run, so the second run has to open a connection of its own to read the roster.
    task_.BeginDetectPaper(WriteTask(sheet, "here"), here);
    task_.ReleaseConnection();
    TScanPaper worker;
    const TDetectTaskData workerTask = WriteTask(sheet, "worker");
    std::thread thread([&] {
        task_.BeginDetectPaper(workerTask, worker);
        task_.ReleaseConnection();
    });
    thread.join();
    for (const TScanPaper* paper : {&here, &worker}) {
        EXPECT_EQ(paper->PaperState, PaperStates::kRecognised);
        EXPECT_EQ(paper->StudentName, "李明");
    }
}

// A number the roster does not hold is read and uploaded all the same (the
// platform decides), but flagged so the operator hears of it; with no roster
// at all nothing is flagged.
TEST_F(DetectTaskTest, NumberMissingFromAFilledRosterIsFlaggedNotHeld) {
    const Sheet sheet = MakeSheet(7);
    const QString number = QString::fromStdString(sheet.plan().admission);
    const struct {
        const char* name;
        const char* rosterNumber;  // the one student of the roster; none when null
        bool flagged;
    } cases[] = {{"noRoster", nullptr, false},
                 {"numberInRoster", "own", false},
                 {"numberNotInRoster", "00000001", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The roster is emptied before each case so the cases share no students.
        ASSERT_TRUE(dm_->RunSQL(QStringLiteral("delete from tStudent")));
        if (c.rosterNumber != nullptr) {
            // "own" stands for the sheet's own admission number; "00000001" is a number the sheet
            // does not carry.
            AddStudent(
                std::string(c.rosterNumber) == "own" ? number : QString::fromLatin1(c.rosterNumber),
                QStringLiteral("李明"));
        }
        TScanPaper paper;
        task_.BeginDetectPaper(WriteTask(sheet, c.name), paper);
        EXPECT_EQ(paper.PaperState, PaperStates::kRecognised);
        // The number is read from the sheet in every case; only NotInRoster depends on the roster.
        EXPECT_EQ(paper.StudentNumber, number);
        EXPECT_EQ(paper.NotInRoster, c.flagged);
    }
}

// edit changes the marked front before Rescan, expectedState is the exact state text, and check
// adds the case's own expectations.
struct EditCase {
    const char* name;
    std::function<void(Sheet&)> edit;
    const char* expectedState;
    std::function<void(const TScanPaper&, const Sheet&)> check;
};

// Restores a printed area of the front as it was before marking.
void RestoreBlank(Sheet& sheet, const cv::Rect& box) {
    // Widens the box by 3 pixels on each side so the mark's edge is erased too: a 20×20 box at
    // (100,100) restores 26×26 from (97,97).
    const cv::Rect area(box.x - 3, box.y - 3, box.width + 6, box.height + 6);
    MathsLayout().blankFront(area).copyTo(sheet.generated.markedFront(area));
}

// The first admission column loses its mark, so it cannot be read.
void SmudgeAdmission(Sheet& sheet) {
    const sheetgen::AdmissionGeom& block = *MathsLayout().front.admission;
    // admission[0] - '0' turns the first digit character into its row in the first column, so '7'
    // clears row 7.
    RestoreBlank(sheet, block.bubbles[0][sheet.plan().admission[0] - '0']);
}

const char* const kLabelNumber = "87654321";

// A printed admission label stuck on the front, below the groups.
void StickLabel(Sheet& sheet) {
    // Draws kLabelNumber as a Code 128 barcode and pastes it onto the marked front, where Rescan
    // picks it up.
    const cv::Mat code = sheetgen::drawCode128(kLabelNumber, 70, 3, 10);
    sheetgen::placeCode(sheet.generated.markedFront, code, cv::Point(500, 1750));
}

// Restores the printed bubbles of the first `count` items.
void LeaveItemsBlank(Sheet& sheet, int count) {
    const sheetgen::Layout& layout = MathsLayout();
    // Items are counted across groups in layout order and the loop returns after exactly count
    // items, so 6 blanks items 1 to 6.
    int left = count;
    for (const sheetgen::GroupGeom& group : layout.front.groups) {
        for (const sheetgen::ItemGeom& item : group.items) {
            if (left-- <= 0) {
                return;
            }
            for (const cv::Rect& bubble : item.options) {
                RestoreBlank(sheet, bubble);
            }
        }
    }
}

TEST_F(DetectTaskTest, EditedSheetsGetTheirStates) {
    // A smudged number alone gives state 107 with a number led by '?'; with a label the sheet is
    // recognised under the label's number; six blank items give state 112 with UnfilledCount 6.
    const std::vector<EditCase> cases = {
        {"smudgedAdmissionNumber", SmudgeAdmission, "107-准考证有异常",
         [](const TScanPaper& paper, const Sheet&) {
             EXPECT_TRUE(paper.StudentNumber.startsWith(u'?')) << paper.StudentNumber.toStdString();
         }},
        {"smudgedAdmissionNumberWithLabel",
         [](Sheet& sheet) {
             SmudgeAdmission(sheet);
             StickLabel(sheet);
         },
         "100-识别成功",
         [](const TScanPaper& paper, const Sheet& sheet) {
             EXPECT_EQ(paper.StudentNumber, kLabelNumber);
             // The label's number is taken without a roster lookup.
             EXPECT_EQ(paper.StudentName, "");
             EXPECT_EQ(paper.PaperAnswer, ExpectedAnswer(sheet.plan()));
         }},
        {"sixOfThirtyItemsBlank", [](Sheet& sheet) { LeaveItemsBlank(sheet, 6); },
         "112-答案*号数量过多，需人工确定",
         [](const TScanPaper& paper, const Sheet&) {
             EXPECT_EQ(paper.UnfilledCount, 6);
             EXPECT_TRUE(paper.PaperAnswer.startsWith("1.*,2.*,3.*,4.*,5.*,6.*,7."));
         }},
    };
    // Added so a name would appear if the label path consulted the roster; the label case expects
    // none.
    AddStudent(kLabelNumber, QStringLiteral("王芳"));
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case draws a fresh sheet from seed 23, since the edits change markedFront in place.
        Sheet sheet = MakeSheet(23);
        c.edit(sheet);
        sheet.Rescan();
        TScanPaper paper;
        task_.BeginDetectPaper(WriteTask(sheet, c.name), paper);
        EXPECT_EQ(paper.PaperState, c.expectedState) << paper.DetectJson.toStdString();
        // Any state other than one beginning "100-" must give DetResult -1.
        EXPECT_EQ(paper.DetResult, paper.PaperState.startsWith("100-") ? 1 : -1);
        c.check(paper, sheet);
    }
}

// A stack of another paper than the one chosen (a stack taken for the wrong
// course) is held, unless the scan mixes papers on purpose.
TEST_F(DetectTaskTest, SheetOfAnotherPaperIsHeldUnlessTheScanMixesPapers) {
    // chosen is the DefPaperId put on the task; "own" keeps the sheets' own paper code.
    const struct {
        const char* chosen;
        bool mixScan;
        const char* expectedState;
    } cases[] = {
        {"own", false, "100-识别成功"},
        {"2026121401_0301_01_A", false, "117-试卷与所选试卷不符(%1)"},
        {"2026121401_0301_01_A", true, "100-识别成功"},
    };
    const Sheet sheet = MakeSheet(23);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chosen) + (c.mixScan ? " mixed" : ""));
        TDetectTaskData task = WriteTask(sheet, QStringLiteral("paper"));
        if (std::string(c.chosen) != "own") {
            task.DefPaperId = QString::fromLatin1(c.chosen);
        }
        task.MixScan = c.mixScan;
        TScanPaper paper;
        task_.BeginDetectPaper(task, paper);
        const QString expected = QString::fromUtf8(c.expectedState);
        // The 117 state embeds the code actually read, so %1 is replaced by PaperCode before
        // comparing.
        EXPECT_EQ(paper.PaperState, expected.contains("%1") ? expected.arg(PaperCode()) : expected);
        EXPECT_EQ(paper.DetResult, paper.PaperState.startsWith("100-") ? 1 : -1);
        // The sheet is read all the same: the operator sees its answers.
        EXPECT_EQ(paper.PaperAnswer, ExpectedAnswer(sheet.plan()));
    }
}

// Every way a run ends before or around the recognition, on one clean sheet.
class DetectTaskFlow : public DetectTaskTest {
  public:
    // Public wrappers over protected members, so the case lambdas, which are not members, can
    // reach the stub, the cache and the config helpers.
    StubSource& source() { return source_; }
    QString installFolder() const { return home(); }
    QString templateWithTitle(const QString& image) const { return TemplateWithTitle(image); }
    void writeConfigText(const QByteArray& text) const { writeConfig(text); }
    TLabelModelCache& models() { return models_; }
    // The template with h_Type set, for the case showing that the template's type overrides the
    // task's route.
    QString templateOfType(int type) const {
        QJsonObject root = QJsonDocument::fromJson(templateJson_.toUtf8()).object();
        root.insert("h_Type", type);
        return QString::fromUtf8(QJsonDocument(root).toJson());
    }
};

// setUp edits the fixture and the task before the run; an empty expectedState skips the state
// check for cases whose state text carries a measured rate.
struct FlowCase {
    const char* name;
    std::function<void(DetectTaskFlow&, TDetectTaskData&)> setUp;
    QString expectedState;
    QString expectedLog;  // an Error line holding this, when not empty
    std::function<void(const TScanPaper&)> check;
};

void NoCheck(const TScanPaper&) {}

TEST_F(DetectTaskFlow, RunEndsWithTheStateOfItsStep) {
    const QString code = PaperCode();
    const std::vector<FlowCase> cases = {
        {"frontMissing", [](DetectTaskFlow&, TDetectTaskData& task) { task.ImagePathA += ".gone"; },
         "102-正面图像不存在", "102-正面图像不存在,", NoCheck},
        {"backMissing", [](DetectTaskFlow&, TDetectTaskData& task) { task.ImagePathB.clear(); },
         "103-反面图像不存在", "103-反面图像不存在,", NoCheck},
        {"externalCardWithoutPaperId",
         [](DetectTaskFlow&, TDetectTaskData& task) {
             // An external card (PaperOrder "2") takes its paper id from the task, so clearing it
             // leaves nothing to look up and the run ends at state 104.
             task.PaperOrder = "2";
             task.DefPaperId.clear();
         },
         "104-识别试卷二维码异常", "104-识别试卷二维码异常,", NoCheck},
        {"unknownPaperCode", [](DetectTaskFlow& t, TDetectTaskData&) { t.source().models.clear(); },
         "105-获取试卷模板失败", "105-获取试卷模板失败," + code,
         [code](const TScanPaper& paper) { EXPECT_EQ(paper.PaperQcode, code); }},
        {"labelModelWithoutTemplate",
         [code](DetectTaskFlow& t, TDetectTaskData&) {
             t.source().models.insert(code, Model(QString()));
         },
         "106-平台无JSON数据", "106-平台无JSON数据," + code, NoCheck},
        {"noExamCourse",
         [](DetectTaskFlow& t, TDetectTaskData& task) {
             // A failing course result with an internal exam ends the run at state 110.
             t.source().courseResult = "01";
             task.ExamType = ExamTypes::Exam_Internal;
         },
         "110-获取考试项目科目ID失败", "110-获取考试项目科目ID失败," + code + "/E-1/3", NoCheck},
        {"titleImageNotInStore",
         [code](DetectTaskFlow& t, TDetectTaskData&) {
             DetectTaskFlow& flow = t;
             // The OSS settings make the title image one to fetch from the store; the expected log
             // names its path under LocalJSONPath.
             flow.writeConfigText(
                 "[OSS]\nEndpoint=oss.example\nBucket=exam\nAccessKeyId=id\n"
                 "AccessKeySecret=secret\nVhost=127.0.0.1:1\n");
             flow.source().models.insert(
                 code, Model(flow.templateWithTitle("/score/model/not_there.png")));
         },
         "115-下载试卷匹配图像失败",
         "115-下载试卷匹配图像失败," + LoginInfo.LocalJSONPath + "not_there.png", NoCheck},
        {"localTitleImageMissing",
         [code](DetectTaskFlow& t, TDetectTaskData&) {
             DetectTaskFlow& flow = t;
             // A relative title path is looked for locally, and its absence gives the other 115
             // state.
             flow.source().models.insert(code, Model(flow.templateWithTitle("title/gone.png")));
         },
         "115-本地试卷匹配图像不存在", "115-本地试卷匹配图像不存在,title/gone.png", NoCheck},
        {"templateNotJson",
         [code](DetectTaskFlow& t, TDetectTaskData&) {
             // A template that is not JSON reaches the general state 199.
             t.source().models.insert(code, Model("{not json"));
         },
         "199-识别流程发生异常", "199-识别流程发生异常,", NoCheck},
        {"titleImageFromStoreFolder",
         [code](DetectTaskFlow& t, TDetectTaskData&) {
             DetectTaskFlow& flow = t;
             // With the image already in LocalJSONPath the run succeeds, and the check expects the
             // title path rewritten to that local file in the paper's TemplateJson.
             QDir().mkpath(LoginInfo.LocalJSONPath);
             QFile::copy(flow.installFolder() + "layout/title_front.png",
                         LoginInfo.LocalJSONPath + "title_front.png");
             flow.source().models.insert(
                 code, Model(flow.templateWithTitle("/score/model/title_front.png")));
         },
         "100-识别成功", "",
         [](const TScanPaper& paper) {
             EXPECT_TRUE(paper.TemplateJson.contains("\"title_Image\":\"" +
                                                     LoginInfo.LocalJSONPath + "title_front.png\""))
                 << paper.TemplateJson.toStdString();
         }},
        {"externalCardUsesTaskPaperId",
         [code](DetectTaskFlow& t, TDetectTaskData& task) {
             DetectTaskFlow& flow = t;
             task.PaperOrder = "2";
             task.DefPaperId = "EXTERNAL_CARD";
             // The model moves from the sheet's code to EXTERNAL_CARD, so success shows that the
             // task's paper id was used instead of the printed code.
             flow.source().models.insert("EXTERNAL_CARD", flow.source().models.value(code));
             flow.source().models.remove(code);
         },
         "100-识别成功", "",
         [](const TScanPaper& paper) { EXPECT_EQ(paper.PaperQcode, "EXTERNAL_CARD"); }},
        {"thresholdAboveAnyRate",
         [](DetectTaskFlow& t, TDetectTaskData&) {
             // A threshold of 11 is above any rate this sheet reaches, giving a 114 state whose
             // text ends with the threshold and a matching rate below 1.
             t.writeConfigText("[SYSTEM]\nMatchingThreshold=11\n");
         },
         "", "",
         [](const TScanPaper& paper) {
             EXPECT_TRUE(paper.PaperState.startsWith("114-可疑试卷,识别匹配度"));
             EXPECT_TRUE(paper.PaperState.endsWith("<阈值11")) << paper.PaperState.toStdString();
             EXPECT_LT(paper.MinSubjectMatchingRate, 1.0);
         }},
        {"renewedTemplateIsFetchedAgain",
         [code](DetectTaskFlow& t, TDetectTaskData& task) {
             // Primes the model cache with an empty template, restores the stub and sets
             // RenewTemplateJson; success shows the cached empty model was not used.
             const ReturnLabelModel current = t.source().models.value(code);
             t.source().models.insert(code, Model(QString()));
             ASSERT_TRUE(t.models().Get(code));
             t.source().models.insert(code, current);
             task.RenewTemplateJson = true;
         },
         "100-识别成功", "", NoCheck},
        {"templateTypeChoosesAnswerLibrary",
         [code](DetectTaskFlow& t, TDetectTaskData& task) {
             // h_Type 3 in the template wins over DefDetectType 0, and the reading carries d_Type
             // 3.
             t.source().models.insert(code, Model(t.templateOfType(3)));
             task.DefDetectType = 0;
         },
         "100-识别成功", "",
         [](const TScanPaper& paper) {
             EXPECT_TRUE(paper.DetectJson.contains(R"("d_Type":3)"))
                 << paper.DetectJson.toStdString();
         }},
        {"readingLongerThanTemplate",
         [code](DetectTaskFlow& t, TDetectTaskData&) {
             // A template with one bare side: the reading still starts as a d_Code document, but
             // the state begins with 107.
             t.source().models.insert(code, Model(R"({"s_Infos":[{"s_Flag":"1"}]})"));
         },
         "", "",
         [](const TScanPaper& paper) {
             EXPECT_TRUE(paper.DetectJson.startsWith(R"({"d_Code":)"))
                 << paper.DetectJson.toStdString();
             EXPECT_TRUE(paper.PaperState.startsWith("107-准考证有异常"));
         }},
        {"rosterUnreadable",
         [](DetectTaskFlow&, TDetectTaskData&) {
             // Points the store at a folder that does not exist, so the roster cannot be read and
             // the run ends at state 199.
             LoginInfo.AdoConnStr = LoginInfo.SysPath + "no-folder/none/LocalDB.db";
         },
         "199-识别流程发生异常", "199-识别流程发生异常,", NoCheck},
    };
    const Sheet sheet = MakeSheet(7);
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same state: stub and both caches reset, connection released,
        // settings file removed and its cache cleared, log emptied.
        source_.models.clear();
        source_.models.insert(code, Model(templateJson_));
        source_.courseResult = "00";
        models_.Drop();
        courses_.Drop();
        task_.ReleaseConnection();
        QFile::remove(SettingsFileName());
        ClearSettingsCache();
        SetInstallFolder(home());
        DiscardPendingLog();

        TDetectTaskData task = WriteTask(sheet, c.name);
        c.setUp(*this, task);
        TScanPaper paper;
        task_.BeginDetectPaper(task, paper);

        if (!c.expectedState.isEmpty()) {
            EXPECT_EQ(paper.PaperState, c.expectedState);
        }
        EXPECT_EQ(paper.DetResult, paper.PaperState.startsWith("100-") ? 1 : -1);
        if (!c.expectedLog.isEmpty()) {
            EXPECT_EQ(
                loggedLines("[TDetectObjJSON.BeginDetectPaper][Error]" + c.expectedLog).size(), 1)
                << PendingLogLines().join('\n').toStdString();
        }
        // Every case, failing or not, must log the workflow timing line exactly once.
        EXPECT_EQ(loggedLines("[Info]识别工作流操作总时:").size(), 1);
        c.check(paper);
    }
}

// The n-th item of the front (from 1).
const sheetgen::ItemGeom& FrontItem(int n) {
    // Counts down through groups in layout order, so n = 1 returns the first item; asking past the
    // last item throws.
    for (const sheetgen::GroupGeom& group : MathsLayout().front.groups) {
        for (const sheetgen::ItemGeom& item : group.items) {
            if (--n == 0) {
                return item;
            }
        }
    }
    throw std::out_of_range("no such item");
}

// Item 5 answered by nothing but a pale fill on option B at `grey`: an
// erasure's residue (210) or a shallow mark (190), which the designed rules
// of the route in question read as the answer and which could be erased
// graphite.
void LeavePaleMarkOnly(Sheet& sheet, double grey) {
    // Erases every option of item 5 and then draws only a pale fill on option B (index 1); the
    // fixed Rng seed makes the fill the same on every run.
    const sheetgen::ItemGeom& item = FrontItem(5);
    for (const cv::Rect& bubble : item.options) {
        RestoreBlank(sheet, bubble);
    }
    sheetgen::Rng rng(5);
    sheetgen::drawPencilFill(sheet.generated.markedFront, item.options[1], 0.85, grey, rng);
}

TEST_F(DetectTaskTest, SheetWithADoubtfulItemIsHeldUnlessTheCheckIsOff) {
    // Each route on a sheet whose other marks it reads right.
    const struct {
        const char* route;
        int detectType;
        double grey;
        std::uint64_t seed;
        const char* itemKey;
    } routes[] = {{"answer library, residue", 1, 210, 23, "position"},
                  {"engine, shallow mark", 0, 190, 7, "number"}};
    // An empty config leaves the check on; only DoubtCheck=0 lets the sheet through with no doubt.
    const struct {
        const char* config;
        const char* expectedState;
        const char* expectedDoubt;
    } cases[] = {
        {"", "116-存在可疑填涂，需人工确定(5)", "5"},
        {"[SYSTEM]\nDoubtCheck=1\n", "116-存在可疑填涂，需人工确定(5)", "5"},
        {"[SYSTEM]\nDoubtCheck=0\n", "100-识别成功", ""},
    };
    for (const auto& route : routes) {
        Sheet sheet = MakeSheet(route.seed);
        LeavePaleMarkOnly(sheet, route.grey);
        sheet.Rescan();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(route.route) + " " + c.config);
            // ClearSettingsCache has to follow writeConfig, or the value cached by the previous
            // case would be read.
            writeConfig(c.config);
            ClearSettingsCache();
            TScanPaper paper;
            task_.BeginDetectPaper(WriteTask(sheet, QStringLiteral("pale"), route.detectType),
                                   paper);
            EXPECT_EQ(paper.PaperState, c.expectedState) << paper.DetectJson.toStdString();
            EXPECT_EQ(paper.DetResult, paper.PaperState.startsWith("100-") ? 1 : -1);
            EXPECT_EQ(paper.DoubtItems, c.expectedDoubt);
            EXPECT_EQ(PaperStates::DoubtItemsOfState(paper.PaperState), c.expectedDoubt);
            // The whole document is kept with the doubt, keyed as its route keys items.
            const QJsonObject kept = QJsonDocument::fromJson(paper.DoubtJson.toUtf8()).object();
            // item_Key and doubt_Items appear only when a doubt was reported.
            EXPECT_EQ(kept.value("item_Key").toString(),
                      *c.expectedDoubt ? QString::fromLatin1(route.itemKey) : QString());
            EXPECT_EQ(kept.contains("doubt_Items"), *c.expectedDoubt != 0);
            // The reading is the designed one either way: the pale fill reads as B.
            EXPECT_TRUE(paper.PaperAnswer.contains(",5.B,")) << paper.PaperAnswer.toStdString();
        }
    }
}

TEST_F(DetectTaskTest, DoubtItemsNameQuestionsAndAdmissionColumns) {
    // Columns come out prefixed with Z, an item number the template does not hold (31) is marked
    // with #, and text that does not parse gives nothing.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"doubt_Items":[],"doubt_Columns":[]})", ""},
        {R"({"doubt_Items":[1,30],"doubt_Columns":[]})", "1,30"},
        {R"({"doubt_Items":[3],"doubt_Columns":[2,8]})", "3,Z2,Z8"},
        {R"({"doubt_Items":[31],"doubt_Columns":[]})", "#31"},
        {"not json", ""},
    };
    for (const auto& [doubt, expected] : cases) {
        SCOPED_TRACE(doubt);
        EXPECT_EQ(DoubtItemsText(QString::fromUtf8(doubt), templateJson_), expected);
    }
}

TEST(KeptDoubtDocument, PutsTheItemKeyFirstAndKeepsTheRestAsItCame) {
    // Only a JSON object is kept: item_Key goes first and the rest keeps its original text, 62.50
    // included; arrays, bad text and empty input give an empty result.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"doubt_Items":[3],"mark_Level":62.50})",
         R"({"item_Key":"position","doubt_Items":[3],"mark_Level":62.50})"},
        {" {} ", R"({"item_Key":"position"})"},
        {"[1,2]", ""},
        {"not json", ""},
        {"", ""},
    };
    for (const auto& [doubt, expected] : cases) {
        SCOPED_TRACE(doubt);
        EXPECT_EQ(KeptDoubtDocument(QString::fromUtf8(doubt), kDoubtKeyPosition), expected);
    }
}

TEST(EngineDoubtItems, NameQuestionNumbersAsTheEngineGivesThem) {
    // Unlike DoubtItemsText, no template is given and the engine's order is kept, 17 before 3.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"doubt_Items":[],"doubt_Columns":[]})", ""},
        {R"({"doubt_Items":[17,3],"doubt_Columns":[1]})", "17,3,Z1"},
        {"", ""},
    };
    for (const auto& [doubt, expected] : cases) {
        SCOPED_TRACE(doubt);
        EXPECT_EQ(EngineDoubtItemsText(QString::fromUtf8(doubt)), expected);
    }
}

TEST_F(DetectTaskTest, DoubtCheckSetting) {
    // Only a value reading as 0 turns the check off, leading blanks allowed; "yes" and a missing
    // key keep it on.
    const std::pair<const char*, bool> cases[] = {{"", true},
                                                  {"[SYSTEM]\nDoubtCheck=1\n", true},
                                                  {"[SYSTEM]\nDoubtCheck= 0\n", false},
                                                  {"[SYSTEM]\nDoubtCheck=yes\n", true}};
    for (const auto& [config, expected] : cases) {
        SCOPED_TRACE(config);
        writeConfig(config);
        ClearSettingsCache();
        EXPECT_EQ(DoubtCheckEnabled(), expected);
    }
}

TEST_F(DetectTaskTest, MatchingThresholdSetting) {
    // A missing or non-numeric value falls back to 4, while 0 is accepted as given.
    const std::pair<const char*, int> cases[] = {{"", 4},
                                                 {"[SYSTEM]\nMatchingThreshold=abc\n", 4},
                                                 {"[SYSTEM]\nMatchingThreshold=0\n", 0},
                                                 {"[SYSTEM]\nMatchingThreshold=7\n", 7}};
    for (const auto& [config, expected] : cases) {
        SCOPED_TRACE(config);
        writeConfig(config);
        ClearSettingsCache();
        EXPECT_EQ(MatchingThreshold(), expected);
    }
}

}  // namespace
}  // namespace tallisk
