// The logging categories per subsystem: a rule enables one category and its
// detail lines appear, the others stay quiet, and no line ever carries the
// password, the sign-in token, the object store's secret key or a signature.
#include "foundation/globals.h"
#include "foundation/log_categories.h"
#include "objectstore/ali_oss.h"
#include "sane_test_backend.h"
#include "scanner/folder_scanner.h"
#include "scanner/sane_scanner.h"
#include "service/web_service.h"
#include "service_test_support.h"
#include "store_sim.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace tallisk {
namespace {

using testing::answerWith;
using testing::fixtureAnswer;
using testing::receivedCall;
using testing::TScriptedTransport;

// Distinct secret values, so a leak shows as an exact substring in a captured line.
const QString kPassword = QStringLiteral("Pw-7fQ2-never-logged");
const QString kAddressPassword = QStringLiteral("addr-pass-9Zk");
// The first token is refused as expired; the second comes back from the silent sign-in.
const QString kToken = QStringLiteral("TOKEN5C1E8A0B77D94F2E0000000000AA");
const QString kRenewedToken = QStringLiteral("TOKEN5C1E8A0B77D94F2E0000000000BB");
const QString kBucket = QStringLiteral("exam-bucket");
const QString kKeyId = QStringLiteral("LogKey7Id00000A");
const QString kSecret = QStringLiteral("sEvQdP-eA0dH0wW1rGk3tAn3jLq6Ye");

// One captured message: the category name, the Qt message type and the text.
struct TCapturedLine {
    QString category;
    QtMsgType type;
    QString text;
};

// Catches every message of the process while it lives, under the filter
// rules it is given; the rules and the handler go back as they were.
class TLogCapture {
  public:
    // qInstallMessageHandler takes a plain function with no object, so Handle writes to static
    // storage. The list is emptied under the lock before the handler starts, so each capture
    // begins empty.
    explicit TLogCapture(const QString& rules) {
        QLoggingCategory::setFilterRules(rules);
        {
            QMutexLocker lock(&Lock());
            Lines().clear();
        }
        previous_ = qInstallMessageHandler(&TLogCapture::Handle);
    }
    // The previous handler goes back first, so Handle gets nothing more; the filter rules are then
    // set to an empty string.
    ~TLogCapture() {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }
    // Copying is deleted, since each copy's destructor would put the previous handler back again.
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    // Debug lines of `category` ("tallisk.service").
    QStringList debugLines(const QString& category) const {
        QStringList found;
        for (const TCapturedLine& line : all()) {
            if (line.category == category && line.type == QtDebugMsg) {
                found << line.text;
            }
        }
        return found;
    }
    // Returns a copy taken under the lock, so callers can walk it while other threads still log.
    QList<TCapturedLine> all() const {
        QMutexLocker lock(&Lock());
        return Lines();
    }
    // Every captured line that contains one of `secrets`.
    QStringList linesWithAnyOf(const QStringList& secrets) const {
        QStringList found;
        for (const TCapturedLine& line : all()) {
            for (const QString& secret : secrets) {
                // An empty secret is skipped because every text contains it. A line holding two
                // secrets is listed twice.
                if (!secret.isEmpty() && line.text.contains(secret)) {
                    found << line.category + QStringLiteral(": ") + line.text;
                }
            }
        }
        return found;
    }

  private:
    static QMutex& Lock() {
        // Function-local statics start on first use, and C++ makes that start thread-safe, so the
        // lock exists before any handler call.
        static QMutex lock;
        return lock;
    }
    static QList<TCapturedLine>& Lines() {
        static QList<TCapturedLine> lines;
        return lines;
    }
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        QMutexLocker lock(&Lock());
        // context.category can be null, so such messages are kept under an empty category name.
        Lines().append({QString::fromLatin1(context.category ? context.category : ""), type, text});
    }

    QtMessageHandler previous_ = nullptr;
};

