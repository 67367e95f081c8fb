/*
 * Tests the detection thread and the work-thread pool against the store that PipelineStoreTest
 * sets up. Scripted detectors stand in for reading a sheet and decide each paper's result by its
 * id. Each test queues tasks with AddDetectTask, runs a thread until the host has received the
 * expected number of notices, then checks the stored rows, batch counters, upload queue, host
 * events and log lines. Table-driven cases reset the store between entries with clearStore. The
 * pool tests set thread counts through the [THREAD] config section and check the thread counts and
 * log lines after creating, stopping and resizing.
 */
#include "pipeline/detect_thread.h"

#include "foundation/settings.h"
#include "pipeline/paper_states.h"
#include "pipeline/work_threads.h"
#include "pipeline_test_support.h"
#include "scan/paper_records.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSqlRecord>

#include <atomic>
#include <functional>

namespace tallisk {
namespace {

using testing::PipelineStoreTest;

// Fills the paper as the detection task would, with the result the test
// chose for the paper id: 1 clean, -1 failed, 0 not done.
class TScriptedDetector : public TPaperDetector {
  public:
    using Outcome = std::function<int(const QString& id)>;
    explicit TScriptedDetector(Outcome outcome) : outcome_(std::move(outcome)) {}

    // Starts from a default TScanPaper so nothing from an earlier call survives, then copies the
    // identity fields from the task. A result of 1 fills one fixed recognised student. Any other
    // result, including 0, gets the admission-anomaly state and nothing else.
    void BeginDetectPaper(const TDetectTaskData& task, TScanPaper& paper) override {
        paper = TScanPaper();
        paper.ExamType = task.ExamType;
        paper.ID = task.ID;
        paper.BatchID = task.BatchId;
        paper.PaperQcode = task.DefPaperId;
        paper.ImagePathA = task.ImagePathA;
        paper.ImagePathB = task.ImagePathB;
        paper.ExamId = task.DefExamId;
        paper.DetResult = outcome_(task.ID);
        if (paper.DetResult == 1) {
            paper.PaperState = QString::fromUtf8(PaperStates::kRecognised);
            paper.StudentNumber = "20240101";
            paper.StudentName = "王小明";
            paper.PaperAnswer = "1.A,2.BD,3.*";
            paper.UnfilledCount = 1;
            paper.IsLocalJSON = true;
            paper.ExamCourseID = "ECE2601K02";
        } else {
            paper.PaperState = QString::fromUtf8(PaperStates::kAdmissionAnomaly);
        }
    }

