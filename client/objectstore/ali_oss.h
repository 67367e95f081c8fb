// Client of the cloud object store: REST requests signed with the store's
// version-1 header signature (HMAC-SHA1 over method, content headers, date,
// "x-oss-" headers and the resource), each sent with HttpExchange: the caller
// blocks without running an event loop, so a window can call it safely.
//
// A TAliOss lives on one thread for one short job; nothing is kept between
// requests. Usage:
//
//   TAliOss oss(id, secret, endpoint);       // raises EAliOssException
//   oss.SetEnableDomainStyle(true);
//   TAliOssReturnType result;
//   oss.GetObject(bucket, "score/model/t.jpg", TAliOssOption(), result);
//   if (result.status == 200) { ... result.body ... }
//   oss.GetObjectToFile(bucket, "score/model/t.jpg", "/data/t.jpg", TAliOssOption(), result);
#pragma once

#include "foundation/http_exchange.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace tallisk {

// Time one request may take, all its attempts and the waits between them
// together, before its size is counted: a small image or template fails
// within a minute however slowly or silently the store answers.
inline constexpr int kOssDeadlineMs = 45 * 1000;
// The slowest transfer allowed for: every byte uploaded, or announced by a
// download's answer, adds its time at this rate to the request's deadline
// (a 5 MB update package gets 80 s more, a 300 kB page 5 s).
inline constexpr qint64 kOssMinBytesPerSecond = 64 * 1024;
// Largest object GetObjectToFile takes: above any image or update package
// the store holds, and short of filling the disk for a broken store.
inline constexpr qint64 kOssMaxObjectBytes = qint64(4) << 30;

