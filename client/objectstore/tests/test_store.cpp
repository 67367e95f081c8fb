// The object store client against the store routes of platform-sim on
// 127.0.0.1. Waits between attempts are recorded instead of slept.
#include "foundation/log.h"
#include "foundation/settings.h"
#include "local_tcp_server.h"
#include "objectstore/ali_oss.h"
#include "objectstore/oss_files.h"
#include "store_sim.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <memory>

#include <vector>

namespace tallisk {
namespace {

const QString kBucket = QStringLiteral("exam-bucket");
const QString kId = QStringLiteral("TestKey7Id00000A");
const QString kSecret = QStringLiteral("kY3tS9dQ0wLm7vBn2cXe5RpZ8aHuJ4");
const std::vector<int> kAllWaits = {100, 400, 1600, 6400};

class OssStore : public testing::InstallFolderTest {
  protected:
    void SetUp() override {
        InstallFolderTest::SetUp();
        configure();
    }

    void configure(const QString& id = kId, const QString& secret = kSecret,
                   const QString& vhost = QString()) {
        ClearSettingsCache();
        writeConfig(QStringLiteral("[OSS]\nEndpoint=oss.invalid\nBucket=%1\nAccessKeyId=%2\n"
                                   "AccessKeySecret=%3\nVhost=%4\n")
                        .arg(kBucket, id, secret, vhost.isEmpty() ? sim_.host() : vhost)
                        .toUtf8());
    }

    TAliOss client(const QString& secret = kSecret) {
        TAliOss oss(kId, secret, "oss.invalid");
        oss.vhost = sim_.host();
        oss.wait = recorder();
        return oss;
    }

    TRetryWait recorder() {
        return [this](int milliseconds) { waits_.push_back(milliseconds); };
    }

    QString writeLocal(const QString& relative, const QByteArray& bytes) const {
        const QString path = local_.path() + u'/' + relative;
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QString secretInLog() const {
        const QStringList lines = PendingLogLines();
        for (const QString& line : lines) {
            if (line.contains(kSecret) || line.contains(QStringLiteral("WrongSecret"))) {
                return line;
            }
        }
        return QString();
    }

    testing::StoreSim sim_{kBucket, kId, kSecret};
    QTemporaryDir local_;
    std::vector<int> waits_;
};

QByteArray SampleBytes() {
    QByteArray bytes;
    for (int i = 0; i < 300 * 1024; ++i) {
        bytes.append(static_cast<char>((static_cast<unsigned>(i) * 7919u) & 0xFFu));
    }
    return bytes;
}

TEST_F(OssStore, PutThenGetRoundTripsBytes) {
    const QByteArray bytes = SampleBytes();
    const QString name = QStringLiteral("标题 A&B+1%.jpg");
    const QString source = writeLocal("out/" + name, bytes);

    ASSERT_TRUE(AliOssPutFile("/2019/exam1", source, recorder()))
        << PendingLogLines().join('\n').toStdString();
    EXPECT_EQ(readFile(sim_.objectFile("score/2019/exam1/" + name)), bytes);
    EXPECT_EQ(sim_.lastHeader("Content-Type"), "image/jpeg");
    EXPECT_EQ(sim_.lastHeader("Content-Length"), QString::number(bytes.size()));

    const QString target = writeLocal("in/" + name, "older copy");
    ASSERT_TRUE(AliOssGetFile("2019/exam1/", target, recorder()));
    EXPECT_EQ(readFile(target), bytes);
    EXPECT_TRUE(waits_.empty());
    EXPECT_TRUE(loggedLines("[Error]").isEmpty()) << loggedLines("").join('\n').toStdString();
}

TEST_F(OssStore, FailedDownloadLeavesLocalFileUntouched) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString closedHost = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    struct Case {
        const char* name;
        QString secret;
        int failures;
        QString vhost;
        int storeRequests;
        int status;  // of the last attempt, in the log line
    } const cases[] = {
        {"MissingObject", kSecret, 0, QString(), 5, 404},
        {"WrongSecret", "WrongSecret", 0, QString(), 5, 403},
        {"ServerErrors", kSecret, 5, QString(), 5, 500},
        {"Unreachable", kSecret, 0, closedHost, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        waits_.clear();
        DiscardPendingLog();
        if (QString(c.name) != "MissingObject") {
            sim_.putObject("score/2019/exam1/a1.jpg", "stored copy");
        }
        configure(kId, c.secret, c.vhost);
        sim_.failNext(c.failures);
        const int before = sim_.requests();
        const QString path = writeLocal(QString(c.name) + "/a1.jpg", "local copy");

        EXPECT_FALSE(AliOssGetFile("/2019/exam1", path, recorder()));
        EXPECT_EQ(readFile(path), "local copy");
        EXPECT_EQ(waits_, kAllWaits);
        EXPECT_EQ(sim_.requests() - before, c.storeRequests);
        EXPECT_EQ(secretInLog(), QString());
        const QStringList logged = loggedLines("[AliOssGetFile][Error]");
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(
            logged[0].contains("根目录 exam-bucket 下载图片 score/2019/exam1/a1.jpg 返回值:" +
                               QString::number(c.status)))
            << logged[0].toStdString();
        EXPECT_FALSE(logged[0].contains("OSS " + kId)) << "no signature in the log";
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"a1.jpg"}))
            << "no partial download is left";
        QFile::remove(sim_.objectFile("score/2019/exam1/a1.jpg"));
    }
}