  private:
    Outcome outcome_;
};

// Each call of the returned factory builds a new detector holding its own copy of the captured
// outcome.
TDetectorFactory ScriptedFactory(TScriptedDetector::Outcome outcome) {
    return [outcome]() { return std::make_unique<TScriptedDetector>(outcome); };
}

TDetectorFactory AlwaysClean() {
    return ScriptedFactory([](const QString&) { return 1; });
}

// DefPaperId is fixed at "P2001K02". The first test expects it stored as PaperQCode, and the
// repeat cases compare their earlier row's paper code against it. Handle is 1 unless the caller
// overrides it.
TDetectTaskData Task(const QString& id, const QString& batch, int msgId, bool addUpload = false) {
    TDetectTaskData task;
    task.ID = id;
    task.BatchId = batch;
    task.Handle = 1;
    task.MsgId = msgId;
    task.DefPaperId = "P2001K02";
    task.AddUploadTask = addUpload;
    return task;
}

class DetectThread : public PipelineStoreTest {
  protected:
    // Runs one detection thread until `notices` notices arrived, then stops it.
    void runUntilNotices(TDetectorFactory factory, int notices) {
        // No start call follows the construction, so the wait below depends on the thread taking
        // tasks as soon as it is built.
        TDetectThread thread(*host_, std::move(factory));
        EXPECT_TRUE(waitForNotices(notices));
        // Stop is followed by a wait of up to 30000 ms for isFinished, so the thread object leaves
        // scope only after its run has ended.
        thread.Stop();
        EXPECT_TRUE(host_->WaitUntil([&]() { return thread.isFinished(); }, 30000));
    }
    // The column is pasted into the SQL rather than bound, so callers can pass an expression such
    // as the '|' concatenation in the first test. The id is bound.
    QString stored(const QString& column, const QString& id) {
        return value("select " + column + " from tScanPaperData where id = ?", {id});
    }
    // Empties both tables and the host's records between the cases of a table.
    void clearStore() {
        exec("delete from tScanPaperData", {});
        exec("delete from tBatchInfo", {});
        host_->ClearRecords();
    }
};

// before is the DetResult stored before detection, now is what the detector returns, and det and
// detErr are the expected changes from a starting value of 5.
struct DetectCountCase {
    const char* name;
    int before;
    int now;
    int det;     // change of DetCount
    int detErr;  // change of DetErrCount
};

// The counters move only when the result changes. For example, failureAfterSuccess (1 to -1)
// expects DetCount 4 and DetErrCount 6, so "4 6 0 0". notDone (1 to 0) leaves both counters alone.
const DetectCountCase kDetectCountCases[] = {
    {"firstSuccess", 0, 1, 1, 0},
    {"successAfterFailure", -1, 1, 1, -1},
    {"successAgain", 1, 1, 0, 0},
    {"firstFailure", 0, -1, 0, 1},
    {"failureAfterSuccess", 1, -1, -1, 1},
    {"failureAgain", -1, -1, 0, 0},
    {"notDone", 1, 0, 0, 0},
};

// Each case gets its own batch and paper, named after the case, so the counters of different cases
// cannot mix. Both counters start at 5 so that a decrease shows.
TEST_F(DetectThread, CountersFollowTheOldAndNewResultOfEachPaper) {
    QHash<QString, int> outcomes;
    int msgId = 0;
    for (const DetectCountCase& c : kDetectCountCases) {
        addBatch(c.name, 100, 5, 5, 0, 0);
        addPaper(c.name, c.name, c.before, 0);
        outcomes.insert(c.name, c.now);
        // Every task has its own msgId and so gets its own notice. The thread therefore runs until
        // msgId notices have arrived, which is 7 here.
        AddDetectTask({Task(c.name, c.name, ++msgId)}, false);
    }
    // The hash is captured by copy. value() returns 0 for an id it does not hold, which the
    // detector treats as not done.
    runUntilNotices(ScriptedFactory([outcomes](const QString& id) { return outcomes.value(id); }),
                    msgId);

    for (const DetectCountCase& c : kDetectCountCases) {
        // For example, successAfterFailure (det 1, detErr -1) expects "6 4 0 0".
        EXPECT_EQ(counters(c.name), QStringLiteral("%1 %2 0 0").arg(5 + c.det).arg(5 + c.detErr))
            << c.name;
        EXPECT_EQ(stored("DetResult", c.name), QString::number(c.now)) << c.name;
    }
    // A first success stores every field the detector filled. PaperQCode comes from the task's
    // DefPaperId, and IsLocalJSON true is read back as 1.
    EXPECT_EQ(stored("PaperState || '|' || StudentNumber || '|' || PaperAnswer || '|' || "
                     "UnfilledCount || '|' || IsLocalJSON || '|' || ExamCourseID || '|' || "
                     "PaperQCode",
                     "firstSuccess"),
              "100-识别成功|20240101|1.A,2.BD,3.*|1|1|ECE2601K02|P2001K02");
    EXPECT_EQ(stored("PaperState || '|' || IsLocalJSON", "firstFailure"), "107-准考证有异常|0");
    // After the run, both the task list and the host's task quantity are zero. The thread logged
    // one start line, one destroy line and no error lines.
    EXPECT_EQ(DetectTaskList.Count(), 0);
    EXPECT_EQ(host_->DetectTaskQty(), 0);
    EXPECT_EQ(loggedLines("[TDetectThread.Create][Info]启动识别线程").size(), 1);
    EXPECT_EQ(loggedLines("[TDetectThread.Destroy][Info]销毁识别线程").size(), 1);
    EXPECT_TRUE(loggedLines("[Error]").isEmpty());
}

// Holds every sheet for the doubt it is given, or reads it clean without one.
class TDoubtingDetector : public TPaperDetector {
  public:
    explicit TDoubtingDetector(QString doubtJson) : doubtJson_(std::move(doubtJson)) {}