// Raised by the few store operations that refuse their arguments; the text is
// UTF-8.
class EAliOssException : public std::runtime_error {
  public:
    explicit EAliOssException(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Names and values describing one request. Names compare case-insensitively
// and keep the spelling of their first use; a value may be empty. An entry
// may carry a nested list instead of a value ("headers" holds the request's
// extra headers). Copies are deep.
class TAliOssOption {
  public:
    TAliOssOption() = default;
    TAliOssOption(const TAliOssOption& other);
    TAliOssOption& operator=(const TAliOssOption& other);
    TAliOssOption(TAliOssOption&&) noexcept = default;
    TAliOssOption& operator=(TAliOssOption&&) noexcept = default;
    ~TAliOssOption() = default;

    // Empty for a missing name or a nested list.
    QString GetValue(const QString& name) const;
    // Replaces whatever the name held, a nested list included.
    void SetValue(const QString& name, const QString& value);
    bool Contains(const QString& name) const;
    // The nested list of that name, created (replacing a value) when missing.
    TAliOssOption& GetList(const QString& name);
    // The nested list of that name, or null.
    const TAliOssOption* FindList(const QString& name) const;
    // Copies every entry of `other` over this list's entries of the same names.
    void Merge(const TAliOssOption& other);
    // "name=value" pairs of the value entries joined by "&", in name order.
    QString MergeQueries() const;
    // Drops the value entries whose value is empty; nested lists stay.
    void RemoveEmpty();
    // Names in case-insensitive order, as first spelled.
    QStringList Names() const;
    bool IsEmpty() const { return entries_.empty(); }

  private:
    struct Entry {
        QString name;
        QString value;
        std::unique_ptr<TAliOssOption> list;
    };
    std::map<QString, Entry> entries_;  // keyed by the lower-case name
};

// The answer of one request.
struct TAliOssReturnType {
    // HTTP status; 0 when no answer arrived (connection failure, time-out).
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> header;
    // The answer's body; empty when GetObjectToFile wrote it to the file.
    QByteArray body;
    // Why no answer arrived (time-out, refused connection, ...); empty on an
    // answer.
    QString error;
};

// Stands in for the wait between two attempts, so that tests need not sleep.
using TRetryWait = std::function<void(int milliseconds)>;

// Everything one attempt sends, worked out before sending.
struct TAliOssRequest {
    QByteArray method;
    QString url;
    // Sorted by name ignoring case; the Authorization header included. Headers
    // with an empty value are part of the signature's list but not sent.
    QList<QPair<QString, QString>> headers;
    QByteArray stringToSign;
    QString fileUpload;    // local file sent as the body, or empty
    QByteArray content;    // body text when there is no file
    QString fileDownload;  // local file a 200 answer's body goes to, or empty

    QList<QPair<QString, QString>> SentHeaders() const;
    QString Header(const QString& name) const;
};

class TAliOss {
  public:
    // Raises EAliOssException "未设置OSS服务的ACCESS ID" or
    // "未设置OSS服务的ACCESS KEY" for an empty id or secret.
    TAliOss(const QString& accessId, const QString& accessKey, const QString& hostName);

    void SetEnableDomainStyle(bool enable) { enable_domain_style = enable; }

    // GET of one object into `result` (its body at most max_body_bytes).
    // Raises EAliOssException "Bucket不允许为空", "Object不允许为空", the text
    // of OssObjectKeyProblem (nothing is sent then) or the text of an answer
    // past the size limit.
    void GetObject(const QString& bucket, const QString& object, const TAliOssOption& options,
                   TAliOssReturnType& result);

    // GET of one object (at most max_object_bytes) streamed into `localFile`,
    // which is replaced only by the whole body of a 200 answer; on any other
    // outcome it stays as it was and no partial file is left. Raises as
    // GetObject does, and when the file cannot be written.
    void GetObjectToFile(const QString& bucket, const QString& object, const QString& localFile,
                         const TAliOssOption& options, TAliOssReturnType& result);

    // PUT of one local file, its content type from the extension table unless
    // the options name one. Refused arguments ("Bucket不允许为空",
    // "Object不允许为空", "上传文件路径为空", "文件不存在", the text of OssObjectKeyProblem) are
    // logged; nothing is sent then and `result` stays as it was.
    void UploadFileByFile(const QString& bucket, const QString& object, const QString& path,
                          const TAliOssOption& options, TAliOssReturnType& result);

    // Builds, signs and sends the request the options describe; any status
    // other than 200 is tried again after 100, 400, 1600 and 6400 ms (with
    // max_retries 3), each attempt signed afresh. `result` holds the answer
    // of the last attempt. The attempts share one deadline (deadline_ms and
    // the time the body's size needs): no attempt is started or waited for
    // past it, and one cut off by it is not tried again. Raises EAliOssException when
    // the body file cannot be opened, the answer is past the size limit or
    // the download file cannot be written.
    void Auth(const TAliOssOption& options, TAliOssReturnType& result);

    // One attempt's request as Auth would send it now.
    TAliOssRequest BuildRequest(const TAliOssOption& options) const;

    bool debug_mode = false;
    int max_retries = 3;
    int redirects = 0;  // attempts already retried of the request in progress
    QString vhost;      // replaces the bucket host when set (host[:port])
    bool enable_domain_style = true;
    QString request_url;  // URL of the last attempt
    QString access_id;
    QString access_key;
    QString hostname;
    int port = 0;  // appended to the host when not 0
    bool use_ssl = false;
    // Longest silence of a transfer before it is given up.
    int timeout_ms = 60000;
    // Longest time of a whole request (every attempt and wait) before the
    // time its size needs at min_bytes_per_second; 0: no limit.
    int deadline_ms = kOssDeadlineMs;
    qint64 min_bytes_per_second = kOssMinBytesPerSecond;
    // Largest answer body held in memory (GetObject, error answers).
    qint64 max_body_bytes = kHttpDefaultMaxBodyBytes;
    // Largest object GetObjectToFile streams into its file.
    qint64 max_object_bytes = kOssMaxObjectBytes;
    // Empty: the calling thread sleeps.
    TRetryWait wait;

  private:
    void CheckGetArguments(const QString& bucket, const QString& object) const;
    // One attempt into `result`, given `deadlineMs` (0: none); false when
    // another would be pointless.
    bool SendOnce(const TAliOssRequest& request, TAliOssReturnType& result,
                  qint64 deadlineMs) const;
};

// The deadline of a whole request that sends or announces `bytes` of body:
// `baseMs` plus their time at `minBytesPerSecond` (0: no allowance).
qint64 OssRequestBudgetMs(qint64 baseMs, qint64 bytes, qint64 minBytesPerSecond);

// "/" + the key in UTF-8, percent-encoded except for unreserved characters
// and "/"; "&" thus travels as "%26". Empty for an empty key or "/".
QString OssResourcePath(const QString& object);

// Why the store is not asked for the key: an empty segment (a leading or
// trailing "/", "a//b") or a "." or ".." segment, which the store or a proxy
// before it may fold into another key. Empty for an acceptable key. The text
// names the key, cut to a readable length.
QString OssObjectKeyProblem(const QString& object);

// The HTTP date form, e.g. "Tue, 05 Nov 2019 03:04:13 GMT", of a time in UTC.
QString OssHttpDate(const QDateTime& time);

// Base64 of the HMAC-SHA1 of `stringToSign` keyed with the secret.
QByteArray OssSignature(const QByteArray& secret, const QByteArray& stringToSign);

// Content type of a file by the text after the last "." of its name, ignoring
// case; "application/octet-stream" when the name has no dot or the
// extension is not in the table.
QString OssContentType(const QString& fileName);

}  // namespace tallisk
