/*
 * Builds SOAP requests for each platform operation and turns the replies into typed records. Each
 * operation method names its parts with the text, bean or textArray helpers and passes them to
 * CallRecord, or to Call directly for getCurrentTime. Call encodes the envelope in the service
 * namespace and posts it through the transport with the proxy's timeout. It logs the operation,
 * sizes and time, then decodes the reply and checks fault, HTTP status and wrapper name before
 * returning the first part's value. THttpTransport turns one HTTP exchange into a status and body,
 * or into an EWebServiceError with the address cut short and any password masked. ServiceTimeoutMs
 * and DefaultSoapTransport supply a proxy's timeout and transport.
 */
#include "service/zelk_service.h"

#include "foundation/http_exchange.h"
#include "foundation/log_categories.h"
#include "foundation/settings.h"
#include "service/record_values.h"

#include <QElapsedTimer>
#include <QUrl>

namespace tallisk {

namespace {

// Used when WEB/Timeout is missing, not a number, or outside the accepted range.
constexpr int kDefaultTimeoutSeconds = 30;
// The address in a message is cut to this many characters: config.ini may
// hold anything.
constexpr qsizetype kAddressShownChars = 200;

// A named part holding a plain text value; an empty string is sent as empty text.
soap::Part text(const char* name, const QString& value) {
    return {QLatin1String(name), soap::Value::makeText(value)};
}

// A null record becomes an explicit nil typed with R::kType in the bean namespace, so the part is
// still present in the request. A non-null record is converted field by field through
// recordToValue.
template <class R>
soap::Part bean(const char* name, const R* record) {
    if (record == nullptr) {
        return {QLatin1String(name), soap::Value::makeNil({QLatin1String(soap::kBeanNamespace),
                                                           QLatin1String(R::kType)})};
    }
    return {QLatin1String(name), recordToValue(*record)};
}

// A typed array of schema strings, with one item per entry in list order; an empty list gives an
// empty array.
soap::Part textArray(const char* name, const QStringList& values) {
    soap::Value array =
        soap::Value::makeArray({QLatin1String(soap::kSchemaNamespace), QStringLiteral("string")});
    for (const QString& value : values) {
        array.items.append(soap::Value::makeText(value));
    }
    return {QLatin1String(name), std::move(array)};
}

// User name and password are removed before display. Longer addresses keep their first 200
// characters plus "…", e.g. a 250-character address loses its last 50.
QString ShownAddress(const QUrl& url) {
    const QString text = url.toDisplayString(QUrl::RemoveUserInfo);
    return text.size() > kAddressShownChars ? text.left(kAddressShownChars) + QStringLiteral("…")
                                            : text;
}

}  // namespace

// Sends one SOAP envelope and returns the status and body of any answer, including non-200 ones,
// which Call judges later. Every failure becomes an EWebServiceError whose text never contains the
// full address or its password.
THttpAnswer THttpTransport::post(const QString& endpoint, const QByteArray& envelope,
                                 int timeoutMs) {
    THttpRequest request;
    request.method = "POST";
    request.url = QUrl(endpoint);
    // The UTF-8 XML content type and a SOAPAction header carrying an empty quoted value.
    request.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"\""}};
    request.body = envelope;
    request.transferTimeoutMs = timeoutMs;
    // Both limits receive the same configured value.
    request.deadlineMs = timeoutMs;
    // The reply body is capped at kSoapMaxReplyBytes, and a larger reply is reported as TooLarge
    // below.
    request.maxBodyBytes = kSoapMaxReplyBytes;
    const THttpReply reply = HttpExchange(request);
    switch (reply.failure) {
        case THttpFailure::None:
            return {reply.status, reply.body};
        case THttpFailure::InvalidAddress:
            throw EWebServiceError(QStringLiteral("invalid service address: ") +
                                   ShownAddress(request.url));
        case THttpFailure::TimedOut:
            throw EWebServiceError(QStringLiteral("no answer from %1 within %2 s")
                                       .arg(ShownAddress(request.url))
                                       .arg(timeoutMs / 1000.0));
        case THttpFailure::TooLarge:
            throw EWebServiceError(
                QStringLiteral("the answer from %1 is larger than %2 MB, refused")
                    .arg(ShownAddress(request.url))
                    .arg(kSoapMaxReplyBytes >> 20));
        case THttpFailure::BodyFile:
        case THttpFailure::ResponseFile:
        case THttpFailure::Network:
            // These failures fall through to the generic message built from Qt's error text below.
            break;
    }
    // Qt's texts name the address; a password in it must not reach the log.
    QString text = reply.error;
    if (!request.url.password().isEmpty()) {
        // Every occurrence of the password is replaced, e.g. a password pw in the address appears
        // as *** in the logged text.
        text.replace(request.url.password(), QStringLiteral("***"));
    }
    throw EWebServiceError(text);
}

