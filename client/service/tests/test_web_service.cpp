// The wrappers of TWebServiceClass over a scripted transport: their argument
// checks, the silent re-sign-in on "99", refusals and transport failures.
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "service/record_values.h"
#include "service/web_service.h"
#include "service_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>

namespace tallisk {
namespace {

using testing::answerWith;
using testing::fixtureAnswer;
using testing::receivedCall;
using testing::ReceivedCall;
using testing::TScriptedTransport;

// kToken is the signed-in token from SetUp; the 04-userLogin fixture carries the same value, as
// SignInStoresTheSignedInUser expects. Every log line is searched for kPassword.
const QString kToken = QStringLiteral("13AF16A2186636E9A6FE14255668AB01");
const QString kPassword = QStringLiteral("s3cret-pw");

// Builds a userLogin answer whose text follows the code: "00" gives the success text and any other
// code the wrong-password text, so "01" is logged as "01:密码错误".
ReturnUserLogin signInAnswer(const QString& result, const QString& token) {
    ReturnUserLogin answer;
    answer.result = result;
    answer.resultStr =
        result == QLatin1String("00") ? QStringLiteral("登录成功") : QStringLiteral("密码错误");
    answer.tokenId = token;
    answer.userId = QStringLiteral("U0001");
    answer.userName = QStringLiteral("演示用户");
    return answer;
}

// The client type and version caption set here are the values a silent re-sign-in is expected to
// send as type "0" and version.
class WebServiceTest : public testing::InstallFolderTest {
  protected:
    void SetUp() override {
        InstallFolderTest::SetUp();
        LoginInfo.WebWSDL = QStringLiteral("http://127.0.0.1:9/webservice/ZelkService?wsdl");
        LoginInfo.ClientType = 0;
        LoginInfo.SysVerCaption = QStringLiteral("Mirvo【V3.2.01】");
        LoginInfo.setSignIn({QStringLiteral("demo"), kPassword, QStringLiteral("U0001"),
                             QStringLiteral("演示用户"), kToken});
    }
    // LoginInfo is global, so the sign-in and address are cleared for the tests that follow.
    void TearDown() override {
        LoginInfo.setSignIn({});
        LoginInfo.WebWSDL.clear();
        InstallFolderTest::TearDown();
    }

    // Checks every line loggedLines returns for an empty filter, so the password must not appear
    // in any logged request or message.
    void expectNoPasswordLogged() const {
        for (const QString& line : loggedLines(QString())) {
            EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
        }
    }

