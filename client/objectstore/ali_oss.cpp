#include "objectstore/ali_oss.h"

#include "foundation/http_exchange.h"
#include "foundation/log.h"
#include "foundation/log_categories.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QSysInfo>
#include <QThread>
#include <QUrl>
#include <QVersionNumber>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tallisk {

namespace {

const QString kHeaderContentMd5 = QStringLiteral("Content-Md5");
const QString kHeaderContentType = QStringLiteral("Content-Type");
const QString kHeaderDate = QStringLiteral("Date");
const QString kHeaderHost = QStringLiteral("Host");
const QString kOctetStream = QStringLiteral("application/octet-stream");
// Keys in messages are cut to this many characters: a platform's folder may
// be anything.
constexpr qsizetype kKeyShownChars = 200;

// The request's path as sent (bucket and key), cut for a log line; never its
// headers, which carry the signature.
QString ShownPath(const QUrl& url) {
    const QString path = url.path();
    return path.size() > kKeyShownChars ? path.left(kKeyShownChars) + QStringLiteral("…") : path;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// "Mozilla/3.0 (compatible; TAliOss 1.0.0; Linux 6.1)": the system part names
// the kernel this runs on, major and minor version.
QByteArray UserAgent() {
    const QVersionNumber kernel = QVersionNumber::fromString(QSysInfo::kernelVersion());
    const QString system =
        QSysInfo::kernelType().isEmpty()
            ? QStringLiteral("Unknown")
            : QSysInfo::kernelType().left(1).toUpper() + QSysInfo::kernelType().mid(1);
    return QStringLiteral("Mozilla/3.0 (compatible; TAliOss 1.0.0; %1 %2.%3)")
        .arg(system)
        .arg(kernel.majorVersion())
        .arg(kernel.minorVersion())
        .toUtf8();
}

// Sets `redirects` back to 0 however a request ends.
// Bytes the request sends: its body file's size or its content's.
qint64 UploadBytes(const TAliOssRequest& request) {
    return request.fileUpload.isEmpty() ? request.content.size()
                                        : QFileInfo(request.fileUpload).size();
}

class RedirectsReset {
  public:
    explicit RedirectsReset(int& redirects) : redirects_(redirects) {}
    ~RedirectsReset() { redirects_ = 0; }
    RedirectsReset(const RedirectsReset&) = delete;
    RedirectsReset& operator=(const RedirectsReset&) = delete;

  private:
    int& redirects_;
};

const QHash<QString, QString>& ContentTypeTable() {
    static const QHash<QString, QString> table = {
        {"ai", "application/postscript"},
        {"aif", "audio/x-aiff"},
        {"aifc", "audio/x-aiff"},
        {"aiff", "audio/x-aiff"},
        {"asc", "text/plain"},
        {"au", "audio/basic"},
        {"avi", "video/x-msvideo"},
        {"bin", "application/octet-stream"},
        {"bmp", "image/bmp"},
        {"bz2", "application/x-bzip2"},
        {"css", "text/css"},
        {"csv", "text/csv"},
        {"dll", "application/octet-stream"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"dtd", "application/xml-dtd"},
        {"eps", "application/postscript"},
        {"exe", "application/octet-stream"},
        {"gif", "image/gif"},
        {"gz", "application/x-gzip"},
        {"htm", "text/html"},
        {"html", "text/html"},
        {"ico", "image/x-icon"},
        {"ini", "text/plain"},
        {"jpe", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"jpg", "image/jpeg"},
        {"js", "application/x-javascript"},
        {"json", "application/json"},
        {"log", "text/plain"},
        {"mid", "audio/midi"},
        {"midi", "audio/midi"},
        {"mov", "video/quicktime"},
        {"mp3", "audio/mpeg"},
        {"mp4", "video/mp4"},
        {"mpe", "video/mpeg"},
        {"mpeg", "video/mpeg"},
        {"mpg", "video/mpeg"},
        {"pdf", "application/pdf"},
        {"png", "image/png"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"ps", "application/postscript"},
        {"qt", "video/quicktime"},
        {"rar", "application/x-rar-compressed"},
        {"rtf", "text/rtf"},
        {"svg", "image/svg+xml"},
        {"swf", "application/x-shockwave-flash"},
        {"tar", "application/x-tar"},
        {"tgz", "application/x-compressed"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"txt", "text/plain"},
        {"wav", "audio/x-wav"},
        {"webp", "image/webp"},
        {"xhtml", "application/xhtml+xml"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"xml", "text/xml"},
        {"zip", "application/zip"},
    };
    return table;
}

}  // namespace

// ---------------------------------------------------------------- options

TAliOssOption::TAliOssOption(const TAliOssOption& other) {
    Merge(other);
}

TAliOssOption& TAliOssOption::operator=(const TAliOssOption& other) {
    if (this != &other) {
        entries_.clear();
        Merge(other);
    }
    return *this;
}

QString TAliOssOption::GetValue(const QString& name) const {
    const auto it = entries_.find(name.toLower());
    return it == entries_.end() || it->second.list ? QString() : it->second.value;
}

void TAliOssOption::SetValue(const QString& name, const QString& value) {
    Entry& entry = entries_[name.toLower()];
    if (entry.name.isEmpty()) {
        entry.name = name;
    }
    entry.value = value;
    entry.list.reset();
}

bool TAliOssOption::Contains(const QString& name) const {
    return entries_.count(name.toLower()) != 0;
}

TAliOssOption& TAliOssOption::GetList(const QString& name) {
    Entry& entry = entries_[name.toLower()];
    if (entry.name.isEmpty()) {
        entry.name = name;
    }
    if (!entry.list) {
        entry.value.clear();
        entry.list = std::make_unique<TAliOssOption>();
    }
    return *entry.list;
}

const TAliOssOption* TAliOssOption::FindList(const QString& name) const {
    const auto it = entries_.find(name.toLower());
    return it == entries_.end() ? nullptr : it->second.list.get();
}

void TAliOssOption::Merge(const TAliOssOption& other) {
    if (&other == this) {
        return;
    }
    for (const auto& [key, entry] : other.entries_) {
        if (entry.list) {
            TAliOssOption& list = GetList(entry.name);
            list = *entry.list;
        } else {
            SetValue(entry.name, entry.value);
        }
    }
}

QString TAliOssOption::MergeQueries() const {
    QStringList pairs;
    for (const auto& [key, entry] : entries_) {
        if (!entry.list) {
            pairs << entry.name + u'=' + entry.value;
        }
    }
    return pairs.join(u'&');
}

void TAliOssOption::RemoveEmpty() {
    std::erase_if(entries_, [](const auto& item) {
        return !item.second.list && item.second.value.isEmpty();
    });
}

QStringList TAliOssOption::Names() const {
    QStringList names;
    for (const auto& [key, entry] : entries_) {
        names << entry.name;
    }
    return names;
}

// ---------------------------------------------------------------- request

QList<QPair<QString, QString>> TAliOssRequest::SentHeaders() const {
    QList<QPair<QString, QString>> sent;
    for (const auto& header : headers) {
        if (!header.second.isEmpty()) {
            sent << header;
        }
    }
    return sent;
}

QString TAliOssRequest::Header(const QString& name) const {
    for (const auto& header : headers) {
        if (SameName(header.first, name)) {
            return header.second;
        }
    }
    return QString();
}

// ---------------------------------------------------------------- helpers

qint64 OssRequestBudgetMs(qint64 baseMs, qint64 bytes, qint64 minBytesPerSecond) {
    if (minBytesPerSecond <= 0 || bytes <= 0) {
        return baseMs;
    }
    return baseMs + bytes * 1000 / minBytesPerSecond;
}

QString OssResourcePath(const QString& object) {
    if (object.isEmpty() || object == QStringLiteral("/")) {
        return QString();
    }
    // Everything but unreserved characters is escaped, so "&", "+", "?", "#"
    // and "%" in a key reach the store as themselves.
    return u'/' + QString::fromLatin1(QUrl::toPercentEncoding(object, "/"));
}

QString OssObjectKeyProblem(const QString& object) {
    const QStringList segments = object.split(u'/');
    const bool acceptable = std::none_of(segments.begin(), segments.end(), [](const QString& s) {
        return s.isEmpty() || s == QStringLiteral(".") || s == QStringLiteral("..");
    });
    if (acceptable) {
        return QString();
    }
    const QString shown =
        object.size() > kKeyShownChars ? object.left(kKeyShownChars) + QStringLiteral("…") : object;
    return QStringLiteral("Object名称含空段或\".\"、\"..\"段，不予请求: ") + shown;
}

QString OssHttpDate(const QDateTime& time) {
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")) +
           QStringLiteral(" GMT");
}

QByteArray OssSignature(const QByteArray& secret, const QByteArray& stringToSign) {
    return QMessageAuthenticationCode::hash(stringToSign, secret, QCryptographicHash::Sha1)
        .toBase64();
}

QString OssContentType(const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) {
        return kOctetStream;
    }
    return ContentTypeTable().value(name.mid(dot + 1).toLower(), kOctetStream);
}

