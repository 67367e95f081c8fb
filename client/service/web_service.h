// TWebServiceClass: every platform call of the client goes through one of its
// methods. A method checks its arguments and the sign-in state, calls the
// operation on a proxy of its own, signs in again silently when the platform
// answers "99" (expired token), and logs every failure under
// "TWebServiceClass.<method>". No method raises: a caller receives an answer
// with result "00", a refused answer (already logged), or nothing when the
// call could not be made.
#pragma once

#include "service/service_records.h"
#include "service/zelk_service.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tallisk {

class TWebServiceClass {
  public:
    explicit TWebServiceClass(std::shared_ptr<TSoapTransport> transport = DefaultSoapTransport());

    // Signs in and, on success, stores the name, password, user id, user
    // name and token in LoginInfo. `type` is the edition number; edition 18
    // (web sign-in) may have an empty password.
    std::optional<ReturnUserLogin> userLogin(const QString& loginName, const QString& loginPassword,
                                             const QString& type);
    // The platform's time; the local time "yyyy-mm-dd hh:nn:ss" when the
    // platform cannot be asked.
    QString getCurrentTime();

    std::optional<ReturnClassCourse> getClassCourse();
    std::optional<ReturnStudentInfo> getStudentInfo(const QStringList& classIds,
                                                    const QString& timeStamp);
    std::optional<ReturnLabelModel> getLabelModel(const QString& qrcodeStr);
    // A null record is refused before anything is sent.
    std::optional<ReturnBase> uploadScore(const PaperScoreInfo* paperScoreInfo);
    std::optional<ReturnExceptionPaper> getExceptionPaper(const QString& examId,
                                                          const QString& examType);
    std::optional<ReturnBase> uploadModel(const PaperModelInfo* paperModelInfo);
    std::optional<ReturnVersion> checkVersion();
    std::optional<ReturnPaperLabel> getPaperLabelList();
    std::optional<ReturnPaperInfo> getPaperInfoList();
    std::optional<ReturnStudentInfo> getStudentListByScore(const QString& classId,
                                                           const QString& qrcodeStr);
    std::optional<ReturnStudentInfo> getStudentListLackByScore(const QString& classId,
                                                               const QString& qrcodeStr);
    std::optional<ReturnItemExam> getItemExamList(const QString& examType);
    std::optional<ReturnItemExamStudent> getItemExamStudentList(const QString& examInfoId);
    std::optional<ReturnItemExamCoursInfo> getItemExamCoursInfo(const QString& examInfoId,
                                                                const QString& examType);
    std::optional<ReturnStudentInfo> getSingleStudentInfo(const QString& userName,
                                                          const QString& studentNumber);
    std::optional<StudentInfoBean> getStudentByNumber(const QString& studentNumber,
                                                      const QString& qrcodeStr);
    std::optional<StudentInfoBean> getStudentByNumberUnified(const QString& studentNumber,
                                                             const QString& examType,
                                                             const QString& examInfoId);
    std::optional<ReturnItemExamCoursInfo> getExamCoursInfo(const QString& examType,
                                                            const QString& examId,
                                                            const QString& qrcodeStr);
    std::optional<ReturnPaperPosition> getPaperPosition(const QString& qrcodeStr);
    std::optional<ReturnScanInfo> findScanInfoTotal(const QString& exam_type, const QString& examId,
                                                    const QString& courseId);
    std::optional<ReturnScanInfo> findScanInfo(const QString& exam_type, const QString& examId,
                                               const QString& courseId);
    std::optional<ReturnStudentInfo> findMissExamInfo(const QString& exam_type,
                                                      const QString& examId,
                                                      const QString& courseId);
    std::optional<ReturnStudentInfo> getStudentInfoUnified(const QString& userName,
                                                           const QString& studentNumber,
                                                           const QString& examInfoId);

    // The answer of the last silent re-sign-in (empty when none was made or
    // it received no answer).
    std::optional<ReturnUserLogin> ReLogin_ReturnUserLogin() const;

  private:
    // Whether the call needs a token comes from the operation table.
    template <class R>
    std::optional<R> Invoke(const char* method, const QString& argumentError,
                            const std::function<R(TZelkService&, const QString&)>& call);
    std::unique_ptr<TZelkService> NewProxy() const;

    std::shared_ptr<TSoapTransport> transport_;
    mutable QMutex reLoginLock_;
    std::optional<ReturnUserLogin> reLogin_;
};

// The process's wrapper object; null until the start-up creates it.
extern TWebServiceClass* ZELK_WebService;

}  // namespace tallisk