    // Declared before service_ so the transport exists when the service is constructed with it.
    std::shared_ptr<TScriptedTransport> transport_ = std::make_shared<TScriptedTransport>();
    TWebServiceClass service_{transport_};
};

struct ArgumentCheck {
    const char* name;
    // Each row runs one call that returns true when an answer came back.
    std::function<bool(TWebServiceClass&)> call;  // true when an answer came back
    QString logged;
};

// Each row passes one empty or blank argument, and logged is the exact line expected. Several
// messages echo the given values, for example "classId=或qrcodeStr=P1". userLogin counts
// whitespace-only names and passwords as empty. getStudentInfoUnified needs either a user name or
// a student number, plus examInfoId. getExceptionPaper requires examId only for an exam type other
// than "1".
const ArgumentCheck kArgumentChecks[] = {
    {"getStudentInfoNoClass", [](auto& s) { return s.getStudentInfo({}, "1").has_value(); },
     "[TWebServiceClass.getStudentInfo][Error]参数classIds数组个数为0"},
    {"getLabelModel", [](auto& s) { return s.getLabelModel("").has_value(); },
     "[TWebServiceClass.getLabelModel][Error]参数qrcodeStr为空"},
    {"uploadScoreNull", [](auto& s) { return s.uploadScore(nullptr).has_value(); },
     "[TWebServiceClass.uploadScore][Error]参数paperScoreInfo为空"},
    {"uploadModelNull", [](auto& s) { return s.uploadModel(nullptr).has_value(); },
     "[TWebServiceClass.uploadModel][Error]参数paperModelInfo为空"},
    {"exceptionPaperNoType", [](auto& s) { return s.getExceptionPaper("E1", "").has_value(); },
     "[TWebServiceClass.getExceptionPaper][Error]参数examType为空"},
    {"exceptionPaperNoExam", [](auto& s) { return s.getExceptionPaper("", "2").has_value(); },
     "[TWebServiceClass.getExceptionPaper][Error]非单元测试参数examId为空"},
    {"byScore", [](auto& s) { return s.getStudentListByScore("", "P1").has_value(); },
     "[TWebServiceClass.getStudentListByScore][Error]参数classId=或qrcodeStr=P1有空值"},
    {"lackByScore", [](auto& s) { return s.getStudentListLackByScore("C1", "").has_value(); },
     "[TWebServiceClass.getStudentListLackByScore][Error]参数classId=C1或qrcodeStr=有空值"},
    {"itemExamList", [](auto& s) { return s.getItemExamList("").has_value(); },
     "[TWebServiceClass.getItemExamList][Error]参数examType为空"},
    {"itemExamStudentList", [](auto& s) { return s.getItemExamStudentList("").has_value(); },
     "[TWebServiceClass.getItemExamStudentList][Error]参数examInfoId为空"},
    {"itemExamCoursInfo", [](auto& s) { return s.getItemExamCoursInfo("E1", "").has_value(); },
     "[TWebServiceClass.getItemExamCoursInfo][Error]参数examInfoId=E1或examType=有空值"},
    {"studentByNumber", [](auto& s) { return s.getStudentByNumber("", "P1").has_value(); },
     "[TWebServiceClass.getStudentByNumber][Error]参数studentNumber=或qrcodeStr=P1有空值"},
    {"studentByNumberUnified",
     [](auto& s) { return s.getStudentByNumberUnified("2024", "", "EC1").has_value(); },
     "[TWebServiceClass.getStudentByNumberUnified][Error]"
     "参数studentNumber=2024或examType=或examInfoId=EC1有空值"},
    {"examCoursInfo", [](auto& s) { return s.getExamCoursInfo("2", "", "P1").has_value(); },
     "[TWebServiceClass.getExamCoursInfo][Error]参数examType=2或examId=或qrcodeStr=P1有空值"},
    {"paperPosition", [](auto& s) { return s.getPaperPosition("").has_value(); },
     "[TWebServiceClass.getPaperPosition][Error]参数qrcodeStr为空"},
    {"scanInfoNoType", [](auto& s) { return s.findScanInfo("", "E1", "K1").has_value(); },
     "[TWebServiceClass.findScanInfo][Error]参数exam_type为空"},
    {"scanTotalNoExam", [](auto& s) { return s.findScanInfoTotal("2", "", "K1").has_value(); },
     "[TWebServiceClass.findScanInfoTotal][Error]参数examId为空"},
    {"missNoCourse", [](auto& s) { return s.findMissExamInfo("2", "E1", "").has_value(); },
     "[TWebServiceClass.findMissExamInfo][Error]参数courseId为空"},
    {"unifiedNobody", [](auto& s) { return s.getStudentInfoUnified("", "", "EC1").has_value(); },
     "[TWebServiceClass.getStudentInfoUnified][Error]"
     "参数userName=/studentNumber=同时为空值或examInfoId=EC1有空值"},
    {"unifiedNoExam", [](auto& s) { return s.getStudentInfoUnified("王", "", "").has_value(); },
     "[TWebServiceClass.getStudentInfoUnified][Error]"
     "参数userName=王/studentNumber=同时为空值或examInfoId=有空值"},
    {"loginNoName", [](auto& s) { return s.userLogin("  ", "pw", "0").has_value(); },
     "[TWebServiceClass.userLogin][Error]帐号为空"},
    {"loginNoPassword", [](auto& s) { return s.userLogin("demo", " ", "0").has_value(); },
     "[TWebServiceClass.userLogin][Error]密码为空"},
};

class ArgumentCheckTest : public WebServiceTest,
                          public ::testing::WithParamInterface<ArgumentCheck> {};

TEST_P(ArgumentCheckTest, RefusesWithoutSendingAnything) {
    // A valid answer is scripted so that a refusal can only come from the argument check. An empty
    // request list shows that nothing was sent.
    transport_->setAnswer(
        [](const QByteArray&) { return fixtureAnswer("26-getPaperScoreData.response.xml"); });
    EXPECT_FALSE(GetParam().call(service_));
    EXPECT_TRUE(transport_->requests().isEmpty());
    // On failure, all pending log lines are printed to show what was logged instead.
    EXPECT_EQ(loggedLines(GetParam().logged).size(), 1)
        << PendingLogLines().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Wrappers, ArgumentCheckTest, ::testing::ValuesIn(kArgumentChecks),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A missing token stops getClassCourse before sending, while checkVersion goes out without one.
// Once the address is cleared, both checkVersion and userLogin refuse with the same message, and
// the request count stays at 1.
TEST_F(WebServiceTest, SignInStateAndAddressAreCheckedFirst) {
    transport_->setAnswer(
        [](const QByteArray&) { return fixtureAnswer("24-checkVersion.response.xml"); });
    LoginInfo.setSignIn({});
    EXPECT_FALSE(service_.getClassCourse());
    EXPECT_EQ(loggedLines("[TWebServiceClass.getClassCourse][Error]令牌为空").size(), 1);
    // checkVersion is asked before anyone signs in.
    const auto version = service_.checkVersion();
    ASSERT_TRUE(version);
    EXPECT_EQ(version->version, QStringLiteral("3.2.10"));
    EXPECT_EQ(transport_->requests().size(), 1);

    LoginInfo.WebWSDL.clear();
    EXPECT_FALSE(service_.checkVersion());
    EXPECT_FALSE(service_.userLogin("demo", "pw", "0"));
    EXPECT_EQ(loggedLines("][Error]WebService地址为空").size(), 2);
    EXPECT_EQ(transport_->requests().size(), 1);
}

// The wrapper namespace comes from WEB/ServiceNamespace in the config. The endpoint is WebWSDL as
// given, including its "?wsdl" suffix.
TEST_F(WebServiceTest, PostsToTheConfiguredAddressInTheConfiguredNamespace) {
    writeConfig("[WEB]\nServiceNamespace=http://service.other.example\n");
    transport_->setAnswer(
        [](const QByteArray&) { return fixtureAnswer("06-getClassCourse.response.xml"); });
    ASSERT_TRUE(service_.getClassCourse());
    EXPECT_EQ(transport_->lastEndpoint(), LoginInfo.WebWSDL);
    const soap::Message sent = soap::decodeEnvelope(transport_->requests().first());
    EXPECT_EQ(sent.wrapper.ns, QStringLiteral("http://service.other.example"));
    EXPECT_EQ(sent.wrapper.name, QStringLiteral("getClassCourse"));
}

TEST_F(WebServiceTest, ExpiredTokenSignsInAgainAndRepeatsTheCall) {
    const QString renewed = QStringLiteral("NEWTOKEN0000000000000000000000001");
    // The script answers userLogin with the renewed token, and answers other calls with success
    // only when they carry that token; otherwise they get the "99" token-expired answer.
    transport_->setAnswer([&](const QByteArray& request) {
        const ReceivedCall call = receivedCall(request);
        if (call.operation == QLatin1String("userLogin")) {
            return answerWith("userLogin", signInAnswer("00", renewed));
        }
        return call.part("tokenId") == renewed
                   ? fixtureAnswer("06-getClassCourse.response.xml")
                   : fixtureAnswer("28-getClassCourse-token-expired.response.xml");
    });

    // The sequence is: the call with the old token gets "99", the service signs in with the stored
    // login name, password, client type and version caption, and the call is repeated with the new
    // token. That makes three requests, and no error is logged.
    const auto answer = service_.getClassCourse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result, QStringLiteral("00"));
    EXPECT_EQ(answer->classCourseArr.size(), 6);
    EXPECT_EQ(LoginInfo.tokenId(), renewed);
    ASSERT_TRUE(service_.ReLogin_ReturnUserLogin());
    EXPECT_EQ(service_.ReLogin_ReturnUserLogin()->tokenId, renewed);

    const QList<QByteArray> requests = transport_->requests();
    ASSERT_EQ(requests.size(), 3);
    const ReceivedCall signIn = receivedCall(requests[1]);
    EXPECT_EQ(signIn.operation, QStringLiteral("userLogin"));
    EXPECT_EQ(signIn.part("loginName"), QStringLiteral("demo"));
    EXPECT_EQ(signIn.part("loginPassword"), kPassword);
    EXPECT_EQ(signIn.part("type"), QStringLiteral("0"));
    EXPECT_EQ(signIn.part("version"), QStringLiteral("Mirvo【V3.2.01】"));
    EXPECT_EQ(receivedCall(requests[2]).part("tokenId"), renewed);
    EXPECT_TRUE(loggedLines("[Error]").isEmpty());
    expectNoPasswordLogged();
}

// When the re-sign-in is refused, the call is not repeated: two requests are made, the old token
// stays, the "99" answer reaches the caller, and both refusals are logged.
TEST_F(WebServiceTest, FailedReSignInReturnsTheExpiredAnswer) {
    transport_->setAnswer([&](const QByteArray& request) {
        if (receivedCall(request).operation == QLatin1String("userLogin")) {
            return answerWith("userLogin", signInAnswer("01", QString()));
        }
        return fixtureAnswer("28-getClassCourse-token-expired.response.xml");
    });

    const auto answer = service_.getClassCourse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result, QStringLiteral("99"));
    EXPECT_EQ(transport_->requests().size(), 2);
    EXPECT_EQ(LoginInfo.tokenId(), kToken);
    EXPECT_EQ(loggedLines("[TWebServiceClass.userLogin][Error]01:密码错误").size(), 1);
    EXPECT_EQ(
        loggedLines("[TWebServiceClass.getClassCourse][Error]99:令牌已失效,请重新登录").size(), 1);
    expectNoPasswordLogged();
}

// A refusal still returns the answer with its code, and the log line is "code:resultStr".
TEST_F(WebServiceTest, RefusalIsLoggedAndHandedBack) {
    ReturnLabelModel refused;
    refused.result = QStringLiteral("02");
    refused.resultStr = QStringLiteral("试卷不存在");
    transport_->setAnswer([&](const QByteArray&) { return answerWith("getLabelModel", refused); });

    const auto answer = service_.getLabelModel(QStringLiteral("P404"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result, QStringLiteral("02"));
    EXPECT_EQ(loggedLines("[TWebServiceClass.getLabelModel][Error]02:试卷不存在").size(), 1);
}

TEST_F(WebServiceTest, TransportFailureAndFaultLeaveNoAnswer) {
    EXPECT_FALSE(service_.getItemExamList(QStringLiteral("2")));  // no answer script: refused
    EXPECT_EQ(loggedLines("[TWebServiceClass.getItemExamList][Error]Connection refused").size(), 1);

    transport_->setAnswer([](const QByteArray&) {
        return THttpAnswer{500, testing::soapFixture("29-uploadScore-fault.response.xml")};
    });
    PaperScoreInfo score;
    // An HTTP 500 carrying a SOAP fault gives no answer, and the fault text is what gets logged.
    EXPECT_FALSE(service_.uploadScore(&score));
    EXPECT_EQ(
        loggedLines("[TWebServiceClass.uploadScore][Error]java.lang.NullPointerException").size(),
        1);
}

// For exam type "1" the exam id is sent empty even though "E1001" was passed; for type "2" it is
// sent as given.
TEST_F(WebServiceTest, UnitTestExceptionPapersAreAskedWithoutExamId) {
    transport_->setAnswer(
        [](const QByteArray&) { return fixtureAnswer("08-getExceptionPaper.response.xml"); });
    ASSERT_TRUE(service_.getExceptionPaper(QStringLiteral("E1001"), QStringLiteral("1")));
    ASSERT_TRUE(service_.getExceptionPaper(QStringLiteral("E2001"), QStringLiteral("2")));
    const QList<QByteArray> requests = transport_->requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(receivedCall(requests[0]).part("examId"), QString(""));
    EXPECT_EQ(receivedCall(requests[0]).part("examType"), QStringLiteral("1"));
    EXPECT_EQ(receivedCall(requests[1]).part("examId"), QStringLiteral("E2001"));
}

// With type "18" an empty password passes the check that refuses a blank password for type "0".
// The login name is stored from the argument, and the token and user come from the answer.
TEST_F(WebServiceTest, SignInStoresTheSignedInUser) {
    LoginInfo.setSignIn({});
    LoginInfo.ClientType = 18;
    transport_->setAnswer(
        [](const QByteArray&) { return fixtureAnswer("04-userLogin.response.xml"); });
    // The web sign-in edition has no password to send.
    const auto answer =
        service_.userLogin(QStringLiteral("web-user"), QString(), QStringLiteral("18"));
    ASSERT_TRUE(answer);
    const TSignInFields signIn = LoginInfo.signIn();
    EXPECT_EQ(signIn.LoginID, QStringLiteral("web-user"));
    EXPECT_EQ(signIn.TokenID, kToken);
    EXPECT_EQ(signIn.UserID, QStringLiteral("U0001"));
    EXPECT_EQ(signIn.UserName, QStringLiteral("演示用户"));
    const ReceivedCall sent = receivedCall(transport_->requests().first());
    EXPECT_EQ(sent.part("loginPassword"), QString(""));
    EXPECT_EQ(sent.part("type"), QStringLiteral("18"));
}

// The real HTTP transport is used here, in a second service separate from the scripted service_.
class HttpTransportTest : public WebServiceTest {
  protected:
    TWebServiceClass httpService_{std::make_shared<THttpTransport>()};
};

TEST_F(HttpTransportTest, UnreachableOrSilentPlatformGivesTheLocalTime) {
    const QRegularExpression localTime(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    {
        // The server is destroyed at the end of this block, so the address points at a closed
        // port. getCurrentTime then falls back to the local time as yyyy-MM-dd HH:mm:ss and logs
        // one error.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        LoginInfo.WebWSDL = QStringLiteral("http://127.0.0.1:%1/webservice/ZelkService?wsdl")
                                .arg(closed.serverPort());
    }
    EXPECT_TRUE(localTime.match(httpService_.getCurrentTime()).hasMatch());
    EXPECT_EQ(loggedLines("[TWebServiceClass.getCurrentTime][Error]").size(), 1);

    // A platform that takes the connection and never answers is given up
    // after WEB/Timeout seconds.
    writeConfig("[WEB]\nTimeout=0.3\n");
    // The cache is cleared so the 0.3 s timeout just written is used. The listening server accepts
    // connections but never answers.
    ClearSettingsCache();
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    LoginInfo.WebWSDL =
        QStringLiteral("http://127.0.0.1:%1/webservice/ZelkService").arg(silent.serverPort());
    EXPECT_TRUE(localTime.match(httpService_.getCurrentTime()).hasMatch());
    EXPECT_EQ(loggedLines("[TWebServiceClass.getCurrentTime][Error]no answer from").size(), 1);
}

// A platform that answers with a raw HTTP response, as captured: chunked to
// a keep-alive request, or ended by closing the connection.
class RawHttpPlatform : public QTcpServer {
  public:
    // received_ and answered_ belong to the server, not to a socket, so only the first request
    // whose header is complete gets an answer. The body is not waited for. disconnectFromHost lets
    // pending data be written before the socket closes, which is what ends a close-delimited
    // reply.
    explicit RawHttpPlatform(QByteArray response) : response_(std::move(response)) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                received_ += socket->readAll();
                const qsizetype headEnd = received_.indexOf("\r\n\r\n");
                if (headEnd < 0 || answered_) {
                    return;
                }
                answered_ = true;
                socket->write(response_);
                socket->disconnectFromHost();
            });
        });
    }

  private:
    QByteArray response_;
    QByteArray received_;
    bool answered_ = false;
};