    void BeginDetectPaper(const TDetectTaskData& task, TScanPaper& paper) override {
        paper = TScanPaper();
        paper.ID = task.ID;
        paper.BatchID = task.BatchId;
        paper.PaperAnswer = "1.A,2.BD,3.*";
        paper.DoubtJson = doubtJson_;
        // A non-empty doubt gives DetResult -1 and the doubtful-marks state with "3" filled into
        // its placeholder. An empty doubt gives a clean reading.
        paper.DetResult = doubtJson_.isEmpty() ? 1 : -1;
        paper.PaperState = doubtJson_.isEmpty()
                               ? QString::fromUtf8(PaperStates::kRecognised)
                               : QString::fromUtf8(PaperStates::kDoubtfulMarksWithItems).arg("3");
    }

  private:
    QString doubtJson_;
};

TEST_F(DetectThread, TheDoubtDocumentIsStoredReadBackAndClearedByAReadingWithoutDoubt) {
    // The raw string keeps the JSON escapes as literal backslash text, so the comparisons below
    // check that the document is stored and read back character for character.
    const QString doubt = QStringLiteral(
        R"({"item_Key":"position","doubt_Items":[3],"doubt_Columns":[],)"
        R"("marks":[{"item":3,"side":0,"option":1,"box":[410,1220,38,22],"level":0.42,"read":1}],)"
        R"("item_Boxes":[[3,0,400,1215,190,32]],"note":"\u9898\n"})");
    addBatch("b", 1, 0, 0, 0, 0);
    addPaper("p", "b", 0, 0);
    // The same paper is read twice, first with the doubt and then without one. The second pass
    // must empty the stored column, which shows that the new empty value replaces the old one.
    for (const QString& reading : {doubt, QString()}) {
        SCOPED_TRACE(reading.isEmpty() ? "read again without doubt" : "held for its doubt");
        // Clearing the records first lets each pass wait for its own single notice, even though
        // both use msgId 1.
        host_->ClearRecords();
        AddDetectTask({Task("p", "b", 1)}, false);
        runUntilNotices([reading] { return std::make_unique<TDoubtingDetector>(reading); }, 1);

        EXPECT_EQ(stored("DoubtJSON", "p"), reading);
        // The doubt must also survive the route from the stored row through the batch selection
        // into the upload record.
        const std::optional<TBatchSelection> batch = ReadBatchSelection(host_->Connection(), "b");
        ASSERT_TRUE(batch);
        QSqlQuery row(host_->Connection());
        ASSERT_TRUE(row.exec("select * from tScanPaperData where id = 'p'") && row.next());
        EXPECT_EQ(UploadRecordFromRow(row.record(), *batch).DoubtJson, reading);
    }
}

// Remembers the stored state of paper "p" when the pending upload counter
// first moves: an upload thread may take the paper from that moment on.
class QueueWatchingHost : public THeadlessHost {
  public:
    QString stateWhenQueued;

