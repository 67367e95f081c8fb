// The service client against platform-sim over real HTTP on 127.0.0.1: the
// silent re-sign-in after the platform expired every token, every operation
// the client uses, and tallisk-cli's "call" and "sync students".
#include "foundation/globals.h"
#include "foundation/http_exchange.h"
#include "foundation/log.h"
#include "platform_sim_suite.h"
#include "service/web_service.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

namespace tallisk {
namespace {

// After the base SetUp, sim_ must exist. The global LoginInfo is then pointed at its endpoint, any
// earlier sign-in is cleared, and demo signs in, so each test starts with a valid token.
class PlatformSimTest : public testing::PlatformSimSuite<testing::InstallFolderTest> {
  protected:
    void SetUp() override {
        PlatformSimSuite::SetUp();
        ASSERT_NE(sim_, nullptr);
        LoginInfo.WebWSDL = sim_->endpoint();
        LoginInfo.ClientType = 0;
        LoginInfo.SysVerCaption = QStringLiteral("Mirvo【V0.1.0】");
        // LoginInfo is global, so a token left by an earlier test is dropped before signing in.
        LoginInfo.setSignIn({});
        ASSERT_TRUE(service_.userLogin(QStringLiteral("demo"), QStringLiteral("demo123"),
                                       QStringLiteral("0")));
    }
    void TearDown() override {
        // Resets the global endpoint and token so nothing leaks into later tests.
        LoginInfo.setSignIn({});
        LoginInfo.WebWSDL.clear();
        InstallFolderTest::TearDown();
    }