// Every fragment must be in the same line; fragments spread over different lines don't match. An
// empty fragment list matches any non-empty list of lines.
bool AnyContains(const QStringList& lines, const QStringList& fragments) {
    for (const QString& line : lines) {
        bool all = true;
        for (const QString& fragment : fragments) {
            all = all && line.contains(fragment);
        }
        if (all) {
            return true;
        }
    }
    return false;
}

// Result "00" with the given token; the scripted transport answers userLogin with this.
ReturnUserLogin SignInAnswer(const QString& token) {
    ReturnUserLogin answer;
    answer.result = QStringLiteral("00");
    answer.resultStr = QStringLiteral("登录成功");
    answer.tokenId = token;
    answer.userId = QStringLiteral("U0001");
    answer.userName = QStringLiteral("演示用户");
    return answer;
}

// A signed-in platform client over a scripted transport, an object store on
// 127.0.0.1 and a local file to put there.
class LogCategories : public testing::InstallFolderTest {
  protected:
    void SetUp() override {
        InstallFolderTest::SetUp();
        // The address carries a user and password before the host, so the test can check the
        // address is logged without them.
        LoginInfo.WebWSDL = QStringLiteral("http://demo:%1@127.0.0.1:9/webservice/ZelkService")
                                .arg(kAddressPassword);
        LoginInfo.ClientType = 0;
        LoginInfo.setSignIn({QStringLiteral("demo"), kPassword, QStringLiteral("U0001"),
                             QStringLiteral("演示用户"), kToken});
        // The first call meets an expired token: the silent sign-in sends
        // the password once more.
        transport_->setAnswer([](const QByteArray& request) {
            const testing::ReceivedCall call = receivedCall(request);
            if (call.operation == QLatin1String("userLogin")) {
                return answerWith("userLogin", SignInAnswer(kRenewedToken));
            }
            return call.part("tokenId") == kRenewedToken
                       ? fixtureAnswer("06-getClassCourse.response.xml")
                       : fixtureAnswer("28-getClassCourse-token-expired.response.xml");
        });
        QFile page(home() + QStringLiteral("page.jpg"));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(QByteArray(2048, 'j'));
    }
    void TearDown() override {
        // LoginInfo is global, so the sign-in and address are cleared for the tests that follow.
        LoginInfo.setSignIn({});
        LoginInfo.WebWSDL.clear();
        InstallFolderTest::TearDown();
    }

    // This sends five requests: getClassCourse with the old token, the silent userLogin,
    // getClassCourse again, the explicit userLogin, and a getClassCourse that fails.
    void callPlatform() {
        ASSERT_TRUE(service_.getClassCourse());
        ASSERT_TRUE(service_.userLogin(QStringLiteral("demo"), kPassword, QStringLiteral("0")));
        // A transport failure.
        transport_->setAnswer([](const QByteArray&) -> THttpAnswer {
            // Throwing from the transport stands for a failed connection; getClassCourse then
            // returns false.
            throw EWebServiceError(QStringLiteral("connection refused"));
        });
        EXPECT_FALSE(service_.getClassCourse());
    }

    // A put, a get of the same key, a get of a missing key and a put that the
    // store refuses once; returns the signature of the last request.
    QString useStore() {
        // The given host is replaced by vhost, the simulated store. wait does nothing, so the
        // retry after a 503 does not sleep.
        TAliOss oss(kKeyId, kSecret, QStringLiteral("oss.invalid"));
        oss.vhost = store_.host();
        oss.wait = [](int) {};
        TAliOssReturnType result;
        oss.UploadFileByFile(kBucket, QStringLiteral("score/P1/page.jpg"), home() + "page.jpg",
                             TAliOssOption(), result);
        EXPECT_EQ(result.status, 200);
        oss.GetObject(kBucket, QStringLiteral("score/P1/page.jpg"), TAliOssOption(), result);
        EXPECT_EQ(result.status, 200);
        oss.GetObject(kBucket, QStringLiteral("score/P1/missing.jpg"), TAliOssOption(), result);
        EXPECT_EQ(result.status, 404);
        // The store refuses the next request once with 503; the upload retries and still ends with
        // 200.
        store_.failNext(1, 503);
        oss.UploadFileByFile(kBucket, QStringLiteral("score/P1/again.jpg"), home() + "page.jpg",
                             TAliOssOption(), result);
        EXPECT_EQ(result.status, 200);
        const QString authorization = store_.lastHeader(QStringLiteral("Authorization"));
        EXPECT_TRUE(authorization.startsWith(QStringLiteral("OSS ") + kKeyId + u':'));
        // The text after the first colon of "OSS keyid:signature" is the signature, which must not
        // reach any line.
        return authorization.section(u':', 1);
    }