  protected:
    void UploadTaskQtyChanged(int value) override {
        THeadlessHost::UploadTaskQtyChanged(value);
        if (value > 0 && stateWhenQueued.isEmpty()) {
            QSqlQuery query(Connection());
            query.prepare("select PaperState from tScanPaperData where id = ?");
            query.addBindValue(QStringLiteral("p"));
            stateWhenQueued = query.exec() && query.next() ? query.value(0).toString() : "<none>";
        }
    }
};

class DetectThreadUpload : public DetectThread {
  protected:
    // The fixture builds its host through this method, which is the only reason the static_cast in
    // watcher() is valid.
    std::unique_ptr<THeadlessHost> makeHost() override {
        return std::make_unique<QueueWatchingHost>();
    }
    QueueWatchingHost& watcher() { return static_cast<QueueWatchingHost&>(*host_); }
};

TEST_F(DetectThreadUpload, CleanPaperIsQueuedForUploadOnlyWhenTheBatchUploadsAutomatically) {
    // Order matters: stateWhenQueued is never reset, so the run without auto upload must come
    // first for its empty check to hold.
    for (const bool autoUpload : {false, true}) {
        SCOPED_TRACE(autoUpload ? "auto upload" : "no auto upload");
        clearStore();
        UploadTaskList.Clear();
        addBatch("b", 1, 0, 0, 0, 0);
        addPaper("p", "b", 0, 0);
        AddDetectTask({Task("p", "b", 1, autoUpload)}, false);

        runUntilNotices(AlwaysClean(), 1);

        const QList<TScanPaper> queued = UploadTaskList.Snapshot();
        if (!autoUpload) {
            EXPECT_EQ(stored("PaperState", "p"), "100-识别成功");
            EXPECT_TRUE(queued.isEmpty());
            EXPECT_TRUE(watcher().stateWhenQueued.isEmpty());
            continue;
        }
        EXPECT_EQ(stored("PaperState", "p"), "201-等待上传");
        ASSERT_EQ(queued.size(), 1);
        EXPECT_EQ(queued[0].ID, "p");
        EXPECT_EQ(queued[0].PaperState, "201-等待上传");
        EXPECT_EQ(queued[0].StudentNumber, "20240101");
        // The task's Handle was 1, but the queued copy carries 0.
        EXPECT_EQ(queued[0].Handle, 0u);  // the upload notifies no window
        EXPECT_FALSE(queued[0].GUID.isEmpty());
        EXPECT_EQ(host_->UploadTaskQty(), 1);
        // Stored before any upload thread could take it.
        EXPECT_EQ(watcher().stateWhenQueued, "201-等待上传");
        // The window hears of the detection with the stored state.
        EXPECT_EQ(host_->Notices().first().paper.PaperState, "201-等待上传");
    }
}

// The same stack scanned twice: a student whose sheet of this paper went up
// already from another row is held, not uploaded a second time.
struct RepeatCase {
    const char* name;
    const char* earlierPaper;  // the earlier row's paper code and number
    const char* earlierNumber;
    int earlierUpload;
    const char* earlierState;
    const char* expectedState;
};

// A clean paper is held only when an earlier row has the task's paper code, the detector's student
// number and an upload-success or number-updated state. An earlier row that was withdrawn or
// failed, or that belongs to another student or another paper, leaves the paper queued as usual.
const RepeatCase kRepeatCases[] = {
    {"uploadedBefore", "P2001K02", "20240101", 1, "200-上传成功",
     "118-该考生本试卷已上传，需人工确定(old)"},
    {"numberUpdatedBefore", "P2001K02", "20240101", 1, "200-准考证号更新成功",
     "118-该考生本试卷已上传，需人工确定(old)"},
    {"withdrawnBefore", "P2001K02", "20240101", 1, "200-撤销成功", "201-等待上传"},
    {"failedBefore", "P2001K02", "20240101", -1, "205-正面图像上传失败", "201-等待上传"},
    {"otherStudent", "P2001K02", "20240102", 1, "200-上传成功", "201-等待上传"},
    {"otherPaper", "P2001K03", "20240101", 1, "200-上传成功", "201-等待上传"},
};

TEST_F(DetectThreadUpload, StudentUploadedBeforeIsHeldNotUploadedAgain) {
    for (const RepeatCase& c : kRepeatCases) {
        SCOPED_TRACE(c.name);
        clearStore();
        UploadTaskList.Clear();
        // The earlier row sits in a separate batch "old", so the match must be found across
        // batches.
        addBatch("old", 1, 1, 0, 0, 0);
        addPaper("earlier", "old", 1, c.earlierUpload);
        exec(
            "update tScanPaperData set PaperQCode = ?, StudentNumber = ?, PaperState = ? "
            "where id = 'earlier'",
            {c.earlierPaper, c.earlierNumber, c.earlierState});
        addBatch("b", 1, 0, 0, 0, 0);
        addPaper("p", "b", 0, 0);
        AddDetectTask({Task("p", "b", 1, true)}, false);

        runUntilNotices(AlwaysClean(), 1);

        EXPECT_EQ(stored("PaperState", "p"), c.expectedState);
        // A held paper is stored with DetResult -1 and is not queued. Every other case is stored
        // with 1 and queued once.
        const bool held = QString(c.expectedState).startsWith("118-");
        EXPECT_EQ(stored("DetResult", "p"), held ? "-1" : "1");
        EXPECT_EQ(UploadTaskList.Snapshot().size(), held ? 0 : 1);
    }
}

struct MissingRowCase {
    const char* name;
    bool paperRow;
    bool batchRow;
    const char* noticeState;
    const char* storedState;
    const char* logged;
};

const MissingRowCase kMissingRowCases[] = {
    {"paperDeleted", false, true, "111-在数据库没有找到图像ID", "<none>",
     "[TDetectThread.UpdateDB][Error]111-在数据库没有找到图像ID,p"},
    {"batchDeleted", true, false, "111-在数据库没有找到扫描批次ID", "100-识别成功",
     "[TDetectThread.UpdateDB][Error]111-在数据库没有找到扫描批次ID,b"},
};

TEST_F(DetectThread, MissingRowsReachTheNotifiedWindowOnly) {
    for (const MissingRowCase& c : kMissingRowCases) {
        SCOPED_TRACE(c.name);
        clearStore();
        DiscardPendingLog();
        if (c.paperRow) {
            addPaper("p", "b", 0, 0);
        }
        if (c.batchRow) {
            addBatch("b", 1, 0, 0, 0, 0);
        }
        TDetectTaskData task = Task("p", "b", 42);
        // Handle 9 and msgId 42 must come back unchanged in the notice.
        task.Handle = 9;
        AddDetectTask({task}, false);

        runUntilNotices(AlwaysClean(), 1);

        ASSERT_EQ(host_->Notices().size(), 1);
        const THeadlessHost::TNotice notice = host_->Notices().first();
        EXPECT_EQ(notice.message, 2024);
        EXPECT_EQ(notice.paper.PaperState, c.noticeState);
        EXPECT_EQ(notice.paper.Handle, 9u);
        EXPECT_EQ(notice.paper.MsgId, 42);
        EXPECT_EQ(stored("PaperState", "p"), c.storedState);
        EXPECT_EQ(loggedLines(c.logged).size(), 1);
    }
}

TEST_F(DetectThread, RequestIsNotifiedOnceAfterItsLastTask) {
    addBatch("b", 3, 0, 0, 0, 0);
    for (const char* id : {"p1", "p2", "p3"}) {
        addPaper(id, "b", 0, 0);
    }
    // All three tasks share msgId 7, so only one notice is sent, carrying the last paper, p3. The
    // counters "3 0 0 0" show that all three papers were still counted.
    AddDetectTask({Task("p1", "b", 7), Task("p2", "b", 7), Task("p3", "b", 7)}, false);

    runUntilNotices(AlwaysClean(), 1);

    ASSERT_EQ(host_->Notices().size(), 1);
    EXPECT_EQ(host_->Notices().first().paper.ID, "p3");
    EXPECT_EQ(counters("b"), "3 0 0 0");
}

struct RefreshCase {
    const char* name;
    bool selected;
    bool autoRefresh;
    QList<int> refreshedAfter;  // counted sheets when the view was refreshed
    int errorShows;             // DetErrCount shown
};

// With 23 sheets, the view refreshes after sheets 10, 20 and 23, but only when this batch is
// selected and auto refresh is on. DetErrCount is shown once per sheet whenever the batch is
// selected, with or without auto refresh.
const RefreshCase kRefreshCases[] = {
    {"selectedWithAutoRefresh", true, true, {10, 20, 23}, 23},
    {"selectedWithoutAutoRefresh", true, false, {}, 23},
    {"otherBatchSelected", false, true, {}, 0},
};

TEST_F(DetectThread, CurrentScanViewRefreshesEveryTenthAndLastCountedSheet) {
    for (const RefreshCase& c : kRefreshCases) {
        SCOPED_TRACE(c.name);
        clearStore();
        addBatch("b23", 23, 0, 0, 0, 0);
        host_->SetSelectedBatchId(c.selected ? "b23" : "other");
        host_->SetAutoRefresh(c.autoRefresh);
        QList<TDetectTaskData> tasks;
        for (int i = 1; i <= 23; ++i) {
            const QString id = QStringLiteral("s%1").arg(i);
            addPaper(id, "b23", 0, 0);
            tasks.append(Task(id, "b23", i));
        }
        AddDetectTask(tasks, false);

        // Every fourth sheet fails: failures count as well.
        runUntilNotices(
            ScriptedFactory([](const QString& id) { return id.mid(1).toInt() % 4 == 0 ? -1 : 1; }),
            23);

        QList<int> refreshedAfter;
        int counted = 0;
        for (const QString& event : host_->Events()) {
            if (event.startsWith("notice ")) {
                ++counted;
            } else if (event == "RefreshCurrentScan") {
                // The refresh event is recorded before the notice of the sheet that triggered it,
                // so counted + 1 names that sheet. For example, a refresh seen after 9 notices
                // belongs to sheet 10.
                refreshedAfter.append(counted + 1);  // before that sheet's notice
            }
        }
        EXPECT_EQ(refreshedAfter, c.refreshedAfter);
        EXPECT_EQ(host_->Events().filter("DetErrCount ").size(), c.errorShows);
        EXPECT_EQ(counters("b23"), "18 5 0 0");
    }
}

// A detection that waits inside the task until the test lets it go.
class TGatedDetector : public TPaperDetector {
  public:
    TGatedDetector(std::atomic<int>& entered, std::atomic<bool>& open)
        : entered_(entered), open_(open) {}
    // Counts each entry, then polls the gate every millisecond and only afterwards reads the sheet
    // clean through the scripted detector.
    void BeginDetectPaper(const TDetectTaskData& task, TScanPaper& paper) override {
        ++entered_;
        while (!open_.load()) {
            QThread::msleep(1);
        }
        TScriptedDetector([](const QString&) { return 1; }).BeginDetectPaper(task, paper);
    }