    TWebServiceClass service_;
};

// Once the sim invalidates every token, the next call must still succeed with six classes. The
// call must also have obtained a new token, record that token as the re-sign-in answer, and log no
// error.
TEST_F(PlatformSimTest, ExpiredTokenIsRenewedSilently) {
    const QString firstToken = LoginInfo.tokenId();
    ASSERT_FALSE(firstToken.isEmpty());
    // An administrative request to the sim that invalidates every issued token. Status 200
    // confirms it took effect.
    ASSERT_EQ(sim_->admin(QStringLiteral("/_sim/soap/expire-tokens")).status, 200);

    const auto classes = service_.getClassCourse();
    ASSERT_TRUE(classes);
    EXPECT_EQ(classes->result, QStringLiteral("00"));
    EXPECT_EQ(classes->classCourseArr.size(), 6);
    EXPECT_NE(LoginInfo.tokenId(), firstToken);
    ASSERT_TRUE(service_.ReLogin_ReturnUserLogin());
    EXPECT_EQ(service_.ReLogin_ReturnUserLogin()->tokenId, LoginInfo.tokenId());
    EXPECT_TRUE(loggedLines(QStringLiteral("[Error]")).isEmpty());
}

// A refused sign-in still comes back as an answer with result "01". It is logged once under
// userLogin with the code, and the password text must never reach the log.
TEST_F(PlatformSimTest, WrongPasswordIsRefusedWithoutLoggingIt) {
    const auto answer = service_.userLogin(QStringLiteral("demo"), QStringLiteral("not-demo123"),
                                           QStringLiteral("0"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result, QStringLiteral("01"));
    EXPECT_EQ(loggedLines(QStringLiteral("[TWebServiceClass.userLogin][Error]01:")).size(), 1);
    EXPECT_TRUE(loggedLines(QStringLiteral("not-demo123")).isEmpty());
}

// One parameterised case. Its name becomes the test name, and `call` yields a string compared with
// `expected`.
struct SimCall {
    const char* name;
    std::function<QString(TWebServiceClass&)> call;  // "result|what matters"
    QString expected;
};

// Gives "no answer" for an empty optional, and otherwise the result, '|' and the detail. For
// example, result "00" and detail "3.2.10" give "00|3.2.10". The detail runs only when an answer
// arrived.
template <class R>
QString resultOf(const std::optional<R>& answer, const std::function<QString(const R&)>& detail) {
    return answer ? answer->result + u'|' + detail(*answer) : QStringLiteral("no answer");
}

// Expected values are the sim's data. Unknown keys ("NOPE", "99999999") check that refusals arrive
// as answers with result "01" and a resultStr, not as a missing answer.
const SimCall kSimCalls[] = {
    {"getStudentInfo",
     [](TWebServiceClass& s) {
         // Two class ids with an empty timestamp are expected to return all 20 students, the first
         // being the named one.
         return resultOf<ReturnStudentInfo>(s.getStudentInfo({"C0701", "C0702"}, ""),
                                            [](const auto& r) {
                                                return QString::number(r.studentInfoArr.size()) +
                                                       u' ' + r.studentInfoArr.first().userName +
                                                       u' ' + r.studentInfoArr.first().className;
                                            });
     },
     "00|20 王小明 七年级(1)班"},
    {"getLabelModel",
     [](TWebServiceClass& s) {
         return resultOf<ReturnLabelModel>(s.getLabelModel("P2001K02"), [](const auto& r) {
             return r.labelId + u' ' + r.uploadFilesPath;
         });
     },
     "00|P2001K02 2024/E2001/P2001K02/"},
    {"getLabelModelUnknown",
     [](TWebServiceClass& s) {
         return resultOf<ReturnLabelModel>(s.getLabelModel("NOPE"),
                                           [](const auto& r) { return r.resultStr; });
     },
     "01|试卷不存在"},
    {"getExceptionPaper",
     [](TWebServiceClass& s) {
         return resultOf<ReturnExceptionPaper>(
             s.getExceptionPaper("E2001", "2"), [](const auto& r) {
                 return r.exceptionPaperArr.first().studentNumber + u' ' +
                        r.exceptionPaperArr.first().userName;
             });
     },
     "00|20240105 陈静"},
    {"checkVersion",
     [](TWebServiceClass& s) {
         return resultOf<ReturnVersion>(s.checkVersion(), [](const auto& r) { return r.version; });
     },
     "00|3.2.10"},
    {"getItemExamList",
     [](TWebServiceClass& s) {
         return resultOf<ReturnItemExam>(s.getItemExamList("2"), [](const auto& r) {
             return QString::number(r.itemExamBeanArr.size());
         });
     },
     "00|2"},
    {"getItemExamCoursInfo",
     [](TWebServiceClass& s) {
         return resultOf<ReturnItemExamCoursInfo>(
             s.getItemExamCoursInfo("E2601", "2"), [](const auto& r) {
                 return QString::number(r.itemExamCoursInfoBean.size()) + u' ' +
                        r.itemExamCoursInfoBean.first().labelId;
             });
     },
     "00|3 2026121401_0201_01_A"},
    {"getExamCoursInfo",
     [](TWebServiceClass& s) {
         return resultOf<ReturnItemExamCoursInfo>(
             s.getExamCoursInfo("2", "E2601", "2026121402_0301_01_B"),
             [](const auto& r) { return r.itemExamCoursInfoBean.first().examCrousId; });
     },
     "00|ECE2601K03"},
    {"getSingleStudentInfo",
     [](TWebServiceClass& s) {
         return resultOf<ReturnStudentInfo>(
             s.getSingleStudentInfo("", "20240203"),
             [](const auto& r) { return r.studentInfoArr.first().userName; });
     },
     "00|马超"},
    {"getStudentInfoUnified",
     [](TWebServiceClass& s) {
         return resultOf<ReturnStudentInfo>(
             s.getStudentInfoUnified("李华", "", "ECE2601K02"),
             [](const auto& r) { return r.studentInfoArr.first().studentNumber; });
     },
     "00|20240102"},
    {"getStudentByNumber",
     [](TWebServiceClass& s) {
         // These operations answer with a single bean, and that bean's own result field is read.
         return resultOf<StudentInfoBean>(s.getStudentByNumber("20240101", "P2001K02"),
                                          [](const auto& r) { return r.userName; });
     },
     "00|王小明"},
    {"getStudentByNumberUnifiedUnknown",
     [](TWebServiceClass& s) {
         return resultOf<StudentInfoBean>(
             s.getStudentByNumberUnified("99999999", "2", "ECE2601K02"),
             [](const auto& r) { return r.resultStr; });
     },
     "01|未找到该考号的学生"},
    {"findMissExamInfo",
     [](TWebServiceClass& s) {
         return resultOf<ReturnStudentInfo>(
             s.findMissExamInfo("2", "E2601", "K05"),
             [](const auto& r) { return QString::number(r.studentInfoArr.size()); });
     },
     "00|20"},
    {"getPaperPosition",
     [](TWebServiceClass& s) {
         return resultOf<ReturnPaperPosition>(s.getPaperPosition("P2001K02"), [](const auto& r) {
             return r.paperPositionBeans.first().x2;
         });
     },
     "00|1540"},
    {"getItemExamStudentList",
     [](TWebServiceClass& s) {
         return resultOf<ReturnItemExamStudent>(
             s.getItemExamStudentList("E2601"), [](const auto& r) {
                 return QString::number(r.itemExamStudentArr.last().id) + u' ' +
                        r.itemExamStudentArr.last().userName;
             });
     },
     "00|20 罗涛"},
};

class PlatformSimCallTest : public PlatformSimTest,
                            public ::testing::WithParamInterface<SimCall> {};

TEST_P(PlatformSimCallTest, Answers) {
    // Compared as std::string so gtest prints mismatched texts readably.
    EXPECT_EQ(GetParam().call(service_).toStdString(), GetParam().expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Operations, PlatformSimCallTest, ::testing::ValuesIn(kSimCalls),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// After one upload, the first total bean's already_scan must rise by one and the per-class query
// must list two beans. The sim's record of received scores must end with this score.
TEST_F(PlatformSimTest, UploadedScoreIsKeptAndCountsAsScanned) {
    const auto before = service_.findScanInfoTotal("2", "E2601", "K02");
    ASSERT_TRUE(before);
    ASSERT_EQ(before->scanInfoBeans.size(), 1);

    PaperScoreInfo score;
    score.examCrousId = QStringLiteral("ECE2601K02");
    score.examId = QStringLiteral("E2601");
    score.examType = QStringLiteral("2");
    score.qrcodeStr = QStringLiteral("2026121401_0201_01_A");
    score.studentNumber = QStringLiteral("20240207");
    // The &, < and > check that the text is escaped in the envelope and arrives unchanged.
    score.objectiveStr = QStringLiteral("1.A,2.B&C,3.<D>");
    score.uploadFilesPathA = QStringLiteral("2026/E2601/K02/A.jpg");
    score.uploadFilesPathB = QStringLiteral("2026/E2601/K02/B.jpg");
    const auto uploaded = service_.uploadScore(&score);
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->result, QStringLiteral("00"));

    const auto after = service_.findScanInfoTotal("2", "E2601", "K02");
    ASSERT_TRUE(after);
    // already_scan is a text, so it is compared as a number. A non-numeric text would count as 0.
    EXPECT_EQ(after->scanInfoBeans.first().already_scan.toInt(),
              before->scanInfoBeans.first().already_scan.toInt() + 1);
    const auto perClass = service_.findScanInfo("2", "E2601", "K02");
    ASSERT_TRUE(perClass);
    EXPECT_EQ(perClass->scanInfoBeans.size(), 2);

    QFile received(sim_->dataFolder() + QStringLiteral("/received/scores.jsonl"));
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    // trimmed drops the final newline, so the last split element is the last record rather than an
    // empty line.
    const QList<QByteArray> lines = received.readAll().trimmed().split('\n');
    const QJsonObject last =
        QJsonDocument::fromJson(lines.last()).object()["paperScoreInfo"].toObject();
    EXPECT_EQ(last["studentNumber"].toString(), QStringLiteral("20240207"));
    EXPECT_EQ(last["objectiveStr"].toString(), score.objectiveStr);
    // info is never set on the score, and the sim is expected to record it as JSON null.
    EXPECT_TRUE(last["info"].isNull());
}

TEST_F(PlatformSimTest, ServesTheServiceDescriptionAndTheTime) {
    THttpRequest request;
    request.url = QUrl(sim_->endpoint());
    request.transferTimeoutMs = 10000;
    // A request to the endpoint with no envelope must return the service description. The
    // description must name the service and an address built from the sim's URL.
    const QByteArray wsdl = HttpExchange(request).body;
    EXPECT_TRUE(wsdl.contains("<wsdl:service name=\"ZelkServiceService\">"));
    EXPECT_TRUE(wsdl.contains((sim_->url() + QStringLiteral("/webservice/ZelkService")).toUtf8()));

    const QString time = service_.getCurrentTime();
    // The platform time must match exactly "yyyy-MM-dd HH:mm:ss".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(time)
                    .hasMatch());
    EXPECT_TRUE(loggedLines(QStringLiteral("[Error]")).isEmpty());
}

// tallisk-cli as an operator runs it: its own installation folder pointed at
// the platform, the password in TALLISK_PASSWORD.
class CliAgainstSimTest : public PlatformSimTest {
  protected:
    using Run = testing::CliOutcome;

    // Each run gets a fresh temporary home whose config.ini points [WEB] URL at the sim. The
    // password goes through the environment, not the arguments, so the test can check it never
    // shows on stderr.
    Run cli(const QStringList& args) {
        QTemporaryDir cliHome;
        QFile config(cliHome.filePath(QStringLiteral("config.ini")));
        if (!config.open(QIODevice::WriteOnly)) {
            // A config that cannot be written gives a default outcome, which the status check then
            // rejects.
            return {};
        }
        config.write("[WEB]\nURL=" + sim_->endpoint().toUtf8() + "\n");
        config.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALLISK_PASSWORD"), QStringLiteral("demo123"));
        return testing::runCli(QStringLiteral(TALLISK_CLI_PATH), cliHome.path(), args, env);
    }
};

struct CliCase {
    const char* name;
    QStringList args;
    int status;
    // An empty fragment matches any output, so those cases check only the exit status.
    QString printed;  // a fragment of standard output
};

// The expected statuses are 0 for success, 1 for a refused answer or a failed sign-in, and 2 for
// an unknown operation or argument. An explicit --password x is expected to fail sign-in even
// though the environment holds the right password.
const CliCase kCliCases[] = {
    {"classCourse", {"call", "getClassCourse", "--user", "demo"}, 0, "\"courseName\": \"英语\""},
    {"checkVersionWithoutSignIn", {"call", "checkVersion"}, 0, "\"version\": \"3.2.10\""},
    {"examCourses",
     {"call", "getItemExamCoursInfo", "examInfoId=E2601", "examType=2", "--user", "demo"},
     0,
     "\"examCrousId\": \"ECE2601K05\""},
    {"uploadScore",
     {"call", "uploadScore", "qrcodeStr=P2001K02", "studentNumber=20240110", "examType=2", "--user",
      "demo"},
     0,
     "\"result\": \"00\""},
    {"refused",
     {"call", "getLabelModel", "qrcodeStr=NOPE", "--user", "demo"},
     1,
     "\"resultStr\": \"试卷不存在\""},
    {"wrongPassword", {"call", "getClassCourse", "--user", "demo", "--password", "x"}, 1, ""},
    {"unknownOperation", {"call", "dropAll", "--user", "demo"}, 2, ""},
    {"unknownArgument", {"call", "getLabelModel", "paper=1", "--user", "demo"}, 2, ""},
    {"syncStudents", {"sync", "students", "--user", "demo"}, 0, "20 students in tStudent"},
};

class CliCallTest : public CliAgainstSimTest, public ::testing::WithParamInterface<CliCase> {};

TEST_P(CliCallTest, Runs) {
    const Run run = cli(GetParam().args);
    EXPECT_EQ(run.status, GetParam().status) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(GetParam().printed)) << run.out.toStdString();
    // Whatever the outcome, the environment's password must never be printed to stderr.
    EXPECT_FALSE(run.err.contains(QStringLiteral("demo123")));
}

INSTANTIATE_TEST_SUITE_P(Cli, CliCallTest, ::testing::ValuesIn(kCliCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
}  // namespace tallisk