TEST_F(OssStore, KeysWithEmptyOrDotSegmentsAreRefusedUnsent) {
    sim_.putObject("score/a1.jpg", "stored");
    const QString path = writeLocal("a1.jpg", "local copy");
    const char* const folders[] = {"../x", "exam/../..", "a//b", "//a", "a/./b", "x/.."};
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        DiscardPendingLog();
        const int before = sim_.requests();
        EXPECT_FALSE(AliOssGetFile(folder, path, recorder()));
        EXPECT_FALSE(AliOssPutFile(folder, path, recorder()));
        EXPECT_EQ(sim_.requests(), before);
        EXPECT_EQ(readFile(path), "local copy");
        const QString key = "score/" + QString(folder).mid(QString(folder).startsWith('/') ? 1 : 0);
        for (const char* source : {"[AliOssGetFile][Error]", "[AliOssPutFile][Error]"}) {
            const QStringList logged = loggedLines(source);
            ASSERT_EQ(logged.size(), 1) << source;
            EXPECT_TRUE(logged[0].contains(key)) << logged[0].toStdString();
        }
    }
    EXPECT_TRUE(waits_.empty());

    // The client refuses them itself, whoever calls it.
    TAliOss oss = client();
    TAliOssReturnType result;
    for (const char* key : {"score/../a1.jpg", "/score/a1.jpg", "score/a1.jpg/", "score//a1.jpg"}) {
        SCOPED_TRACE(key);
        const int before = sim_.requests();
        EXPECT_THROW(oss.GetObject(kBucket, key, TAliOssOption(), result), EAliOssException);
        DiscardPendingLog();
        oss.UploadFileByFile(kBucket, key, path, TAliOssOption(), result);
        EXPECT_EQ(loggedLines("[TAliOss.UploadFileByFile][Error]").size(), 1);
        EXPECT_EQ(sim_.requests(), before);
    }
    const QString longKey = QString(300, u'a') + "/../b";
    const QString message = OssObjectKeyProblem(longKey);
    EXPECT_FALSE(message.contains(longKey)) << "a long key is cut in the message";
    EXPECT_TRUE(message.endsWith(QString(200, u'a') + "…"));
}

TEST_F(OssStore, ObjectPastTheSizeLimitIsRefusedWithoutRetries) {
    const QByteArray bytes = SampleBytes();
    sim_.putObject("score/model/t1.jpg", bytes);
    const QString path = writeLocal("t1.jpg", "local copy");
    TAliOss oss = client();
    oss.max_object_bytes = bytes.size() - 1;
    oss.max_body_bytes = bytes.size() - 1;
    TAliOssReturnType result;
    for (const bool toFile : {true, false}) {
        SCOPED_TRACE(toFile);
        const int before = sim_.requests();
        try {
            if (toFile) {
                oss.GetObjectToFile(kBucket, "score/model/t1.jpg", path, TAliOssOption(), result);
            } else {
                oss.GetObject(kBucket, "score/model/t1.jpg", TAliOssOption(), result);
            }
            ADD_FAILURE() << "no error raised";
        } catch (const EAliOssException& error) {
            EXPECT_TRUE(error.message().contains(QString::number(bytes.size() - 1)) &&
                        error.message().contains("score/model/t1.jpg"))
                << "the limit and the key: " << error.message().toStdString();
        }
        EXPECT_EQ(sim_.requests() - before, 1);
        EXPECT_EQ(readFile(path), "local copy");
        EXPECT_EQ(QDir(local_.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"t1.jpg"}));
    }
    EXPECT_TRUE(waits_.empty());

    oss.max_object_bytes = bytes.size();
    oss.GetObjectToFile(kBucket, "score/model/t1.jpg", path, TAliOssOption(), result);
    EXPECT_EQ(result.status, 200);
    EXPECT_TRUE(result.body.isEmpty()) << "the object went to the file only";
    EXPECT_EQ(readFile(path), bytes);
}

