/*
 * Tests three lookup caches against a stub platform source that serves label models from a table
 * and counts every call. TLabelModelCache and TCourseInfoCache each fetch through the source under
 * their own mutex. They keep only "00" answers, keyed without regard to case, and hand out shared
 * pointers that stay readable after Drop. TLocalTemplateCache holds template texts put by hand or
 * loaded from a folder. Its TemplateJson prefers those texts over the label model's JSON, and it
 * asks the label-model cache for that JSON without holding its own lock. The concurrent cases
 * check that a new code costs one platform call and that this lock is released.
 */
#include "pipeline/lookup_caches.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

namespace tallisk {
namespace {

// Answers like the platform from per-code tables and counts the calls.
class StubSource final : public TLookupSource {
  public:
    // Counts the call and runs the hook before the table lookup, so a test can observe locks while
    // a fetch is in progress; a code absent from models yields no answer.
    std::optional<ReturnLabelModel> getLabelModel(const QString& qrcodeStr) override {
        ++labelCalls;
        if (onLabelModel) {
            onLabelModel();
        }
        if (!models.contains(qrcodeStr)) {
            return std::nullopt;
        }
        return models.value(qrcodeStr);
    }
    // Records the arguments in call order and echoes examType into id, so tests can see which type
    // string the cache sends for each ExamTypes value.
    std::optional<ReturnItemExamCoursInfo> getExamCoursInfo(const QString& examType,
                                                            const QString& examId,
                                                            const QString& qrcodeStr) override {
        ++courseCalls;
        courseArgs.append(examType + "|" + examId + "|" + qrcodeStr);
        ReturnItemExamCoursInfo info;
        info.result = courseResult;
        info.id = examType;
        return info;
    }