// ---------------------------------------------------------------- TAliOss

TAliOss::TAliOss(const QString& accessId, const QString& accessKey, const QString& hostName)
    : access_id(accessId), access_key(accessKey), hostname(hostName) {
    if (access_id.isEmpty()) {
        throw EAliOssException(QStringLiteral("未设置OSS服务的ACCESS ID"));
    }
    if (access_key.isEmpty()) {
        throw EAliOssException(QStringLiteral("未设置OSS服务的ACCESS KEY"));
    }
}

void TAliOss::CheckGetArguments(const QString& bucket, const QString& object) const {
    if (bucket.isEmpty()) {
        throw EAliOssException(QStringLiteral("Bucket不允许为空"));
    }
    if (object.isEmpty()) {
        throw EAliOssException(QStringLiteral("Object不允许为空"));
    }
    const QString problem = OssObjectKeyProblem(object);
    if (!problem.isEmpty()) {
        throw EAliOssException(problem);
    }
}

void TAliOss::GetObject(const QString& bucket, const QString& object, const TAliOssOption& options,
                        TAliOssReturnType& result) {
    CheckGetArguments(bucket, object);
    TAliOssOption request(options);
    request.SetValue(QStringLiteral("bucket"), bucket);
    request.SetValue(QStringLiteral("object"), object);
    request.SetValue(QStringLiteral("method"), QStringLiteral("GET"));
    Auth(request, result);
}