TEST_F(OssStore, RetriesAgainstTheFailureSwitch) {
    const QByteArray stored = "the stored object";
    sim_.putObject("score/model/t1.jpg", stored);
    struct Case {
        int failures;
        int attempts;
        int status;
        std::vector<int> waits;
        int failuresLeft;
    } const cases[] = {
        {0, 1, 200, {}, 0},        {2, 3, 200, {100, 400}, 0}, {4, 5, 200, kAllWaits, 0},
        {5, 5, 503, kAllWaits, 0}, {7, 5, 503, kAllWaits, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        waits_.clear();
        sim_.failNext(c.failures, 503);
        const int before = sim_.requests();
        TAliOss oss = client();
        TAliOssReturnType result;
        oss.GetObject(kBucket, "score/model/t1.jpg", TAliOssOption(), result);

        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(sim_.requests() - before, c.attempts);
        EXPECT_EQ(waits_, c.waits);
        EXPECT_EQ(sim_.stats().value("failNext").toInt(), c.failuresLeft);
        EXPECT_EQ(oss.redirects, 0);
        EXPECT_EQ(oss.request_url, "http://" + sim_.host() + "/score/model/t1.jpg");
        if (c.status == 200) {
            // Only the last attempt's answer, not the failed ones before it.
            EXPECT_EQ(result.body, stored);
        }
    }
    sim_.failNext(0);
}

TEST_F(OssStore, UploadAfterAFailureSendsTheWholeFileAgain) {
    const QByteArray bytes = SampleBytes();
    const QString path = writeLocal("b1.jpg", bytes);
    sim_.failNext(2);
    ASSERT_TRUE(AliOssPutFile("exam2", path, recorder()));
    EXPECT_EQ(readFile(sim_.objectFile("score/exam2/b1.jpg")), bytes);
    EXPECT_EQ(waits_, std::vector<int>({100, 400}));
}

TEST_F(OssStore, WrongCredentialsAreRefused) {
    struct Case {
        const char* name;
        QString id;
        QString secret;
        const char* code;
    } const cases[] = {
        {"WrongSecret", kId, "WrongSecret", "SignatureDoesNotMatch"},
        {"WrongId", "OtherKeyId000000", kSecret, "InvalidAccessKeyId"},
    };
    const QString path = writeLocal("a1.jpg", "image bytes");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        waits_.clear();
        DiscardPendingLog();

        TAliOss oss(c.id, c.secret, "oss.invalid");
        oss.vhost = sim_.host();
        oss.wait = recorder();
        TAliOssReturnType result;
        oss.GetObject(kBucket, "score/a.jpg", TAliOssOption(), result);
        EXPECT_EQ(result.status, 403);
        EXPECT_TRUE(result.body.contains(c.code)) << result.body.constData();

        configure(c.id, c.secret);
        EXPECT_FALSE(AliOssPutFile("/2019/exam1", path, recorder()));
        EXPECT_FALSE(QFileInfo::exists(sim_.objectFile("score/2019/exam1/a1.jpg")));
        const QStringList logged = loggedLines("[AliOssPutFile][Error]");
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged[0].endsWith("根目录 exam-bucket 本地图片 " + path +
                                       " 上传图片 score/2019/exam1/a1.jpg 返回值:403"))
            << logged[0].toStdString();
        EXPECT_EQ(secretInLog(), QString());
    }
}