    QHash<QString, ReturnLabelModel> models;
    QString courseResult = "00";
    std::function<void()> onLabelModel;
    // Atomic because the concurrent test increments it from several threads at once.
    std::atomic<int> labelCalls = 0;
    std::atomic<int> courseCalls = 0;
    QStringList courseArgs;
};

ReturnLabelModel Model(const QString& result, const QString& json = {},
                       const QString& uploadPath = {}) {
    ReturnLabelModel model;
    model.result = result;
    model.modelJsonStrA = json;
    model.uploadFilesPath = uploadPath;
    return model;
}

// Each cache gets its own mutex, so the lock test can probe the template lock apart from the model
// lock.
class LookupCachesTest : public ::testing::Test {
  protected:
    QMutex modelLock, courseLock, templateLock;
    StubSource source;
    TLabelModelCache models{modelLock, source};
    TCourseInfoCache courses{courseLock, source};
    TLocalTemplateCache templates{templateLock};
};

// "p100" hits the entry fetched as "P100", and UploadPath reads the cached model's
// uploadFilesPath, so the three lookups cost one platform call.
TEST_F(LookupCachesTest, LabelModelIsFetchedOncePerCodeIgnoringCase) {
    source.models["P100"] = Model("00", "{a}", "/score/p100/");

    const TLabelModelPtr first = models.Get("P100");
    ASSERT_TRUE(first);
    EXPECT_EQ(models.Get("p100"), first);
    EXPECT_EQ(models.UploadPath("P100"), "/score/p100/");
    EXPECT_EQ(source.labelCalls, 1);
}

TEST_F(LookupCachesTest, FailedLabelModelLookupsAreNotCached) {
    source.models["REFUSED"] = Model("01");
    struct Case {
        QString code;
        int calls;  // platform calls for two lookups
    };
    // Each code is looked up twice, by Get and by UploadPath. The empty code never reaches the
    // platform, while a "01" answer and an unknown code are asked for again each time because
    // nothing was stored.
    for (const Case& c : {Case{"", 0}, Case{"REFUSED", 2}, Case{"UNKNOWN", 2}}) {
        source.labelCalls = 0;
        EXPECT_FALSE(models.Get(c.code)) << c.code.toStdString();
        EXPECT_EQ(models.UploadPath(c.code), "");
        EXPECT_EQ(source.labelCalls, c.calls) << c.code.toStdString();
    }
    EXPECT_EQ(models.Count(), 0);
}

TEST_F(LookupCachesTest, ConcurrentLookupsOfANewCodeAskThePlatformOnce) {
    source.models["NEW"] = Model("00", "{n}");
    constexpr int kThreads = 6;
    // The latch releases all six threads together, so their Gets race on the same uncached code.
    std::latch start(kThreads);
    std::vector<TLabelModelPtr> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = models.Get("NEW");
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(source.labelCalls, 1);
    for (const TLabelModelPtr& model : seen) {
        EXPECT_EQ(model, seen[0]);
    }
}

TEST_F(LookupCachesTest, DroppedModelStaysReadableAndIsFetchedAgain) {
    source.models["A"] = Model("00", "{old a}");
    source.models["B"] = Model("00", "{b}");
    // The held pointer must keep the old model alive after its entry is dropped.
    const TLabelModelPtr reading = models.Get("A");
    models.Get("B");

    source.models["A"] = Model("00", "{new a}");
    // Lowercase "a" drops the entry stored as "A", leaving only "B".
    models.Drop("a");
    EXPECT_EQ(models.Count(), 1);
    EXPECT_EQ(reading->modelJsonStrA, "{old a}");
    EXPECT_EQ(models.Get("A")->modelJsonStrA, "{new a}");

    models.Drop();
    EXPECT_EQ(models.Count(), 0);
    EXPECT_EQ(reading->modelJsonStrA, "{old a}");
}

TEST_F(LookupCachesTest, CourseInfoOnlyForUnifiedAndInternalExamsWithCodeAndExam) {
    struct Case {
        QString code, examId;
        ExamTypes type;
    };
    // Null and Unit exams get no course info, nor do Unified or Internal ones that lack the code
    // or the exam id; none of them asks the platform.
    for (const Case& c :
         {Case{"P", "E", ExamTypes::Exam_Null}, Case{"P", "E", ExamTypes::Exam_Unit},
          Case{"", "E", ExamTypes::Exam_Unified}, Case{"P", "", ExamTypes::Exam_Internal}}) {
        EXPECT_FALSE(courses.Get(c.code, c.examId, c.type));
    }
    EXPECT_EQ(source.courseCalls, 0);
}

TEST_F(LookupCachesTest, CourseInfoIsCachedPerCodeExamAndType) {
    const TCourseInfoPtr unified = courses.Get("P", "E1", ExamTypes::Exam_Unified);
    const TCourseInfoPtr internal = courses.Get("P", "E1", ExamTypes::Exam_Internal);
    ASSERT_TRUE(unified && internal);
    // The stub echoes the exam type, so Unified is sent as "2" and Internal as "3".
    EXPECT_EQ(unified->id, "2");
    EXPECT_EQ(internal->id, "3");
    EXPECT_EQ(courses.Get("p", "e1", ExamTypes::Exam_Unified), unified);
    EXPECT_EQ(source.courseArgs, QStringList({"2|E1|P", "3|E1|P"}));

    // With a "01" answer nothing is kept: both lookups of "Q" ask again, which brings the calls to
    // 4.
    source.courseResult = "01";
    EXPECT_FALSE(courses.Get("Q", "E1", ExamTypes::Exam_Unified));
    EXPECT_FALSE(courses.Get("Q", "E1", ExamTypes::Exam_Unified));
    EXPECT_EQ(source.courseCalls, 4);
}

TEST_F(LookupCachesTest, LocalTemplateHidesThePlatformTemplate) {
    source.models["P"] = Model("00", "{platform}");
    source.models["R"] = Model("00", "");
    // Put trims the surrounding whitespace and turns CRLF into LF, so this text comes back as
    // {"local":1,\n"x":2}. It is stored under "P" though given as "p".
    templates.Put("p", "\r\n  {\"local\":1,\r\n\"x\":2}  \n\n");

    struct Case {
        QString code;
        bool found;
        QString text;
    };
    // "P" answers from the local text. "Q" has no model and "R" has a model with empty JSON, so
    // both report false and clear the stale text. The empty code reports false without a platform
    // call.
    for (const Case& c : {Case{"P", true, "{\"local\":1,\n\"x\":2}"}, Case{"Q", false, ""},
                          Case{"R", false, ""}, Case{"", false, ""}}) {
        QString text = "stale";
        EXPECT_EQ(templates.TemplateJson(c.code, models, text), c.found) << c.code.toStdString();
        EXPECT_EQ(text, c.text) << c.code.toStdString();
    }
    EXPECT_EQ(source.labelCalls, 2);  // "Q" and "R"; never "P"

    // Once the local text is gone, the platform model's JSON shows through.
    templates.Drop("P");
    QString text;
    EXPECT_TRUE(templates.TemplateJson("P", models, text));
    EXPECT_EQ(text, "{platform}");
}

TEST_F(LookupCachesTest, PutReplacesAndDropWithoutCodeEmptiesTheCache) {
    templates.Put("A", "{1}");
    // "a" replaces the "A" entry, so three Puts leave two entries.
    templates.Put("a", "{2}");
    templates.Put("B", "{3}");
    EXPECT_EQ(templates.Count(), 2);
    EXPECT_EQ(templates.Text("A"), "{2}");
    templates.Drop();
    EXPECT_EQ(templates.Count(), 0);
}

TEST_F(LookupCachesTest, TemplateLockIsReleasedBeforeTheLabelModelIsFetched) {
    source.models["P"] = Model("00", "{p}");
    bool templateLockFree = false;
    // Runs inside the platform fetch; the lock is free only if TemplateJson released it before
    // asking the label-model cache.
    source.onLabelModel = [&] {
        templateLockFree = templateLock.tryLock();
        if (templateLockFree) {
            templateLock.unlock();
        }
    };
    QString text;
    std::thread([&] { templates.TemplateJson("P", models, text); }).join();
    EXPECT_TRUE(templateLockFree);
    EXPECT_EQ(text, "{p}");
}

class LocalTemplateFolderTest : public testing::InstallFolderTest {};

TEST_F(LocalTemplateFolderTest, LoadReplacesTheCacheWithTheFolderTemplates) {
    QMutex lock;
    TLocalTemplateCache templates(lock);
    templates.Put("GONE", "{gone}");
    const QString folder = home() + "TemplateJSON/";
    // A directory named like a template checks that Load skips anything that is not a file.
    ASSERT_TRUE(QDir().mkpath(folder + "sub.json"));
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write("P1.json", "{\"name\":\"试卷\"}\r\n");
    write("P2.JSON", "{2}");
    write("P3.txt", "{3}");

    // Keys are the base names of .json files matched in any case, so P3.txt and the directory are
    // left out. Sorting removes any dependence on directory order.
    QStringList keys = templates.Load(folder);
    keys.sort();
    EXPECT_EQ(keys, QStringList({"P1", "P2"}));
    EXPECT_EQ(templates.Count(), 2);
    // Text ignores case, the trailing CRLF is trimmed, and the non-ASCII text survives the UTF-8
    // read.
    EXPECT_EQ(templates.Text("p1"), "{\"name\":\"试卷\"}");
    EXPECT_EQ(templates.Text("GONE"), "");

    // A missing folder yields no keys and still empties the cache.
    EXPECT_TRUE(templates.Load(folder + "missing/").isEmpty());
    EXPECT_EQ(templates.Count(), 0);
}

}  // namespace
}  // namespace tallisk
