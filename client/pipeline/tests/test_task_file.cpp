#include "pipeline/task_file.h"

#include "foundation/log.h"
#include "pipeline/headless_host.h"
#include "pipeline/task_list.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace tallisk {
namespace {

// Sets every stored detect field to a distinct value, including non-ASCII text and an embedded
// quote, so the document test sees each key and escape. RenewTemplateJson is set only to show that
// it is left out.
TDetectTaskData SampleTask() {
    TDetectTaskData task;
    task.GUID = "G1";
    task.Handle = 7;
    task.MsgId = 3;
    task.BatchId = "20261214093000";
    task.ID = "2026-12-14 09:30:00 123";
    task.ImagePathA = "/i/a.jpg";
    task.ImagePathB = "/i/b.jpg";
    task.ExamType = ExamTypes::Exam_Unified;
    task.DefExamId = "E1";
    task.DefExamName = "期中";
    task.DefCourseId = "K02";
    task.DefCourseName = "数学";
    task.DefPaperId = "P1";
    task.DefPaperName = "卷\"A\"";
    task.DefDetectType = 1;
    task.AddUploadTask = true;
    task.MixScan = false;
    task.PaperOrder = "2";
    task.RenewTemplateJson = true;  // not stored
    return task;
}

// Covers awkward content: a character outside the BMP that must be escaped as a surrogate pair,
// Windows backslashes, control characters and nested JSON strings. MinSubjectMatchingRate is set
// only to show that it is not written.
TScanPaper SamplePaper() {
    TScanPaper paper;
    paper.GUID = "U1";
    paper.Handle = 7;
    paper.MsgId = 4;
    paper.ExamType = ExamTypes::Exam_Unified;
    paper.ID = "id1";
    paper.BatchID = "b1";
    paper.ExamId = "E1";
    paper.ExamCourseID = "EC1";
    paper.PaperQcode = "P1";
    paper.PaperName = "数学";
    paper.GradeName = "七年级";
    paper.ClassName = "(1)班";
    paper.StudentId = "S1";
    paper.StudentNumber = "20240101";
    paper.StudentName = "王小明😀";
    paper.PaperAnswer = "1.A,2.BD,3.*";
    paper.PaperState = "201-等待上传";
    paper.ImagePathA = "/i/a.jpg";
    paper.ImagePathB = "C:\\scan\\b.jpg";
    paper.IsDelete = 1;
    paper.DetResult = 1;
    paper.UplResult = -1;
    paper.TemplateJson = "{\"h_Type\":3}";
    paper.DetectJson = QStringLiteral("line1\nline2\t") + QChar(1);
    paper.isException = "0";
    paper.DefPicwidth = "1654";
    paper.DefPicheight = "2339";
    paper.UnfilledCount = 1;
    paper.IsLocalJSON = true;
    paper.DoubtJson = R"({"item_Key":"number","doubt_Items":[3],"item_Boxes":[[3,0,1,2,3,4]]})";
    paper.MinSubjectMatchingRate = 0.87;  // not stored
    return paper;
}

// Keys follow declaration order, not alphabetical order. Fields the samples never set
// (replaceNumber, NoneFlag, IsUpdate, OffSet) are still written with empty or zero values.
TEST(TaskFileDocument, KeepsKeyOrderAndEscapesEveryNonAsciiCharacter) {
    const QByteArray expected =
        R"({"DetectTaskData":[{"GUID":"G1","Handle":7,"MsgId":3,"BatchId":"20261214093000",)"
        R"("ID":"2026-12-14 09:30:00 123","ImagePathA":"/i/a.jpg","ImagePathB":"/i/b.jpg",)"
        R"("ExamType":2,"DefExamId":"E1","DefExamName":"\u671f\u4e2d","DefCourseId":"K02",)"
        R"("DefCourseName":"\u6570\u5b66","DefPaperId":"P1","DefPaperName":"\u5377\"A\"",)"
        R"("DefDetectType":1,"AddUploadTask":true,"MixScan":false,"PaperOrder":"2"}],)"
        R"("UploadTaskData":[{"GUID":"U1","Handle":7,"MsgId":4,"ExamType":2,"ID":"id1",)"
        R"("BatchID":"b1","ExamId":"E1","ExamCourseID":"EC1","PaperQcode":"P1",)"
        R"("PaperName":"\u6570\u5b66","GradeName":"\u4e03\u5e74\u7ea7",)"
        R"("ClassName":"(1)\u73ed","StudentId":"S1","StudentNumber":"20240101",)"
        R"("replaceNumber":"","StudentName":"\u738b\u5c0f\u660e\ud83d\ude00",)"
        R"("PaperAnswer":"1.A,2.BD,3.*","NoneFlag":0,"PaperState":"201-\u7b49\u5f85\u4e0a\u4f20",)"
        R"("ImagePathA":"/i/a.jpg","ImagePathB":"C:\\scan\\b.jpg","IsUpdate":0,"OffSet":"",)"
        R"("IsDelete":1,"DetResult":1,"UplResult":-1,"TemplateJson":"{\"h_Type\":3}",)"
        R"("DetectJson":"line1\nline2\t\u0001","isException":"0","DefPicwidth":"1654",)"
        R"("DefPicheight":"2339","UnfilledCount":1,"IsLocalJSON":true,)"
        R"("DoubtJson":"{\"item_Key\":\"number\",\"doubt_Items\":[3],)"
        R"(\"item_Boxes\":[[3,0,1,2,3,4]]}"}]})";
    // Compared as std::string so a mismatch prints as readable text.
    EXPECT_EQ(TaskDocument({SampleTask()}, {SamplePaper()}).toStdString(), expected.toStdString());
    // Empty lists still produce both keys, each with an empty array.
    EXPECT_EQ(TaskDocument({}, {}), QByteArray(R"({"DetectTaskData":[],"UploadTaskData":[]})"));
}