void TAliOss::GetObjectToFile(const QString& bucket, const QString& object,
                              const QString& localFile, const TAliOssOption& options,
                              TAliOssReturnType& result) {
    TAliOssOption request(options);
    request.SetValue(QStringLiteral("fileDownload"), localFile);
    GetObject(bucket, object, request, result);
}

void TAliOss::UploadFileByFile(const QString& bucket, const QString& object, const QString& path,
                               const TAliOssOption& options, TAliOssReturnType& result) {
    try {
        if (bucket.isEmpty()) {
            throw EAliOssException(QStringLiteral("Bucket不允许为空"));
        }
        if (object.isEmpty()) {
            throw EAliOssException(QStringLiteral("Object不允许为空"));
        }
        if (const QString problem = OssObjectKeyProblem(object); !problem.isEmpty()) {
            throw EAliOssException(problem);
        }
        if (path.isEmpty()) {
            throw EAliOssException(QStringLiteral("上传文件路径为空"));
        }
        if (!QFileInfo(path).isFile()) {
            throw EAliOssException(QStringLiteral("文件不存在"));
        }
    } catch (const EAliOssException& error) {
        WriteLog(QStringLiteral("TAliOss.UploadFileByFile"), error.message(), LogError);
        return;
    }
    TAliOssOption request(options);
    request.SetValue(QStringLiteral("bucket"), bucket);
    request.SetValue(QStringLiteral("object"), object);
    request.SetValue(QStringLiteral("method"), QStringLiteral("PUT"));
    request.SetValue(QStringLiteral("fileUpload"), path);
    if (request.GetValue(kHeaderContentType).isEmpty()) {
        request.SetValue(kHeaderContentType, OssContentType(path));
    }
    request.GetList(QStringLiteral("headers"))
        .SetValue(QStringLiteral("Content-Length"), QString::number(QFileInfo(path).size()));
    Auth(request, result);
}

