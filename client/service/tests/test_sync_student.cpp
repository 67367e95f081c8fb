// The student synchronisation: which class ids are asked for, when the job
// stops, and what tStudent, LastSync and the message list hold afterwards.
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "service/sync_student.h"
#include "service/web_service.h"
#include "service_test_support.h"
#include "store/data_module.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tallisk {
namespace {

using testing::answerWith;
using testing::receivedCall;
using testing::TScriptedTransport;

// Builds a class entry with course K02 whose grade name is the grade id plus "年级", so "G7" becomes
// "G7年级". The roster test expects exactly these grade fields in tStudent for students of a listed
// class.
ClassCourseBean classOf(const char* id, const char* name, const char* grade = "G7") {
    ClassCourseBean c;
    c.classId = QString::fromUtf8(id);
    c.className = QString::fromUtf8(name);
    c.courseId = QStringLiteral("K02");
    c.gradeId = QString::fromUtf8(grade);
    c.gradeName = QString::fromUtf8(grade) + QStringLiteral("年级");
    return c;
}

// One case for CollectClassIds: a name that becomes the test name, the class list given, and the
// ids expected back in that order.
struct ClassRule {
    const char* name;
    QList<ClassCourseBean> classes;
    QStringList expected;
};

// The rows pin down the rules for building the id list. Ids keep list order. A repeat in any
// letter case keeps the first spelling and place. An entry with an empty name removes an earlier
// id that matches in any case. A nameless entry with nothing before it adds nothing. For example,
// C1, C2, nameless C1, c1 gives C2 then c1: the removal drops C1 and the later c1 is appended with
// its own spelling.
const ClassRule kClassRules[] = {
    {"InListOrder", {classOf("C2", "二班"), classOf("C1", "一班")}, {"C2", "C1"}},
    {"RepeatKeepsFirstPlaceAnyCase",
     {classOf("C1", "一班"), classOf("C2", "二班"), classOf("c1", "一班")},
     {"C1", "C2"}},
    {"NamelessRemoves", {classOf("C1", "一班"), classOf("C2", "二班"), classOf("c1", "")}, {"C2"}},
    {"NamelessFirstAddsNothing", {classOf("C1", ""), classOf("C2", "二班")}, {"C2"}},
    {"ReaddedGoesToTheEnd",
     {classOf("C1", "一班"), classOf("C2", "二班"), classOf("C1", ""), classOf("c1", "一班")},
     {"C2", "c1"}},
    {"None", {}, {}},
};

class ClassRuleTest : public ::testing::TestWithParam<ClassRule> {};

TEST_P(ClassRuleTest, CollectsClassIds) {
    EXPECT_EQ(CollectClassIds(GetParam().classes), GetParam().expected);
}

// The generator names each instance after its row, so row names must stay letters, digits and
// underscores as gtest requires.
INSTANTIATE_TEST_SUITE_P(Sync, ClassRuleTest, ::testing::ValuesIn(kClassRules),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Builds a student whose class name is the class id plus "班" and whose user id is "S" plus the
// number, so ("C1", "101") gives "C1班" and "S101", as the roster rows expect.
StudentInfoBean studentOf(const char* classId, const char* number, const char* name) {
    StudentInfoBean s;
    s.classId = QString::fromUtf8(classId);
    s.className = s.classId + QStringLiteral("班");
    s.studentNumber = QString::fromUtf8(number);
    s.userId = QStringLiteral("S") + s.studentNumber;
    s.userName = QString::fromUtf8(name);
    return s;
}

// Each test starts signed in, with LastSync at a known earlier time and tStudent holding one old
// row. Whether that row survives tells if the roster was rewritten.
class SyncStudentTest : public testing::InstallFolderTest {
  protected:
    void SetUp() override {
        InstallFolderTest::SetUp();
        LoginInfo.WebWSDL = QStringLiteral("http://127.0.0.1:9/webservice/ZelkService?wsdl");
        LoginInfo.setSignIn({QStringLiteral("demo"), QStringLiteral("pw"), QStringLiteral("U1"),
                             QStringLiteral("demo"), QStringLiteral("TOKEN")});
        // This is the value later expected as the timeStamp sent to the platform, and the one that
        // must remain when a sync fails.
        writeConfig("[SYSTEM]\nLastSync=2026-12-13 07:00:00\n");
        // The DB folder is made under the install home before the connection is opened from
        // LoginInfo.AdoConnStr.
        ASSERT_TRUE(QDir().mkpath(home() + QStringLiteral("DB")));
        db_ = std::make_unique<TDbConnection>(LoginInfo.AdoConnStr);
        ASSERT_TRUE(db_->isOpen());
        QSqlQuery q(db_->database());
        ASSERT_TRUE(q.exec(QStringLiteral(
            "Create table tStudent (gradeId Text(20),  gradeName Text(20),  classID Text(20),  "
            "className Text(20),  StudentID Text(20),  StudentName Text(20),  StudentNumber "
            "Text(20),  ExaminationRoom Text(20),  ExaminationSeat Text(20) )")));
        // The old row is the only one with an ExaminationRoom value (R1), so a replaced roster
        // shows <null> there instead.
        ASSERT_TRUE(q.exec(QStringLiteral(
            "insert into tStudent values ('G0', 'old', 'C0', 'old', 'S0', '旧', '0', 'R1', '1')")));
    }
    void TearDown() override {
        // The connection is closed before the base fixture's tear-down runs. The sign-in and
        // address are cleared because LoginInfo is global and would otherwise carry into the next
        // test.
        db_.reset();
        LoginInfo.setSignIn({});
        LoginInfo.WebWSDL.clear();
        InstallFolderTest::TearDown();
    }

    // Answers getClassCourse and getStudentInfo with the given records.
    void answer(const ReturnClassCourse& classes, const ReturnStudentInfo& students) {
        // Dispatches on the operation name: only getClassCourse gets the class list, and every
        // other operation is given the student answer.
        transport_->setAnswer([classes, students](const QByteArray& request) {
            return receivedCall(request).operation == QLatin1String("getClassCourse")
                       ? answerWith("getClassCourse", classes)
                       : answerWith("getStudentInfo", students);
        });
    }

    // Runs the synchronisation thread while this (main) thread serves its
    // queued call.
    void runSyncThread() {
        // finished is connected before start so the quit cannot be missed. wait() after the loop
        // keeps the thread object from being destroyed while its run is still ending.
        TSyncDBThread thread(&service_, db_->database(), &tips_);
        QEventLoop loop;
        QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
        thread.start();
        loop.exec();
        thread.wait();
    }

    // Returns each tStudent row as "|"-joined values, for example "G0|old|C0|old|S0|旧|0|R1". NULL
    // is written as "<null>" so it differs from an empty string; ExaminationSeat is left out and
    // there is no ORDER BY.
    QStringList roster() const {
        QStringList rows;
        QSqlQuery q(db_->database());
        q.exec(
            QStringLiteral("select gradeId, gradeName, classID, className, StudentID, "
                           "StudentName, StudentNumber, ExaminationRoom from tStudent"));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i) {
                values << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
            }
            rows << values.join(u'|');
        }
        return rows;
    }