TEST_F(OssStore, HeadersAsTheyArrive) {
    sim_.putObject("score/a.jpg", "x");
    TAliOss oss = client();
    TAliOssReturnType result;
    oss.GetObject(kBucket, "score/a.jpg", TAliOssOption(), result);
    ASSERT_EQ(result.status, 200);
    EXPECT_TRUE(sim_.lastHeader("Content-MD5").isNull()) << "empty headers are not sent";
    EXPECT_EQ(sim_.lastHeader("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sim_.lastHeader("Host"), sim_.host());
    EXPECT_TRUE(sim_.lastHeader("Authorization").startsWith("OSS " + kId + ':'));
    EXPECT_TRUE(
        sim_.lastHeader("User-Agent").startsWith("Mozilla/3.0 (compatible; TAliOss 1.0.0; "))
        << sim_.lastHeader("User-Agent").toStdString();
    EXPECT_FALSE(sim_.lastHeader("Date").isEmpty());

    // A body text travels with its digest, and "x-oss-" headers are signed.
    TAliOssOption options;
    options.SetValue("bucket", kBucket);
    options.SetValue("object", "score/notes.txt");
    options.SetValue("method", "PUT");
    options.SetValue("content", "body text");
    options.SetValue("Content-Type", "text/plain");
    options.GetList("headers").SetValue("X-Oss-Meta-Sheet", "front");
    oss.Auth(options, result);
    EXPECT_EQ(result.status, 200) << result.body.constData();
    EXPECT_FALSE(sim_.lastHeader("Content-MD5").isEmpty());
    EXPECT_EQ(readFile(sim_.objectFile("score/notes.txt")), "body text");
}

TEST_F(OssStore, RefusedUploadsSendNothing) {
    const QString existing = writeLocal("a1.jpg", "bytes");
    struct Case {
        const char* name;
        QString bucket, object, path;
        QString message;
    } const cases[] = {
        {"NoBucket", "", "score/a1.jpg", existing, QStringLiteral("Bucket不允许为空")},
        {"NoObject", kBucket, "", existing, QStringLiteral("Object不允许为空")},
        {"NoPath", kBucket, "score/a1.jpg", "", QStringLiteral("上传文件路径为空")},
        {"MissingFile", kBucket, "score/a1.jpg", existing + ".gone", QStringLiteral("文件不存在")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiscardPendingLog();
        const int before = sim_.requests();
        TAliOss oss = client();
        TAliOssReturnType result;
        result.status = 777;
        result.body = "untouched";
        oss.UploadFileByFile(c.bucket, c.object, c.path, TAliOssOption(), result);
        EXPECT_EQ(result.status, 777);
        EXPECT_EQ(result.body, "untouched");
        EXPECT_EQ(sim_.requests(), before);
        EXPECT_EQ(loggedLines("[TAliOss.UploadFileByFile][Error]" + c.message).size(), 1);
    }
}

TEST_F(OssStore, MissingAccountIsLoggedNotRaised) {
    const QString path = writeLocal("a1.jpg", "bytes");
    struct Case {
        const char* name;
        QByteArray config;
        bool put;
        QString line;
    } const cases[] = {
        {"PutWithoutId", "[OSS]\nBucket=b\nAccessKeySecret=s\n", true,
         "[AliOssPutFile][Error]上传图片 " + path +
             " 发生错误，错误信息：未设置OSS服务的ACCESS ID [1]"},
        {"GetWithoutSecret", "[OSS]\nBucket=b\nAccessKeyId=i\n", false,
         QStringLiteral("[AliOssGetFile][Error]未设置OSS服务的ACCESS KEY")},
        {"GetWithoutBucket", "[OSS]\nAccessKeyId=i\nAccessKeySecret=s\n", false,
         QStringLiteral("[AliOssGetFile][Error]Bucket不允许为空")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiscardPendingLog();
        ClearSettingsCache();
        writeConfig(c.config);
        const bool ok =
            c.put ? AliOssPutFile("f", path, recorder()) : AliOssGetFile("f", path, recorder());
        EXPECT_FALSE(ok);
        const QStringList lines = loggedLines("[Error]");
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].endsWith(c.line)) << lines[0].toStdString();
        EXPECT_EQ(readFile(path), "bytes");
    }
    EXPECT_TRUE(waits_.empty());
}

TEST_F(OssStore, SimKeepsObjectsInsideItsFolder) {
    // An empty segment would name the same file as the key without it.
    TAliOss oss = client();
    oss.max_retries = -1;
    TAliOssOption options;
    options.SetValue("content", "x");
    options.SetValue("bucket", kBucket);
    options.SetValue("object", "score//double.jpg");
    options.SetValue("method", "PUT");
    TAliOssReturnType result;
    oss.Auth(options, result);
    EXPECT_EQ(result.status, 400) << result.body.constData();
    EXPECT_TRUE(result.body.contains("InvalidObjectName"));
    EXPECT_TRUE(waits_.empty()) << "max_retries -1 makes one attempt";

    // Unsigned requests are not the store's; the admin route checks its input.
    const int before = sim_.requests();
    EXPECT_EQ(sim_.plainStatus("GET", "/score/a.jpg"), 404);
    EXPECT_EQ(sim_.requests(), before);
    EXPECT_EQ(sim_.plainStatus("POST", "/_sim/oss/fail?count=many"), 400);
}

}  // namespace
}  // namespace tallisk

