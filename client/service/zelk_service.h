// The proxy of the platform's SOAP service ZelkService: one method per
// operation, posting to the configured endpoint through a transport. A proxy
// is made per call and keeps no state between calls.
#pragma once

#include "service/service_records.h"
#include "service/soap_codec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace tallisk {

// A failed call: transport error, time-out, HTTP error, SOAP fault or an
// answer that cannot be read. The text is UTF-8.
class EWebServiceError : public std::runtime_error {
  public:
    explicit EWebServiceError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

struct THttpAnswer {
    int status = 0;
    QByteArray body;
};

// Carries one SOAP request to the endpoint and returns the HTTP answer.
// Raises EWebServiceError when no answer arrives (connection refused, reset,
// time-out). Implementations are safe to call from several threads at once.
class TSoapTransport {
  public:
    virtual ~TSoapTransport() = default;
    virtual THttpAnswer post(const QString& endpoint, const QByteArray& envelope,
                             int timeoutMs) = 0;
};

// Largest SOAP reply read: several times the largest answer the platform
// sends (a school's student list), while a broken platform cannot fill the
// memory of a worker.
inline constexpr qint64 kSoapMaxReplyBytes = qint64(64) << 20;

// HTTP POST with "Content-Type: text/xml; charset=utf-8" and an empty
// SOAPAction through HttpExchange (foundation/http_exchange.h): the calling
// thread blocks, no event loop of its own runs; the whole exchange is aborted
// after `timeoutMs` however steadily bytes arrive, and a reply larger than
// kSoapMaxReplyBytes is refused as it arrives.
class THttpTransport : public TSoapTransport {
  public:
    THttpAnswer post(const QString& endpoint, const QByteArray& envelope, int timeoutMs) override;
};

// The process-wide HTTP transport.
std::shared_ptr<TSoapTransport> DefaultSoapTransport();

// WEB/Timeout in seconds (default 30) as milliseconds; a value that is not a
// positive number gives the default.
int ServiceTimeoutMs();

class TZelkService {
  public:
    TZelkService(QString endpoint, soap::Namespaces namespaces, int timeoutMs,
                 std::shared_ptr<TSoapTransport> transport);

    ReturnScanInfo findScanInfo(const QString& tokenId, const QString& exam_type,
                                const QString& examId, const QString& courseId);
    // A null record is sent as nil.
    ReturnBase uploadModel(const QString& tokenId, const PaperModelInfo* paperModelInfo);
    ReturnBase uploadScore(const QString& tokenId, const PaperScoreInfo* paperScoreInfo);
    ReturnUserLogin userLogin(const QString& loginName, const QString& loginPassword,
                              const QString& type, const QString& version);
    QString getCurrentTime();
    ReturnClassCourse getClassCourse(const QString& tokenId);
    ReturnItemExamStudent getItemExamStudentList(const QString& tokenId, const QString& examInfoId);
    ReturnExceptionPaper getExceptionPaper(const QString& tokenId, const QString& examId,
                                           const QString& examType);
    ReturnStudentInfo getStudentInfo(const QString& tokenId, const QStringList& classIds,
                                     const QString& timeStamp);
    ReturnItemExam getItemExamList(const QString& tokenId, const QString& examType);
    ReturnPaperLabel getPaperLabelList(const QString& tokenId);
    ReturnPaperInfo getPaperInfoList(const QString& tokenId);
    ReturnStudentInfo getStudentListByScore(const QString& tokenId, const QString& classId,
                                            const QString& qrcodeStr);
    ReturnItemExamCoursInfo getItemExamCoursInfo(const QString& tokenId, const QString& examInfoId,
                                                 const QString& examType);
    ReturnStudentInfo getStudentListLackByScore(const QString& tokenId, const QString& classId,
                                                const QString& qrcodeStr);
    ReturnStudentInfo getSingleStudentInfo(const QString& tokenId, const QString& userName,
                                           const QString& studentNumber);
    StudentInfoBean getStudentByNumber(const QString& tokenId, const QString& studentNumber,
                                       const QString& qrcodeStr);
    StudentInfoBean getStudentByNumberUnified(const QString& tokenId, const QString& studentNumber,
                                              const QString& examType, const QString& examInfoId);
    ReturnPaperPosition getPaperPosition(const QString& tokenId, const QString& qrcodeStr);
    ReturnBase uploadModelJson(const QString& tokenId, const QString& json,
                               const QString& uploadFilesPathA, const QString& uploadFilesPathB,
                               const QString& picWidth, const QString& picHeight);
    ReturnScanInfo findScanInfoTotal(const QString& tokenId, const QString& exam_type,
                                     const QString& examId, const QString& courseId);
    ReturnStudentInfo findMissExamInfo(const QString& tokenId, const QString& exam_type,
                                       const QString& examId, const QString& courseId);
    ReturnStudentInfo getStudentInfoUnified(const QString& tokenId, const QString& userName,
                                            const QString& studentNumber,
                                            const QString& examInfoId);
    ReturnVersion checkVersion();
    ReturnLabelModel getLabelModel(const QString& tokenId, const QString& qrcodeStr);
    ReturnBase getPaperScoreData(const QString& tokenId, const QString& qrcodeStr,
                                 const QString& studentNumber, const QString& imgName);
    ReturnItemExamCoursInfo getExamCoursInfo(const QString& tokenId, const QString& examType,
                                             const QString& examId, const QString& qrcodeStr);

    // Sends one call and returns the value of the answer's single part.
    // Raises EWebServiceError on any failure, a SOAP fault included.
    soap::Value Call(const QString& operation, const QList<soap::Part>& arguments);

  private:
    template <class R>
    R CallRecord(const QString& operation, const QList<soap::Part>& arguments);

    QString endpoint_;
    soap::Namespaces namespaces_;
    int timeoutMs_;
    std::shared_ptr<TSoapTransport> transport_;
};

}  // namespace tallisk