    // Declared before service_ so it is built first, since members initialise in declaration order
    // and service_ takes it.
    std::shared_ptr<TScriptedTransport> transport_ = std::make_shared<TScriptedTransport>();
    TWebServiceClass service_{transport_};
    TTipsList tips_;
    std::unique_ptr<TDbConnection> db_;
};

// The answer holds C1, C3, a repeated c1 and a nameless C2 that matches nothing earlier. Only C1
// and C3 should be asked for, with the old LastSync, and the new timeStamp should be stored
// afterwards.
TEST_F(SyncStudentTest, ReplacesTheRosterAndRemembersTheTimeStamp) {
    ReturnClassCourse classes;
    classes.result = QStringLiteral("00");
    classes.classCourseArr = {classOf("C1", "一班", "G7"), classOf("C3", "三班", "G9"),
                              classOf("c1", "一班", "G8"), classOf("C2", "", "G8")};
    ReturnStudentInfo students;
    students.result = QStringLiteral("00");
    students.timeStamp = QStringLiteral("2026-12-14 08:00:00");
    students.studentInfoArr = {studentOf("C1", "101", "王小明"), studentOf("C3", "301", "李华"),
                               studentOf("C9", "901", "张伟")};
    answer(classes, students);

    runSyncThread();

    const QList<QByteArray> requests = transport_->requests();
    ASSERT_EQ(requests.size(), 2);
    // The first request is getClassCourse; the second, the student call, carries the class ids and
    // time stamp.
    const testing::ReceivedCall asked = receivedCall(requests[1]);
    QStringList classIds;
    for (const soap::Value& id : asked.message.part(QStringLiteral("classIds"))->items) {
        classIds << id.text;
    }
    EXPECT_EQ(classIds, QStringList({"C1", "C3"}));
    EXPECT_EQ(asked.part("timeStamp"), QStringLiteral("2026-12-13 07:00:00"));

    // Grades come from the matching class entry: C1 gets G7 from its first entry, not G8 from the
    // repeated c1. C9 has no class entry, so its grade columns stay NULL. Every ExaminationRoom is
    // NULL because the old row is gone.
    EXPECT_EQ(roster(), QStringList({"G7|G7年级|C1|C1班|S101|王小明|101|<null>",
                                     "G9|G9年级|C3|C3班|S301|李华|301|<null>",
                                     "<null>|<null>|C9|C9班|S901|张伟|901|<null>"}));
    // The cache is cleared so that ReadString reads LastSync anew after the sync wrote it.
    ClearSettingsCache();
    EXPECT_EQ(ReadString("SYSTEM", "LastSync", ""), QStringLiteral("2026-12-14 08:00:00"));
    ASSERT_EQ(tips_.lines().size(), 1);
    // Only the start and end of the tip line are checked; the part between them is not pinned.
    EXPECT_TRUE(tips_.lines().first().startsWith(QStringLiteral("~0~同步学生信息完成~")));
    EXPECT_TRUE(tips_.lines().first().endsWith(QStringLiteral("~同步学生信息完成!")));
    EXPECT_EQ(loggedLines("[TSyncDBThread.GetStudentInfoList][Info]同步学生信息完成").size(), 1);
}