struct RawAnswer {
    const char* name;
    QByteArray response;
};

// The reply has neither Content-Length nor chunked encoding, so its body ends only when the
// connection closes.
QByteArray closeDelimited() {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml;charset=utf-8\r\n"
           "Server: Jetty(9.4.57.v20241219)\r\n\r\n" +
           testing::soapFixture("05-getCurrentTime.response.xml");
}

class RawHttpTest : public WebServiceTest, public ::testing::WithParamInterface<RawAnswer> {};

TEST_P(RawHttpTest, ReadsTheCapturedHttpForms) {
    // The platform serves from a thread of its own: the caller's thread is
    // blocked for the length of a call.
    QThread serverThread;
    serverThread.start();
    // The platform has no parent so it can be moved to the server thread. listen runs there
    // through a blocking call, so the port is known before the test goes on; a port of 0 means
    // listen failed.
    auto* platform = new RawHttpPlatform(GetParam().response);
    platform->moveToThread(&serverThread);
    quint16 port = 0;
    QMetaObject::invokeMethod(
        platform,
        [&] {
            if (platform->listen(QHostAddress::LocalHost)) {
                port = platform->serverPort();
            }
        },
        Qt::BlockingQueuedConnection);
    // The guard deletes the platform on its own thread and then stops that thread, and it still
    // runs when ASSERT_NE returns early.
    const auto stop = qScopeGuard([&] {
        QMetaObject::invokeMethod(
            platform, [platform] { delete platform; }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
    });
    ASSERT_NE(port, 0);

    LoginInfo.WebWSDL = QStringLiteral("http://127.0.0.1:%1/webservice/ZelkService?wsdl").arg(port);
    TWebServiceClass service(std::make_shared<THttpTransport>());
    // Both the chunked and the close-delimited form must yield the time from the same fixture
    // body.
    EXPECT_EQ(service.getCurrentTime(), QStringLiteral("2024-09-02 08:30:00"));
    EXPECT_TRUE(loggedLines("[Error]").isEmpty()) << PendingLogLines().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Transport, RawHttpTest,
    ::testing::Values(RawAnswer{"chunked",
                                testing::soapFixture("http11-05-getCurrentTime.response.http")},
                      RawAnswer{"closeDelimited", closeDelimited()}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
}  // namespace tallisk