std::shared_ptr<TSoapTransport> DefaultSoapTransport() {
    // Created once on first use, with thread-safe static initialisation. Every proxy built with
    // the default shares this one transport.
    static const std::shared_ptr<TSoapTransport> transport = std::make_shared<THttpTransport>();
    return transport;
}

// Reads WEB/Timeout in seconds, which may be fractional, and returns milliseconds, e.g. "2.5"
// gives 2500. A value that does not parse, is not positive, or is above 86,400 seconds gives
// 30,000. The upper bound keeps the result, at most 86,400,000, within an int.
int ServiceTimeoutMs() {
    bool ok = false;
    const double seconds = ReadString(QStringLiteral("WEB"), QStringLiteral("Timeout"),
                                      QString::number(kDefaultTimeoutSeconds))
                               .trimmed()
                               .toDouble(&ok);
    if (!ok || seconds <= 0 || seconds > 24 * 3600) {
        return kDefaultTimeoutSeconds * 1000;
    }
    return static_cast<int>(seconds * 1000);
}

TZelkService::TZelkService(QString endpoint, soap::Namespaces namespaces, int timeoutMs,
                           std::shared_ptr<TSoapTransport> transport)
    : endpoint_(std::move(endpoint)),
      namespaces_(std::move(namespaces)),
      timeoutMs_(timeoutMs),
      transport_(std::move(transport)) {}

// The request is encoded before the clock starts, so the logged time covers only the exchange and
// the wait.
soap::Value TZelkService::Call(const QString& operation, const QList<soap::Part>& arguments) {
    const QByteArray request = soap::encodeRequest(namespaces_.service, operation, arguments);
    // The envelope carries the password or the token: only the operation,
    // the sizes, the status and the time are logged.
    QElapsedTimer clock;
    clock.start();
    THttpAnswer answer;
    try {
        // Only EWebServiceError is caught here, logged with the elapsed time, and rethrown
        // unchanged. Any other exception passes through unlogged.
        answer = transport_->post(endpoint_, request, timeoutMs_);
    } catch (const EWebServiceError& error) {
        qCDebug(lcService).noquote()
            << operation << "failed after" << clock.elapsed() << "ms:" << error.message();
        throw;
    }
    qCDebug(lcService).noquote() << operation << "to" << ShownAddress(QUrl(endpoint_)) << "HTTP"
                                 << answer.status << request.size() << "bytes sent,"
                                 << answer.body.size() << "received in" << clock.elapsed() << "ms";
    soap::Message message;
    try {
        // The body is decoded before the status is judged, so a fault sent with an error status
        // still reaches the fault check.
        message = soap::decodeEnvelope(answer.body);
    } catch (const soap::ESoapError& error) {
        // An undecodable body with a non-200 status is reported by status, e.g. an HTML error page
        // with 502 gives "HTTP 502 from the service". With status 200 the decoder's own message is
        // used.
        if (answer.status != 200) {
            throw EWebServiceError(QStringLiteral("HTTP %1 from the service").arg(answer.status));
        }
        throw EWebServiceError(error.message());
    }
    if (message.isFault) {
        // The fault string is preferred, and an empty string falls back to the fault code.
        throw EWebServiceError(message.fault.string.isEmpty() ? message.fault.code
                                                              : message.fault.string);
    }
    // Reached only for a decodable non-fault reply, so a well-formed envelope with a non-200
    // status is still refused.
    if (answer.status != 200) {
        throw EWebServiceError(QStringLiteral("HTTP %1 from the service").arg(answer.status));
    }
    // The wrapper must be the operation name plus "Response", e.g. "findScanInfoResponse" for
    // findScanInfo, and must hold at least one part.
    if (message.wrapper.name != operation + QStringLiteral("Response") || message.parts.isEmpty()) {
        throw EWebServiceError(QStringLiteral("unexpected answer to ") + operation +
                               QStringLiteral(": ") + message.wrapper.name);
    }
    // Only the first part's value is returned; any further parts are ignored.
    return message.parts.first().second;
}

template <class R>
R TZelkService::CallRecord(const QString& operation, const QList<soap::Part>& arguments) {
    const soap::Value value = Call(operation, arguments);
    // Anything but a structure, such as nil or text, is reported as an empty answer before any
    // field is read.
    if (value.kind != soap::Value::Struct) {
        throw EWebServiceError(QStringLiteral("empty answer to ") + operation);
    }
    return recordFromValue<R>(value);
}

ReturnScanInfo TZelkService::findScanInfo(const QString& tokenId, const QString& exam_type,
                                          const QString& examId, const QString& courseId) {
    // Part names go out exactly as written, so exam_type here and examType in other operations
    // must each keep their spelling. The parts are sent in list order.
    return CallRecord<ReturnScanInfo>(QStringLiteral("findScanInfo"),
                                      {text("tokenId", tokenId), text("exam_type", exam_type),
                                       text("examId", examId), text("courseId", courseId)});
}