namespace tallisk {
namespace {

TEST(OssTimeout, SilentStoreIsGivenUp) {
    // Accepts connections and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    TAliOss oss(kId, kSecret, "oss.invalid");
    oss.vhost = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
    oss.timeout_ms = 200;
    int attempts = 0;
    oss.wait = [&attempts](int) { ++attempts; };
    TAliOssReturnType result;
    oss.GetObject(kBucket, "score/a.jpg", TAliOssOption(), result);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(attempts, 4);
}

}  // namespace
}  // namespace tallisk

namespace tallisk {
namespace {

// Accepts a GET and sends a 200 answer's body a byte at a time, slowly
// enough never to stay silent and never to finish.
class DrippingStore {
  public:
    DrippingStore()
        : server_([](QTcpSocket* socket) {
              socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
              auto* timer = new QTimer(socket);
              QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
              timer->start(20);
          }) {}

    QString host() const { return server_.hostPort(); }

  private:
    testing::LocalTcpServer server_;
};

TEST(OssTimeout, SilentStoreIsGivenUpWithinTheWholeRequestsDeadline) {
    // Each attempt alone would wait out its silence time-out and be tried
    // again four times; the attempts share one deadline instead.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    TAliOss oss(kId, kSecret, "oss.invalid");
    oss.vhost = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
    oss.timeout_ms = 300;
    oss.deadline_ms = 700;
    int waits = 0;
    oss.wait = [&waits](int) { ++waits; };
    QElapsedTimer clock;
    clock.start();
    TAliOssReturnType result;
    oss.GetObject(kBucket, "score/model/t.jpg", TAliOssOption(), result);
    EXPECT_EQ(result.status, 0);
    EXPECT_LT(waits, 4);
    EXPECT_LT(clock.elapsed(), 700 + 600) << "given up past the deadline";
}

TEST(OssTimeout, RequestBudgetScalesWithTheBodysSize) {
    struct Case {
        const char* name;
        qint64 bytes;
        qint64 atLeastMs;
        qint64 atMostMs;
    };
    const Case cases[] = {
        {"nothing to send", 0, kOssDeadlineMs, kOssDeadlineMs},
        {"a 300 kB page or template image fails within a minute", 300'000, kOssDeadlineMs, 60'000},
        {"a 50 MB update package gets its time at the slowest rate", 50'000'000,
         kOssDeadlineMs + 700'000, kOssDeadlineMs + 800'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 budget = OssRequestBudgetMs(kOssDeadlineMs, c.bytes, kOssMinBytesPerSecond);
        EXPECT_GE(budget, c.atLeastMs);
        EXPECT_LE(budget, c.atMostMs);
    }
}

TEST(OssTimeout, DrippingStoreIsCutOffByTheDeadlineAndNotTriedAgain) {
    DrippingStore store;
    QTemporaryDir dir;
    TAliOss oss(kId, kSecret, "oss.invalid");
    oss.vhost = store.host();
    oss.deadline_ms = 400;
    int attempts = 0;
    oss.wait = [&attempts](int) { ++attempts; };
    TAliOssReturnType result;
    oss.GetObjectToFile(kBucket, "score/a.jpg", dir.filePath("a.jpg"), TAliOssOption(), result);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.error.contains(store.host())) << "names the slow peer";
    EXPECT_EQ(attempts, 0);
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::Files | QDir::Hidden));
}

}  // namespace
}  // namespace tallisk
