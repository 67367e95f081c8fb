// Request construction and signing, without a network.
#include "objectstore/ali_oss.h"
#include "objectstore/oss_files.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace tallisk {
namespace {

// Test credentials; the signatures below were worked out independently with
// Python's hmac, hashlib and base64 modules.
const QString kId = QStringLiteral("TestKey7Id00000A");
const QString kSecret = QStringLiteral("kY3tS9dQ0wLm7vBn2cXe5RpZ8aHuJ4");

QString Sent(const TAliOssRequest& request, const QString& name) {
    for (const auto& [header, value] : request.SentHeaders()) {
        if (header.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return QString();
}

TEST(OssSigning, KnownAnswers) {
    struct Case {
        const char* name;
        const char* method;
        QString object;
        const char* contentType;
        const char* date;
        QList<QPair<QString, QString>> headers;
        QByteArray stringToSign;
        QString authorization;
    } const cases[] = {
        {"PutJpeg",
         "PUT",
         "score/2019/exam1/a1.jpg",
         "image/jpeg",
         "Tue, 05 Nov 2019 03:04:13 GMT",
         {{"Content-Length", "1234"}},
         "PUT\n\nimage/jpeg\nTue, 05 Nov 2019 03:04:13 GMT\n/exam-bucket/score/2019/exam1/a1.jpg",
         "OSS TestKey7Id00000A:pYrI56Tsqx7BN76ZmynnVdqdQaU="},
        {"GetWithOssHeaderAndOddKey",
         "GET",
         QStringLiteral("score/model/标题 A&B+1%.jpg"),
         "",
         "Sun, 01 Mar 2026 23:59:07 GMT",
         {{"X-Oss-Meta-Sheet", "front"}, {"Accept-Language", "zh"}},
         QStringLiteral("GET\n\napplication/x-www-form-urlencoded\nSun, 01 Mar 2026 23:59:07 GMT\n"
                        "x-oss-meta-sheet:front\n/exam-bucket/score/model/标题 A&B+1%.jpg")
             .toUtf8(),
         "OSS TestKey7Id00000A:A1/3+ZS7zqOXmK1ElTepgj3ij+k="},
    };
    const TAliOss oss(kId, kSecret, "oss-test.example.net");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAliOssOption options;
        options.SetValue("bucket", "exam-bucket");
        options.SetValue("object", c.object);
        options.SetValue("method", c.method);
        options.SetValue("Content-Type", c.contentType);
        options.SetValue("Date", c.date);
        for (const auto& [name, value] : c.headers) {
            options.GetList("headers").SetValue(name, value);
        }
        const TAliOssRequest request = oss.BuildRequest(options);
        EXPECT_EQ(request.stringToSign, c.stringToSign);
        EXPECT_EQ(Sent(request, "Authorization"), c.authorization);
        EXPECT_EQ(request.stringToSign.split('\n').size(), c.headers.size() == 1 ? 5 : 6);
    }
}

TEST(OssRequest, HostAndUrl) {
    struct Case {
        const char* name;
        bool domainStyle;
        const char* vhost;
        int port;
        bool ssl;
        const char* bucket;
        const char* object;
        const char* url;
        const char* host;
        const char* signedResource;
    } const cases[] = {
        {"BucketHost", true, "", 0, false, "bkt", "score/a.jpg",
         "http://bkt.oss.example.net/score/a.jpg", "bkt.oss.example.net", "/bkt/score/a.jpg"},
        {"Vhost", true, "127.0.0.1:9000", 0, false, "bkt", "score/a.jpg",
         "http://127.0.0.1:9000/score/a.jpg", "127.0.0.1:9000", "/bkt/score/a.jpg"},
        {"NoBucket", true, "", 0, false, "", "", "http://oss.example.net/", "oss.example.net", "/"},
        {"PathStyle", false, "", 0, false, "bkt", "score/a.jpg",
         "http://oss.example.net/bkt/score/a.jpg", "oss.example.net", "/bkt/score/a.jpg"},
        {"PortAndSsl", true, "", 8443, true, "bkt", "a b&c.jpg",
         "https://bkt.oss.example.net:8443/a%20b%26c.jpg", "bkt.oss.example.net:8443",
         "/bkt/a b&c.jpg"},
        {"ObjectSlashIsNoPath", true, "", 0, false, "bkt", "/", "http://bkt.oss.example.net/",
         "bkt.oss.example.net", "/bkt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAliOss oss(kId, kSecret, "oss.example.net");
        oss.SetEnableDomainStyle(c.domainStyle);
        oss.vhost = c.vhost;
        oss.port = c.port;
        oss.use_ssl = c.ssl;
        TAliOssOption options;
        options.SetValue("bucket", c.bucket);
        options.SetValue("object", c.object);
        const TAliOssRequest request = oss.BuildRequest(options);
        EXPECT_EQ(request.url, c.url);
        EXPECT_EQ(Sent(request, "Host"), c.host);
        EXPECT_EQ(request.stringToSign.split('\n').last(), c.signedResource);
    }
}

TEST(OssRequest, SubResourcesAreSignedQueriesAreNot) {
    const TAliOss oss(kId, kSecret, "oss.example.net");
    TAliOssOption options;
    options.SetValue("bucket", "bkt");
    options.SetValue("object", "score/big.zip");
    options.SetValue("method", "PUT");
    options.SetValue("partNumber", "2");
    options.SetValue("uploadId", "u1");
    options.SetValue("query_string", "max-keys=5");
    const TAliOssRequest request = oss.BuildRequest(options);
    EXPECT_EQ(request.url,
              "http://bkt.oss.example.net/score/big.zip?partNumber=2&uploadId=u1&max-keys=5");
    EXPECT_EQ(request.stringToSign.split('\n').last(),
              "/bkt/score/big.zip?partNumber=2&uploadId=u1");
}

TEST(OssRequest, OnlyNonEmptyHeadersAreSent) {
    const TAliOss oss(kId, kSecret, "oss.example.net");
    TAliOssOption options;
    options.SetValue("bucket", "bkt");
    options.SetValue("object", "score/a.jpg");
    const TAliOssRequest plain = oss.BuildRequest(options);
    // The empty Content-Md5 is signed as an empty line but never sent.
    EXPECT_EQ(plain.Header("Content-Md5"), "");
    QStringList sentNames;
    for (const auto& header : plain.SentHeaders()) {
        sentNames << header.first;
    }
    EXPECT_EQ(sentNames, QStringList({"Authorization", "Content-Type", "Date", "Host"}));
    EXPECT_EQ(plain.stringToSign.split('\n').value(1), "");
    EXPECT_EQ(Sent(plain, "Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE(
        QRegularExpression("^[A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d GMT$")
            .match(Sent(plain, "Date"))
            .hasMatch())
        << Sent(plain, "Date").toStdString();

    // A body text brings its digest, which is then sent and signed; a caller's
    // header of an existing name replaces it whatever its case.
    options.SetValue("content", "hello");
    options.GetList("headers").SetValue("content-type", "text/plain");
    options.GetList("headers").SetValue("x-oss-empty", "");
    const TAliOssRequest withBody = oss.BuildRequest(options);
    const QString md5 =
        QString::fromLatin1(QCryptographicHash::hash("hello", QCryptographicHash::Md5).toBase64());
    EXPECT_EQ(Sent(withBody, "Content-Md5"), md5);
    EXPECT_EQ(withBody.stringToSign.split('\n').value(1), md5.toLatin1());
    EXPECT_EQ(withBody.stringToSign.split('\n').value(2), "text/plain");
    EXPECT_EQ(withBody.SentHeaders().size(), 5);
    EXPECT_EQ(Sent(withBody, "x-oss-empty"), "");
}

TEST(OssResourcePath, Encoding) {
    struct Case {
        QString object;
        const char* path;
    } const cases[] = {
        {"score/2019/exam1/a1.jpg", "/score/2019/exam1/a1.jpg"},
        {"a b.jpg", "/a%20b.jpg"},
        {"A&B", "/A%26B"},
        {QStringLiteral("标"), "/%E6%A0%87"},
        {"x+y%z?#=;", "/x%2By%25z%3F%23%3D%3B"},
        {"~-._/dir/", "/~-._/dir/"},
        {"/", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OssResourcePath(c.object), c.path) << c.object.toStdString();
    }
}

TEST(OssHttpDate, EnglishNamesInUtcWhateverTheLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        const char* name;
        QDateTime time;
        const char* text;
    } const cases[] = {
        {"Utc", QDateTime(QDate(2019, 11, 5), QTime(3, 4, 13), QTimeZone::utc()),
         "Tue, 05 Nov 2019 03:04:13 GMT"},
        {"OffsetConverted", QDateTime(QDate(2019, 11, 5), QTime(8, 4, 13), QTimeZone(8 * 3600)),
         "Tue, 05 Nov 2019 00:04:13 GMT"},
        {"DayBefore", QDateTime(QDate(2026, 3, 2), QTime(1, 0, 0), QTimeZone(8 * 3600)),
         "Sun, 01 Mar 2026 17:00:00 GMT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OssHttpDate(c.time), c.text) << c.name;
    }
    QLocale::setDefault(saved);
}

TEST(OssContentType, ByExtension) {
    struct Case {
        const char* file;
        const char* type;
    } const cases[] = {
        {"a1.jpg", "image/jpeg"},
        {"A1.JPEG", "image/jpeg"},
        {"scan.jpe", "image/jpeg"},
        {"b.bmp", "image/bmp"},
        {"notes.txt", "text/plain"},
        {"update.zip", "application/zip"},
        {"Tallisk.exe", "application/octet-stream"},
        {"title.png", "image/png"},
        {"archive.tar.gz", "application/x-gzip"},
        {"README", "application/octet-stream"},
        {"odd.unknownext", "application/octet-stream"},
        {"/srv/v2.1/README", "application/octet-stream"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OssContentType(c.file), c.type) << c.file;
    }
}

TEST(OssObjectKey, FolderNormalisation) {
    struct Case {
        const char* folder;
        const char* localFile;
        const char* key;
    } const cases[] = {
        {"/2019/exam1", "D:\\img\\a1.jpg", "score/2019/exam1/a1.jpg"},
        {"2019/exam1/", "/tmp/img/a1.jpg", "score/2019/exam1/a1.jpg"},
        {"model", "/srv/templates/t1.jpg", "score/model/t1.jpg"},
        {"Tallisk", "Tallisk.exe", "score/Tallisk/Tallisk.exe"},
        {"", "/tmp/a.jpg", "score/a.jpg"},
        {"/", "/tmp/a.jpg", "score/a.jpg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OssObjectKey(c.folder, c.localFile), c.key) << c.folder << " " << c.localFile;
    }
}

TEST(TAliOssOption, ValuesListsAndCopies) {
    TAliOssOption options;
    options.SetValue("Content-Type", "");
    EXPECT_TRUE(options.Contains("content-type"));
    EXPECT_EQ(options.GetValue("CONTENT-TYPE"), "");
    options.SetValue("content-type", "image/jpeg");
    EXPECT_EQ(options.Names(), QStringList({"Content-Type"})) << "first spelling kept";

    options.GetList("headers").SetValue("x-oss-a", "1");
    TAliOssOption copy(options);
    copy.GetList("headers").SetValue("x-oss-a", "2");
    EXPECT_EQ(options.FindList("headers")->GetValue("x-oss-a"), "1") << "copies are deep";

    TAliOssOption merged;
    merged.GetList("headers").SetValue("x-oss-b", "kept?");
    merged.Merge(copy);
    EXPECT_EQ(merged.FindList("headers")->GetValue("x-oss-a"), "2");
    EXPECT_FALSE(merged.FindList("headers")->Contains("x-oss-b"))
        << "a merged list replaces the list of the same name";
    copy.GetList("headers").SetValue("x-oss-a", "3");
    EXPECT_EQ(merged.FindList("headers")->GetValue("x-oss-a"), "2");

    TAliOssOption query;
    query.SetValue("uploadId", "u1");
    query.SetValue("acl", "");
    query.SetValue("partNumber", "2");
    query.GetList("nested");
    EXPECT_EQ(query.MergeQueries(), "acl=&partNumber=2&uploadId=u1");
    query.RemoveEmpty();
    EXPECT_EQ(query.Names(), QStringList({"nested", "partNumber", "uploadId"}));
    query.SetValue("nested", "flat");
    EXPECT_EQ(query.FindList("nested"), nullptr);
    EXPECT_EQ(query.GetValue("nested"), "flat");
}

TEST(TAliOss, RefusedArguments) {
    struct Case {
        const char* name;
        QString id, key, bucket, object;
        QString message;
    } const cases[] = {
        {"NoId", "", kSecret, "b", "o", QStringLiteral("未设置OSS服务的ACCESS ID")},
        {"NoKey", kId, "", "b", "o", QStringLiteral("未设置OSS服务的ACCESS KEY")},
        {"NoBucket", kId, kSecret, "", "o", QStringLiteral("Bucket不允许为空")},
        {"NoObject", kId, kSecret, "b", "", QStringLiteral("Object不允许为空")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TAliOss oss(c.id, c.key, "127.0.0.1:9");
            oss.wait = [](int) { FAIL() << "nothing may be sent"; };
            TAliOssReturnType result;
            oss.GetObject(c.bucket, c.object, TAliOssOption(), result);
            ADD_FAILURE() << "no error raised";
        } catch (const EAliOssException& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

}  // namespace
}  // namespace tallisk