TAliOssRequest TAliOss::BuildRequest(const TAliOssOption& options) const {
    TAliOssRequest request;
    request.method = options.GetValue(QStringLiteral("method")).toUpper().toLatin1();
    if (request.method.isEmpty()) {
        request.method = "GET";
    }
    const QString bucket = options.GetValue(QStringLiteral("bucket"));
    const QString object = options.GetValue(QStringLiteral("object"));

    QString host;
    if (enable_domain_style && !vhost.isEmpty()) {
        host = vhost;
    } else {
        host = enable_domain_style && !bucket.isEmpty() ? bucket + u'.' + hostname : hostname;
        if (port != 0) {
            host += u':' + QString::number(port);
        }
    }

    const QString resource = OssResourcePath(object);
    QString path = resource;
    if (!enable_domain_style && !bucket.isEmpty()) {
        path = u'/' + bucket + resource;
    }
    if (path.isEmpty()) {
        path = QStringLiteral("/");
    }

    // Sub-resources are signed; a plain query is not.
    QStringList subResources;
    const QString subResource = options.GetValue(QStringLiteral("sub_resource"));
    if (!subResource.isEmpty()) {
        subResources << subResource;
    }
    for (const QString& name : {QStringLiteral("partNumber"), QStringLiteral("uploadId")}) {
        const QString value = options.GetValue(name);
        if (!value.isEmpty()) {
            subResources << name + u'=' + value;
        }
    }
    QString query = subResources.join(u'&');
    const QString queryString = options.GetValue(QStringLiteral("query_string"));
    if (!queryString.isEmpty()) {
        query += (query.isEmpty() ? QString() : QStringLiteral("&")) + queryString;
    }
    request.url = (use_ssl ? QStringLiteral("https://") : QStringLiteral("http://")) + host + path +
                  (query.isEmpty() ? QString() : u'?' + query);

    request.fileUpload = options.GetValue(QStringLiteral("fileUpload"));
    request.content = options.GetValue(QStringLiteral("content")).toUtf8();
    request.fileDownload = options.GetValue(QStringLiteral("fileDownload"));

    TAliOssOption headers;
    headers.SetValue(
        kHeaderContentMd5,
        request.content.isEmpty()
            ? QString()
            : QString::fromLatin1(
                  QCryptographicHash::hash(request.content, QCryptographicHash::Md5).toBase64()));
    const QString contentType = options.GetValue(kHeaderContentType);
    headers.SetValue(kHeaderContentType, contentType.isEmpty()
                                             ? QStringLiteral("application/x-www-form-urlencoded")
                                             : contentType);
    const QString date = options.GetValue(kHeaderDate);
    headers.SetValue(kHeaderDate,
                     date.isEmpty() ? OssHttpDate(QDateTime::currentDateTimeUtc()) : date);
    headers.SetValue(kHeaderHost, host);
    if (const TAliOssOption* extra = options.FindList(QStringLiteral("headers"))) {
        headers.Merge(*extra);
    }

    QByteArray toSign = request.method + '\n';
    for (const QString& name : headers.Names()) {
        const QString value = headers.GetValue(name);
        request.headers << qMakePair(name, value);
        if (SameName(name, kHeaderContentMd5) || SameName(name, kHeaderContentType) ||
            SameName(name, kHeaderDate)) {
            toSign += value.toUtf8() + '\n';
        } else if (name.startsWith(QStringLiteral("x-oss-"), Qt::CaseInsensitive)) {
            toSign += name.toLower().toUtf8() + ':' + value.toUtf8() + '\n';
        }
    }
    toSign += '/' + bucket.toUtf8() + QUrl::fromPercentEncoding(resource.toLatin1()).toUtf8();
    if (!subResources.isEmpty()) {
        toSign += '?' + QUrl::fromPercentEncoding(subResources.join(u'&').toUtf8()).toUtf8();
    }
    request.stringToSign = toSign;

    const QString authorization = QStringLiteral("OSS ") + access_id + u':' +
                                  QString::fromLatin1(OssSignature(access_key.toUtf8(), toSign));
    const QString authorizationName = QStringLiteral("Authorization");
    qsizetype at = 0;
    while (at < request.headers.size() &&
           request.headers[at].first.compare(authorizationName, Qt::CaseInsensitive) < 0) {
        ++at;
    }
    request.headers.insert(at, qMakePair(authorizationName, authorization));
    return request;
}