// Lists the IDs in registry order, so the tests can compare order and membership without comparing
// whole records.
template <class R>
QStringList Ids(const QList<R>& records) {
    QStringList ids;
    for (const R& record : records) {
        ids.append(record.ID);
    }
    return ids;
}

// A sample under another id, without a GUID (the registry gives it one).
template <class R>
R Renamed(R record, const QString& id) {
    record.GUID.clear();
    record.ID = id;
    return record;
}

TDetectTaskData Task(const QString& id) {
    return Renamed(SampleTask(), id);
}

TScanPaper Paper(const QString& id) {
    return Renamed(SamplePaper(), id);
}

// Both registries are process globals, so they are emptied before and after each test.
class TaskFile : public testing::InstallFolderTest {
  protected:
    void SetUp() override {
        InstallFolderTest::SetUp();
        DetectTaskList.Clear();
        UploadTaskList.Clear();
    }
    void TearDown() override {
        DetectTaskList.Clear();
        UploadTaskList.Clear();
        InstallFolderTest::TearDown();
    }
    // d1 and u2 taken by workers, the others waiting.
    void fillRegistries() {
        // Afterwards DetectTaskList holds d1 (taken), d2 and d3. UploadTaskList holds u0, u2
        // (taken) and u3.
        AddDetectTask({Task("d1")}, false);
        // An ASSERT inside this void helper only returns from the helper, so the calling test
        // keeps running after a failure here.
        ASSERT_TRUE(DetectTaskList.Take());
        AddDetectTask({Task("d2"), Task("d3")}, false);
        AddUploadTask({Paper("u1"), Paper("u2"), Paper("u3")}, false);
        ASSERT_TRUE(UploadTaskList.Take());  // u1
        ASSERT_TRUE(UploadTaskList.Take());  // u2
        // u1 is finished by its worker; u2 is still being uploaded.
        UploadTaskList.Finish(UploadTaskList.Snapshot().first());
        // Passing true puts u0 ahead of the existing entries, which is why the snapshot later
        // reads u0, u2, u3.
        AddUploadTask(Paper("u0"), true);
    }
    // Overwrites the task file with raw bytes. The file is closed when QFile goes out of scope,
    // before the caller loads it.
    void writeTaskFile(const QByteArray& bytes) {
        QFile file(TaskFileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(TaskFile, SaveMovesWaitingEntriesFromLastToFirstAndRestoreBringsThemBack) {
    fillRegistries();
    const QList<TDetectTaskData> detectBefore = DetectTaskList.Snapshot();
    const QList<TScanPaper> uploadBefore = UploadTaskList.Snapshot();
    ASSERT_EQ(Ids(uploadBefore), QStringList({"u0", "u2", "u3"}));

    ASSERT_TRUE(SaveTaskToFile());

    // The file holds the waiting entries, last first; the taken ones stay.
    EXPECT_EQ(readFile(TaskFileName()),
              TaskDocument({detectBefore[2], detectBefore[1]}, {uploadBefore[2], uploadBefore[0]}));
    EXPECT_EQ(Ids(DetectTaskList.Snapshot()), QStringList({"d1"}));
    EXPECT_EQ(Ids(UploadTaskList.Snapshot()), QStringList({"u2"}));

    DetectTaskList.Clear();
    UploadTaskList.Clear();
    // The host uses a database file in the test home; its task counts are checked at the end.
    THeadlessHost host(home() + "host.db");
    ASSERT_TRUE(LoadTaskFromFile(&host));

    const QList<TScanPaper> uploads = UploadTaskList.Snapshot();
    // Loading adds the entries in file order, so the restored order is the saved order reversed
    // back: u3, then u0.
    ASSERT_EQ(Ids(uploads), QStringList({"u3", "u0"}));
    for (qsizetype i = 0; i < uploads.size(); ++i) {
        // i == 0 maps to u3 (uploadBefore[2]) and i == 1 maps to u0 (uploadBefore[0]).
        const TScanPaper& saved = uploadBefore[i == 0 ? 2 : 0];
        TScanPaper expected = saved;
        // A fresh identity, no window of the earlier run, no stored rate.
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(uploads[i].GUID).hasMatch());
        EXPECT_NE(uploads[i].GUID, saved.GUID);
        // Copying the new GUID and zeroing the reset fields lets one document comparison check
        // that every other stored field survived the round trip.
        expected.GUID = uploads[i].GUID;
        expected.Handle = 0;
        expected.MsgId = 0;
        expected.IsWorking = 0;
        expected.MinSubjectMatchingRate = 0;
        EXPECT_EQ(TaskDocument({}, {uploads[i]}), TaskDocument({}, {expected}));
        EXPECT_EQ(uploads[i].MinSubjectMatchingRate, 0.0);
        EXPECT_EQ(uploads[i].IsDelete, 1);  // a withdrawal stays a withdrawal
    }

    const QList<TDetectTaskData> detects = DetectTaskList.Snapshot();
    ASSERT_EQ(Ids(detects), QStringList({"d3", "d2"}));
    for (qsizetype i = 0; i < detects.size(); ++i) {
        // i == 0 gives d3 and i == 1 gives d2. The GUID is not replaced here, because restored
        // detect tasks keep their saved GUID.
        TDetectTaskData expected = detectBefore[2 - i];
        expected.Handle = 0;
        expected.MsgId = 0;
        EXPECT_EQ(TaskDocument({detects[i]}, {}), TaskDocument({expected}, {}));
        // RenewTemplateJson is not stored, so it comes back false even though the sample set it to
        // true.
        EXPECT_FALSE(detects[i].RenewTemplateJson);
        EXPECT_EQ(detects[i].IsWorking, 0);
    }
    // The load also reports two tasks for each registry to the host.
    EXPECT_EQ(host.DetectTaskQty(), 2);
    EXPECT_EQ(host.UploadTaskQty(), 2);
    EXPECT_TRUE(loggedLines("[Error]").isEmpty());
}

TEST_F(TaskFile, FileThatCannotBeWrittenKeepsTheEntriesWaiting) {
    fillRegistries();
    // The open fails on a directory, so the save must fail.
    ASSERT_TRUE(QDir().mkpath(TaskFileName()));  // a folder where the file belongs

    EXPECT_FALSE(SaveTaskToFile());

    // After the failed save the entries are listed again with the waiting ones first and the taken
    // ones last. d2 is waiting again and the taken d1 keeps IsWorking 1.
    EXPECT_EQ(Ids(DetectTaskList.Snapshot()), QStringList({"d2", "d3", "d1"}));
    EXPECT_EQ(Ids(UploadTaskList.Snapshot()), QStringList({"u0", "u3", "u2"}));
    EXPECT_EQ(DetectTaskList.Snapshot()[0].IsWorking, 0);
    EXPECT_EQ(DetectTaskList.Snapshot()[2].IsWorking, 1);
    // Exactly one error line is logged, tagged with the caller and naming the file.
    EXPECT_EQ(loggedLines("[TfrmMain.FormDestroy][Error]" + TaskFileName()).size(), 1);
}

// A way to damage a valid document, with the IDs that loading must still restore from it.
struct DamageCase {
    const char* name;
    // Cuts the saved document of {d3, d2} and {u3, u1}.
    QByteArray (*damage)(const QByteArray& document);
    QStringList detectIds;
    QStringList uploadIds;
};

// cutInSecondUpload cuts inside u1, so d3, d2 and u3 remain. cutInFirstDetect cuts inside d3, so
// nothing is complete. garbageBetweenDetects breaks the first "},{", which separates d3 from d2,
// so only d3 loads and the uploads are never reached. trailingText keeps both arrays complete, yet
// the load still reports failure.
const DamageCase kDamageCases[] = {
    {"cutInSecondUpload",
     [](const QByteArray& d) { return d.left(d.lastIndexOf("\"PaperState\"")); },
     {"d3", "d2"},
     {"u3"}},
    {"cutInFirstDetect",
     [](const QByteArray& d) { return d.left(d.indexOf("\"ImagePathA\"")); },
     {},
     {}},
    {"garbageBetweenDetects",
     [](const QByteArray& d) {
         QByteArray damaged = d;
         // Inserts an x after the comma, which is invalid JSON between two array elements.
         return damaged.replace(damaged.indexOf("},{"), 3, "},x{");
     },
     {"d3"},
     {}},
    {"trailingText", [](const QByteArray& d) { return d + "]"; }, {"d3", "d2"}, {"u3", "u1"}},
};

TEST_F(TaskFile, DamagedFileRestoresTheCompleteElementsBeforeTheDamage) {
    const QByteArray document = TaskDocument({Task("d3"), Task("d2")}, {Paper("u3"), Paper("u1")});
    for (const DamageCase& c : kDamageCases) {
        SCOPED_TRACE(c.name);
        DetectTaskList.Clear();
        UploadTaskList.Clear();
        // Drops the log lines of earlier cases so each case's check counts only its own error.
        DiscardPendingLog();
        writeTaskFile(c.damage(document));

        // The host may be null; loading still fills the registries.
        EXPECT_FALSE(LoadTaskFromFile(nullptr));

        EXPECT_EQ(Ids(DetectTaskList.Snapshot()), c.detectIds);
        EXPECT_EQ(Ids(UploadTaskList.Snapshot()), c.uploadIds);
        EXPECT_EQ(loggedLines("[TfrmMain.LoadTaskFromFile][Error]" + TaskFileName()).size(), 1);
    }
}

TEST_F(TaskFile, MissingKeysReadAsEmptyAndBlankOrMissingFilesRestoreNothing) {
    // A missing file and a whitespace-only file both succeed and add nothing.
    EXPECT_TRUE(LoadTaskFromFile(nullptr));  // no file
    writeTaskFile(" \r\n\t");
    EXPECT_TRUE(LoadTaskFromFile(nullptr));
    EXPECT_EQ(DetectTaskList.Count() + UploadTaskList.Count(), 0);

    // The keys come in swapped order and some values have other types. UplResult "-1" must read as
    // -1 and AddUploadTask 1 as true. The file's Handle and MsgId are ignored and come back 0, a
    // missing IsDelete reads 0, and the short GUID ABC is kept.
    writeTaskFile(R"({"UploadTaskData":[{"ID":"x","UplResult":"-1","Handle":99}],)"
                  R"("DetectTaskData":[{"GUID":"ABC","ID":"y","AddUploadTask":1,"MsgId":5}]})");
    EXPECT_TRUE(LoadTaskFromFile(nullptr));
    ASSERT_EQ(UploadTaskList.Count(), 1);
    const TScanPaper paper = UploadTaskList.Snapshot().first();
    EXPECT_EQ(paper.IsDelete, 0);  // an ordinary upload
    EXPECT_EQ(paper.UplResult, -1);
    EXPECT_EQ(paper.Handle, 0u);
    EXPECT_EQ(paper.isException, "");
    EXPECT_EQ(paper.MinSubjectMatchingRate, 0.0);
    ASSERT_EQ(DetectTaskList.Count(), 1);
    const TDetectTaskData task = DetectTaskList.Snapshot().first();
    EXPECT_EQ(task.GUID, "ABC");
    EXPECT_TRUE(task.AddUploadTask);
    EXPECT_EQ(task.MsgId, 0);
    EXPECT_TRUE(loggedLines("[Error]").isEmpty());
}

}  // namespace
}  // namespace tallisk