ReturnBase TZelkService::uploadModel(const QString& tokenId, const PaperModelInfo* paperModelInfo) {
    // A null paperModelInfo is still sent, as a typed nil part.
    return CallRecord<ReturnBase>(
        QStringLiteral("uploadModel"),
        {text("tokenId", tokenId), bean("paperModelInfo", paperModelInfo)});
}

ReturnBase TZelkService::uploadScore(const QString& tokenId, const PaperScoreInfo* paperScoreInfo) {
    return CallRecord<ReturnBase>(
        QStringLiteral("uploadScore"),
        {text("tokenId", tokenId), bean("paperScoreInfo", paperScoreInfo)});
}

ReturnUserLogin TZelkService::userLogin(const QString& loginName, const QString& loginPassword,
                                        const QString& type, const QString& version) {
    // The password travels as a plain text part; Call keeps the envelope itself out of the log.
    return CallRecord<ReturnUserLogin>(
        QStringLiteral("userLogin"),
        {text("loginName", loginName), text("loginPassword", loginPassword), text("type", type),
         text("version", version)});
}

QString TZelkService::getCurrentTime() {
    const soap::Value value = Call(QStringLiteral("getCurrentTime"), {});
    // The time must come back as text; any other value kind is refused.
    if (value.kind != soap::Value::Text) {
        throw EWebServiceError(QStringLiteral("empty answer to getCurrentTime"));
    }
    return value.text;
}

ReturnClassCourse TZelkService::getClassCourse(const QString& tokenId) {
    return CallRecord<ReturnClassCourse>(QStringLiteral("getClassCourse"),
                                         {text("tokenId", tokenId)});
}

ReturnItemExamStudent TZelkService::getItemExamStudentList(const QString& tokenId,
                                                           const QString& examInfoId) {
    return CallRecord<ReturnItemExamStudent>(
        QStringLiteral("getItemExamStudentList"),
        {text("tokenId", tokenId), text("examInfoId", examInfoId)});
}

ReturnExceptionPaper TZelkService::getExceptionPaper(const QString& tokenId, const QString& examId,
                                                     const QString& examType) {
    return CallRecord<ReturnExceptionPaper>(
        QStringLiteral("getExceptionPaper"),
        {text("tokenId", tokenId), text("examId", examId), text("examType", examType)});
}

ReturnStudentInfo TZelkService::getStudentInfo(const QString& tokenId, const QStringList& classIds,
                                               const QString& timeStamp) {
    // classIds is sent as a string array between the token and the timestamp.
    return CallRecord<ReturnStudentInfo>(
        QStringLiteral("getStudentInfo"),
        {text("tokenId", tokenId), textArray("classIds", classIds), text("timeStamp", timeStamp)});
}

ReturnItemExam TZelkService::getItemExamList(const QString& tokenId, const QString& examType) {
    return CallRecord<ReturnItemExam>(QStringLiteral("getItemExamList"),
                                      {text("tokenId", tokenId), text("examType", examType)});
}

ReturnPaperLabel TZelkService::getPaperLabelList(const QString& tokenId) {
    return CallRecord<ReturnPaperLabel>(QStringLiteral("getPaperLabelList"),
                                        {text("tokenId", tokenId)});
}

ReturnPaperInfo TZelkService::getPaperInfoList(const QString& tokenId) {
    return CallRecord<ReturnPaperInfo>(QStringLiteral("getPaperInfoList"),
                                       {text("tokenId", tokenId)});
}

ReturnStudentInfo TZelkService::getStudentListByScore(const QString& tokenId,
                                                      const QString& classId,
                                                      const QString& qrcodeStr) {
    return CallRecord<ReturnStudentInfo>(
        QStringLiteral("getStudentListByScore"),
        {text("tokenId", tokenId), text("classId", classId), text("qrcodeStr", qrcodeStr)});
}

ReturnItemExamCoursInfo TZelkService::getItemExamCoursInfo(const QString& tokenId,
                                                           const QString& examInfoId,
                                                           const QString& examType) {
    return CallRecord<ReturnItemExamCoursInfo>(
        QStringLiteral("getItemExamCoursInfo"),
        {text("tokenId", tokenId), text("examInfoId", examInfoId), text("examType", examType)});
}

ReturnStudentInfo TZelkService::getStudentListLackByScore(const QString& tokenId,
                                                          const QString& classId,
                                                          const QString& qrcodeStr) {
    return CallRecord<ReturnStudentInfo>(
        QStringLiteral("getStudentListLackByScore"),
        {text("tokenId", tokenId), text("classId", classId), text("qrcodeStr", qrcodeStr)});
}