bool TAliOss::SendOnce(const TAliOssRequest& request, TAliOssReturnType& result,
                       qint64 deadlineMs) const {
    result.header.clear();
    result.body.clear();
    result.error.clear();

    THttpRequest http;
    http.method = request.method;
    http.url = QUrl::fromEncoded(request.url.toUtf8(), QUrl::StrictMode);
    http.transferTimeoutMs = timeout_ms;
    http.deadlineMs =
        static_cast<int>(std::clamp<qint64>(deadlineMs, 0, std::numeric_limits<int>::max()));
    http.minBytesPerSecond = request.fileDownload.isEmpty() ? 0 : min_bytes_per_second;
    http.headers << qMakePair(QByteArrayLiteral("User-Agent"), UserAgent());
    for (const auto& [name, value] : request.SentHeaders()) {
        http.headers << qMakePair(name.toUtf8(), value.toUtf8());
    }
    http.bodyFile = request.fileUpload;
    http.body = request.content;
    http.responseFile = request.fileDownload;
    http.maxBodyBytes = request.fileDownload.isEmpty() ? max_body_bytes : max_object_bytes;

    QElapsedTimer clock;
    clock.start();
    const THttpReply reply = HttpExchange(http);
    qCDebug(lcObjectStore).noquote()
        << request.method << http.url.host() << ShownPath(http.url) << "->"
        << (reply.failure == THttpFailure::None ? QString::number(reply.status) : reply.error)
        << "in" << clock.elapsed() << "ms"
        << (request.fileDownload.isEmpty() ? QString()
                                           : QStringLiteral("into ") + request.fileDownload);
    // Refusals on this side: the same request would meet them again.
    switch (reply.failure) {
        case THttpFailure::TooLarge:
            throw EAliOssException(http.url.path() + QStringLiteral(": ") + reply.error);
        case THttpFailure::BodyFile:
        case THttpFailure::ResponseFile:
            throw EAliOssException(reply.error);
        case THttpFailure::None:
        case THttpFailure::InvalidAddress:
        case THttpFailure::TimedOut:
        case THttpFailure::Network:
            break;
    }
    if (reply.failure == THttpFailure::TimedOut) {
        // Names the peer, so that the log tells a slow store from a slow network elsewhere.
        qCWarning(lcObjectStore).noquote() << request.method << ShownPath(http.url) << reply.error;
    }
    result.status = reply.status;
    result.header = reply.headers;
    result.body = reply.body;
    result.error = reply.error;
    return !reply.pastDeadline;
}

void TAliOss::Auth(const TAliOssOption& options, TAliOssReturnType& result) {
    const RedirectsReset reset(redirects);
    QElapsedTimer clock;
    clock.start();
    qint64 budget = 0;
    for (;;) {
        const TAliOssRequest request = BuildRequest(options);
        request_url = request.url;
        if (budget == 0 && deadline_ms > 0) {
            budget = OssRequestBudgetMs(deadline_ms, UploadBytes(request), min_bytes_per_second);
        }
        const qint64 left = budget > 0 ? std::max<qint64>(budget - clock.elapsed(), 1) : 0;
        const bool worthAnother = SendOnce(request, result, left);
        if (result.status == 200 || !worthAnother || redirects > max_retries) {
            return;
        }
        const int milliseconds = static_cast<int>(std::pow(4.0, redirects) * 100);
        if (budget > 0 && clock.elapsed() + milliseconds >= budget) {
            qCWarning(lcObjectStore).noquote()
                << request.method << ShownPath(QUrl(request.url)) << "given up after"
                << clock.elapsed() << "ms:"
                << (result.error.isEmpty() ? QStringLiteral("status %1").arg(result.status)
                                           : result.error);
            return;
        }
        qCDebug(lcObjectStore) << "status" << result.status << "- trying again in" << milliseconds
                               << "ms";
        if (wait) {
            wait(milliseconds);
        } else {
            QThread::msleep(static_cast<unsigned long>(milliseconds));
        }
        ++redirects;
    }
}

}  // namespace tallisk