  private:
    std::atomic<int>& entered_;
    std::atomic<bool>& open_;
};

TEST_F(DetectThread, StoppedThreadFinishesItsPaperAndTakesNoOther) {
    addBatch("b", 2, 0, 0, 0, 0);
    addPaper("p1", "b", 0, 0);
    addPaper("p2", "b", 0, 0);
    AddDetectTask({Task("p1", "b", 1), Task("p2", "b", 2)}, false);
    std::atomic<int> entered{0};
    std::atomic<bool> open{false};

    // UPCOUNT=0 makes the pool start only the detection thread, so the gated detector is the only
    // worker taking tasks.
    writeConfig("[THREAD]\nUPCOUNT=0\n");

    TWorkThreads pool(*host_, [&]() { return std::make_unique<TGatedDetector>(entered, open); });
    ASSERT_EQ(pool.CreateWorkThreads(), 0);
    // The pool is freed while p1 is held inside the detector. The detection count drops to 0 at
    // once, but the thread keeps running until the gate opens and p1 is finished.
    ASSERT_TRUE(host_->WaitUntil([&]() { return entered.load() == 1; }, 30000));
    pool.FreeWorkThreads();
    EXPECT_EQ(pool.DetectThreadCount(), 0);
    open.store(true);
    ASSERT_TRUE(pool.WaitForStopped(30000));

    EXPECT_EQ(entered.load(), 1);
    EXPECT_EQ(stored("PaperState", "p1"), "100-识别成功");
    EXPECT_EQ(stored("PaperState", "p2"), "101-等待识别");
    ASSERT_EQ(host_->Notices().size(), 1);
    // p2 is still in the list with IsWorking 0, so the stopped thread never claimed it.
    const QList<TDetectTaskData> left = DetectTaskList.Snapshot();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].ID, "p2");
    EXPECT_EQ(left[0].IsWorking, 0);
}