    std::shared_ptr<TScriptedTransport> transport_ = std::make_shared<TScriptedTransport>();
    TWebServiceClass service_{transport_};
    testing::StoreSim store_{kBucket, kKeyId, kSecret};
};

TEST_F(LogCategories, OnlyTheEnabledCategoryShowsItsDetail) {
    struct Case {
        const char* rules;
        bool service;
        bool objectStore;
    } const cases[] = {
        {"", false, false},  // debug lines are off by default
        {"tallisk.service.debug=true", true, false},
        {"tallisk.objectstore.debug=true", false, true},
        {"tallisk.*.debug=true", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        // SetUp runs again for each case, so every case starts signed in with the old token and
        // the first call again meets the expired answer.
        SetUp();
        // The capture lives for one pass of the loop; its destructor puts the handler and rules
        // back before the next case.
        const TLogCapture capture(QString::fromLatin1(c.rules));
        callPlatform();
        useStore();
        EXPECT_EQ(!capture.debugLines("tallisk.service").isEmpty(), c.service);
        EXPECT_EQ(!capture.debugLines("tallisk.objectstore").isEmpty(), c.objectStore);
    }
}

TEST_F(LogCategories, ServiceLinesNameTheCallButNoSecret) {
    const TLogCapture capture(QStringLiteral("tallisk.service.debug=true"));
    callPlatform();
    const QStringList lines = capture.debugLines("tallisk.service");
    // Each call with its status, sizes and time; the address without its
    // user part; the silent sign-in; the failure with its time.
    EXPECT_TRUE(AnyContains(lines, {"userLogin to http://127.0.0.1:9/webservice/ZelkService",
                                    "HTTP 200", "bytes sent", "received in", " ms"}))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(AnyContains(lines, {"getClassCourse", "HTTP 200"}));
    EXPECT_TRUE(AnyContains(lines, {"getClassCourse", "token expired", "signing in again"}));
    EXPECT_TRUE(AnyContains(lines, {"signed in as", "demo"}));
    EXPECT_TRUE(AnyContains(lines, {"getClassCourse failed after", "ms: connection refused"}));
    // The password went out with both sign-ins and the tokens with every
    // call: none of them reaches a line.
    ASSERT_EQ(transport_->requests().size(), 5);
    EXPECT_TRUE(transport_->requests()[1].contains(kPassword.toUtf8()));
    EXPECT_TRUE(transport_->requests()[3].contains(kPassword.toUtf8()));
    EXPECT_EQ(capture.linesWithAnyOf({kPassword, kAddressPassword, kToken, kRenewedToken}),
              QStringList());
}

TEST_F(LogCategories, ObjectStoreLinesNameTheRequestButNoSecret) {
    const TLogCapture capture(QStringLiteral("tallisk.objectstore.debug=true"));
    const QString signature = useStore();
    ASSERT_FALSE(signature.isEmpty());
    const QStringList lines = capture.debugLines("tallisk.objectstore");
    EXPECT_TRUE(AnyContains(lines, {"PUT", "/score/P1/page.jpg", "-> 200", "ms"}))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(AnyContains(lines, {"GET", "/score/P1/page.jpg", "-> 200"}));
    EXPECT_TRUE(AnyContains(lines, {"GET", "/score/P1/missing.jpg", "-> 404"}));
    EXPECT_TRUE(AnyContains(lines, {"PUT", "/score/P1/again.jpg", "-> 503"}));
    // The retry line names the refused status and the 100 ms delay before the next try.
    EXPECT_TRUE(AnyContains(lines, {"status 503", "trying again in 100 ms"}));
    EXPECT_EQ(capture.linesWithAnyOf({kSecret, signature}), QStringList());
}

// The scanner's lines follow a batch from a device of SANE's test backend
// and from a folder of pages.
class ScannerLogCategory : public testing::InstallFolderTest {
  protected:
    void SetUp() override {
        InstallFolderTest::SetUp();
        // The SANE test backend is set up before opening the device test:0.
        testing::UseSaneTestBackend();
        ASSERT_TRUE(pages_.isValid());
        ASSERT_TRUE(source_.isValid());
    }

    QTemporaryDir pages_;
    QTemporaryDir source_;
};

TEST_F(ScannerLogCategory, LinesFollowTheBatch) {
    const TLogCapture capture(QStringLiteral("tallisk.scanner.debug=true"));
    {
        TSaneScanner scanner;
        QString error;
        ASSERT_TRUE(scanner.Open(QStringLiteral("test:0"), &error)) << error.toStdString();
        for (const auto& [name, value] :
             {std::pair<const char*, QVariant>{"mode", QStringLiteral("Gray")},
              {"resolution", 50.0},
              {"source", QStringLiteral("Flatbed")}}) {
            ASSERT_TRUE(scanner.SetOption(QString::fromLatin1(name), value, &error))
                << name << ": " << error.toStdString();
        }
        ASSERT_TRUE(scanner.ScanBatch(pages_.path(), QStringLiteral("ROOT"), &error))
            << error.toStdString();
        // WaitForBatch blocks until the batch ends, so the page lines are all in before the check.
        const testing::TBatchRecord record = testing::WaitForBatch(scanner);
        ASSERT_TRUE(record.finished);
        EXPECT_EQ(record.pages.size(), 1);
    }
    const QStringList sane = capture.debugLines("tallisk.scanner");
    for (const QStringList& fragments :
         {QStringList{"open", "test:0", "Success"}, QStringList{"option", "resolution", "50"},
          QStringList{"batch on", "test:0", "50 dpi"}, QStringList{"page 1: grey frame", "8 bit"},
          QStringList{"page 1 written"}, QStringList{"batch finished", "complete"},
          QStringList{"closed", "test:0"}}) {
        EXPECT_TRUE(AnyContains(sane, fragments)) << fragments.join(" + ").toStdString() << "\n"
                                                  << sane.join('\n').toStdString();
    }

    // A folder of one front and back.
    for (int page : {1, 2}) {
        // A 40 by 30 grey image; page 1 is filled with 60 and page 2 with 120.
        const cv::Mat image(40, 30, CV_8UC1, cv::Scalar(page * 60));
        // Two pages that share one name apart from the final digit; the folder scanner feeds them
        // as the front and back of one sheet, hence "feeding 1 sheets".
        ASSERT_TRUE(cv::imwrite(
            source_.filePath(QStringLiteral("A1B2C3D4E5F620261214093000%1.jpg").arg(page))
                .toStdString(),
            image));
    }
    TFolderScanner folder(source_.path());
    QString error;
    ASSERT_TRUE(folder.ScanBatch(pages_.path(), QString(), &error)) << error.toStdString();
    ASSERT_TRUE(testing::WaitForBatch(folder).finished);
    // Skips the lines already checked from the device batch, which stay first in the capture.
    const QStringList fed = capture.debugLines("tallisk.scanner").mid(sane.size());
    for (const QStringList& fragments :
         {QStringList{"feeding 1 sheets from", source_.path()}, QStringList{"page 1 fed"},
          QStringList{"page 2 fed"}, QStringList{"batch finished", "complete"}}) {
        EXPECT_TRUE(AnyContains(fed, fragments)) << fragments.join(" + ").toStdString() << "\n"
                                                 << fed.join('\n').toStdString();
    }
}

}  // namespace
}  // namespace tallisk