struct StopCase {
    const char* name;
    QString classResult;
    QList<ClassCourseBean> classes;
    QString studentResult;
    int requests;   // calls that reached the platform
    bool replaced;  // whether tStudent was rewritten
};

// Rows for result codes other than "00". A refused class list with two classes stops after one
// call, but a refused list with one class goes on and replaces the roster. A refused empty list
// makes no second call. A refused student list, after two calls, leaves the old row and LastSync
// alone.
const StopCase kStopCases[] = {
    {"RefusedClassListOfTwoStops",
     "03",
     {classOf("C1", "一班"), classOf("C2", "二班")},
     "00",
     1,
     false},
    {"RefusedClassListOfOneGoesOn", "03", {classOf("C1", "一班")}, "00", 2, true},
    {"RefusedEmptyClassListEndsAtTheCheck", "03", {}, "00", 1, false},
    {"RefusedStudentListKeepsRoster", "00", {classOf("C1", "一班")}, "02", 2, false},
};

class SyncStopTest : public SyncStudentTest, public ::testing::WithParamInterface<StopCase> {};

// The job runs directly on this thread with FTimeStamp preset. LastSync then equals "NEW" only
// when the roster was replaced, and the table holds one row either way.
TEST_P(SyncStopTest, StopsWhereItShould) {
    const StopCase& c = GetParam();
    ReturnClassCourse classes;
    classes.result = c.classResult;
    classes.classCourseArr = c.classes;
    ReturnStudentInfo students;
    students.result = c.studentResult;
    students.timeStamp = QStringLiteral("NEW");
    if (c.studentResult == QLatin1String("00")) {
        students.studentInfoArr = {studentOf("C1", "101", "王小明")};
    }
    answer(classes, students);

    TSyncStudent job(&service_, db_->database(), &tips_);
    job.FTimeStamp = QStringLiteral("OLD");
    job.SyncStudentFormWeb();

    EXPECT_EQ(transport_->requests().size(), c.requests);
    EXPECT_EQ(roster().size(), 1);
    EXPECT_EQ(roster().first().contains(QStringLiteral("王小明")), c.replaced);
    ClearSettingsCache();
    EXPECT_EQ(ReadString("SYSTEM", "LastSync", "") == QLatin1String("NEW"), c.replaced);
    EXPECT_EQ(tips_.lines().size(), c.replaced ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Sync, SyncStopTest, ::testing::ValuesIn(kStopCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(SyncStudentTest, FailedWriteKeepsThePreviousRoster) {
    ReturnClassCourse classes;
    classes.result = QStringLiteral("00");
    classes.classCourseArr = {classOf("C1", "一班")};
    ReturnStudentInfo students;
    students.result = QStringLiteral("00");
    students.timeStamp = QStringLiteral("NEW");
    students.studentInfoArr = {studentOf("C1", "101", "王小明")};
    answer(classes, students);
    // A roster table that cannot take the rows: the insert fails after the delete.
    QSqlQuery q(db_->database());
    // The trigger aborts every insert, so the delete runs and the first insert fails. Finding the
    // old row afterwards shows that the delete is undone together with the failed write, and that
    // LastSync and the tips stay untouched.
    ASSERT_TRUE(
        q.exec(QStringLiteral("create trigger refuse before insert on tStudent "
                              "begin select raise(abort, 'disk full'); end")));

    TSyncStudent job(&service_, db_->database(), &tips_);
    job.SyncStudentFormWeb();

    EXPECT_EQ(roster(), QStringList({"G0|old|C0|old|S0|旧|0|R1"}));
    EXPECT_EQ(loggedLines("[TSyncDBThread.GetStudentInfoList][Error]").size(), 1);
    ClearSettingsCache();
    EXPECT_EQ(ReadString("SYSTEM", "LastSync", ""), QStringLiteral("2026-12-13 07:00:00"));
    EXPECT_TRUE(tips_.lines().isEmpty());
}

TEST_F(SyncStudentTest, MissingWrapperObjectIsLogged) {
    // With no service object, the job logs one error and leaves the roster as it was.
    TSyncStudent job(nullptr, db_->database(), &tips_);
    job.SyncStudentFormWeb();
    EXPECT_EQ(
        loggedLines("[TSyncDBThread.GetStudentInfoList][Error]ZELK_WebService对象为空").size(), 1);
    EXPECT_EQ(roster().size(), 1);
}

}  // namespace
}  // namespace tallisk