ReturnStudentInfo TZelkService::getSingleStudentInfo(const QString& tokenId,
                                                     const QString& userName,
                                                     const QString& studentNumber) {
    return CallRecord<ReturnStudentInfo>(QStringLiteral("getSingleStudentInfo"),
                                         {text("tokenId", tokenId), text("userName", userName),
                                          text("studentNumber", studentNumber)});
}

StudentInfoBean TZelkService::getStudentByNumber(const QString& tokenId,
                                                 const QString& studentNumber,
                                                 const QString& qrcodeStr) {
    return CallRecord<StudentInfoBean>(
        QStringLiteral("getStudentByNumber"),
        {text("tokenId", tokenId), text("studentNumber", studentNumber),
         text("qrcodeStr", qrcodeStr)});
}

StudentInfoBean TZelkService::getStudentByNumberUnified(const QString& tokenId,
                                                        const QString& studentNumber,
                                                        const QString& examType,
                                                        const QString& examInfoId) {
    return CallRecord<StudentInfoBean>(
        QStringLiteral("getStudentByNumberUnified"),
        {text("tokenId", tokenId), text("studentNumber", studentNumber), text("examType", examType),
         text("examInfoId", examInfoId)});
}

ReturnPaperPosition TZelkService::getPaperPosition(const QString& tokenId,
                                                   const QString& qrcodeStr) {
    return CallRecord<ReturnPaperPosition>(
        QStringLiteral("getPaperPosition"),
        {text("tokenId", tokenId), text("qrcodeStr", qrcodeStr)});
}

ReturnBase TZelkService::uploadModelJson(const QString& tokenId, const QString& json,
                                         const QString& uploadFilesPathA,
                                         const QString& uploadFilesPathB, const QString& picWidth,
                                         const QString& picHeight) {
    // Every argument, including the picture sizes, is sent as a text part in the order listed.
    return CallRecord<ReturnBase>(
        QStringLiteral("uploadModelJson"),
        {text("tokenId", tokenId), text("json", json), text("uploadFilesPathA", uploadFilesPathA),
         text("uploadFilesPathB", uploadFilesPathB), text("picWidth", picWidth),
         text("picHeight", picHeight)});
}

ReturnScanInfo TZelkService::findScanInfoTotal(const QString& tokenId, const QString& exam_type,
                                               const QString& examId, const QString& courseId) {
    return CallRecord<ReturnScanInfo>(QStringLiteral("findScanInfoTotal"),
                                      {text("tokenId", tokenId), text("exam_type", exam_type),
                                       text("examId", examId), text("courseId", courseId)});
}

ReturnStudentInfo TZelkService::findMissExamInfo(const QString& tokenId, const QString& exam_type,
                                                 const QString& examId, const QString& courseId) {
    return CallRecord<ReturnStudentInfo>(QStringLiteral("findMissExamInfo"),
                                         {text("tokenId", tokenId), text("exam_type", exam_type),
                                          text("examId", examId), text("courseId", courseId)});
}

ReturnStudentInfo TZelkService::getStudentInfoUnified(const QString& tokenId,
                                                      const QString& userName,
                                                      const QString& studentNumber,
                                                      const QString& examInfoId) {
    return CallRecord<ReturnStudentInfo>(
        QStringLiteral("getStudentInfoUnified"),
        {text("tokenId", tokenId), text("userName", userName), text("studentNumber", studentNumber),
         text("examInfoId", examInfoId)});
}

ReturnVersion TZelkService::checkVersion() {
    // Sends no parts at all, not even a token.
    return CallRecord<ReturnVersion>(QStringLiteral("checkVersion"), {});
}

ReturnLabelModel TZelkService::getLabelModel(const QString& tokenId, const QString& qrcodeStr) {
    return CallRecord<ReturnLabelModel>(QStringLiteral("getLabelModel"),
                                        {text("tokenId", tokenId), text("qrcodeStr", qrcodeStr)});
}

ReturnBase TZelkService::getPaperScoreData(const QString& tokenId, const QString& qrcodeStr,
                                           const QString& studentNumber, const QString& imgName) {
    // The answer is read as a plain ReturnBase record.
    return CallRecord<ReturnBase>(QStringLiteral("getPaperScoreData"),
                                  {text("tokenId", tokenId), text("qrcodeStr", qrcodeStr),
                                   text("studentNumber", studentNumber), text("imgName", imgName)});
}

ReturnItemExamCoursInfo TZelkService::getExamCoursInfo(const QString& tokenId,
                                                       const QString& examType,
                                                       const QString& examId,
                                                       const QString& qrcodeStr) {
    return CallRecord<ReturnItemExamCoursInfo>(
        QStringLiteral("getExamCoursInfo"), {text("tokenId", tokenId), text("examType", examType),
                                             text("examId", examId), text("qrcodeStr", qrcodeStr)});
}

}  // namespace tallisk