class WorkThreads : public PipelineStoreTest {};

struct ThreadCountCase {
    const char* name;
    const char* config;
    int uploads;
};

// Upload counts from 0 to 5 are taken as given. A value below or above that range, a value that is
// not a number, or a missing key falls back to 3. DECOUNT does not change the single detection
// thread.
const ThreadCountCase kThreadCountCases[] = {
    {"belowRange", "[THREAD]\nDECOUNT=0\nUPCOUNT=-1\n", 3},
    {"none", "[THREAD]\nDECOUNT=5\nUPCOUNT=0\n", 0},
    {"most", "[THREAD]\nUPCOUNT=5\n", 5},
    {"aboveRange", "[THREAD]\nUPCOUNT=6\n", 3},
    {"notANumber", "[THREAD]\nUPCOUNT=x\n", 3},
    {"missing", "", 3},
};

TEST_F(WorkThreads, CreateStartsOneDetectionThreadAndTheConfiguredUploadThreads) {
    for (const ThreadCountCase& c : kThreadCountCases) {
        SCOPED_TRACE(c.name);
        // The cached settings are cleared so that each case reads its own config file.
        ClearSettingsCache();
        DiscardPendingLog();
        writeConfig(c.config);
        TWorkThreads pool(*host_, AlwaysClean());

        EXPECT_EQ(pool.CreateWorkThreads(), c.uploads);
        EXPECT_EQ(pool.DetectThreadCount(), 1);
        EXPECT_EQ(pool.UploadThreadCount(), c.uploads);

        pool.FreeWorkThreads();
        EXPECT_EQ(pool.DetectThreadCount() + pool.UploadThreadCount(), 0);
        ASSERT_TRUE(pool.WaitForStopped(30000));
        EXPECT_EQ(loggedLines("[TUploadThread.Create][Info]启动上传线程").size(), c.uploads);
        EXPECT_EQ(loggedLines("[TUploadThread.Destroy][Info]销毁上传线程").size(), c.uploads);
        EXPECT_EQ(loggedLines("[TDetectThread.Destroy][Info]销毁识别线程").size(), 1);
    }
}

TEST_F(WorkThreads, UploadPoolGrowsAndShrinksFromTheEnd) {
    writeConfig("[THREAD]\nUPCOUNT=2\n");
    TWorkThreads pool(*host_, AlwaysClean());
    ASSERT_EQ(pool.CreateWorkThreads(), 2);

    // Shrinking from 5 to 1 stops four threads, which shows as four destroy lines once the pool
    // has stopped. A request for 9 is held to 5.
    pool.ResizeUploadPool(5);
    EXPECT_EQ(pool.UploadThreadCount(), 5);
    pool.ResizeUploadPool(1);
    EXPECT_EQ(pool.UploadThreadCount(), 1);
    ASSERT_TRUE(pool.WaitForStopped(30000));
    EXPECT_EQ(pool.StoppingThreadCount(), 0);
    EXPECT_EQ(loggedLines("销毁上传线程").size(), 4);
    pool.ResizeUploadPool(9);  // kept within the range
    EXPECT_EQ(pool.UploadThreadCount(), 5);
    EXPECT_EQ(pool.DetectThreadCount(), 1);
}

}  // namespace
}  // namespace tallisk
