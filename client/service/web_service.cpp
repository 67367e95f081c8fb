/*
 * Wraps every platform operation in a method that checks its arguments and the sign-in state,
 * makes the call on a fresh proxy, and catches any std::exception, logs it and returns instead of
 * throwing. Most methods build an argument error text and a lambda and hand both to Invoke. Invoke
 * checks the token and the address, makes the call, signs in again once when the answer is "99",
 * repeats the call, and refuses any result other than "00". userLogin and getCurrentTime follow
 * the same pattern without Invoke. userLogin stores the sign-in fields in LoginInfo, and every
 * later call reads its token from there. The answer of the last silent re-sign-in is kept under a
 * mutex for ReLogin_ReturnUserLogin.
 */
#include "service/web_service.h"

#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/log_categories.h"
#include "foundation/settings.h"
#include "service/operation_table.h"
#include "service/soap_codec.h"

#include <QDateTime>
#include <QMutexLocker>

namespace tallisk {

TWebServiceClass* ZELK_WebService = nullptr;

namespace {

// Result codes compared against every answer: "00" is the only success, and "99" makes Invoke sign
// in again and repeat the call once.
const QString kOk = QStringLiteral("00");
const QString kTokenExpired = QStringLiteral("99");

// Log source for a method, e.g. source("getClassCourse") gives "TWebServiceClass.getClassCourse".
QString source(const char* method) {
    return QStringLiteral("TWebServiceClass.") + QLatin1String(method);
}

// Every check in this file ends its try block through here, so a refused argument is logged on the
// same path as a transport or decoding error.
[[noreturn]] void refuse(const QString& message) {
    throw EWebServiceError(message);
}

// Joins the code and the text of a refused answer, e.g. result "12" with resultStr "no class"
// gives "12:no class".
QString refusal(const ReturnBase& answer) {
    return answer.result + u':' + answer.resultStr;
}

// WEB/ServiceNamespace and WEB/ArrayNamespace; a blank setting gives the
// platform's own.
soap::Namespaces NamespacesFromSettings() {
    // The value is trimmed before the blank test, so a setting of only spaces also falls back to
    // the platform default.
    const auto read = [](const char* key, const QString& fallback) {
        const QString value =
            ReadString(QStringLiteral("WEB"), QLatin1String(key), fallback).trimmed();
        return value.isEmpty() ? fallback : value;
    };
    // Braced in the order service namespace, then array namespace; the proxy encodes requests with
    // the service one.
    return {read("ServiceNamespace", soap::Namespaces::defaultService()),
            read("ArrayNamespace", soap::Namespaces::defaultArray())};
}

}  // namespace

TWebServiceClass::TWebServiceClass(std::shared_ptr<TSoapTransport> transport)
    : transport_(std::move(transport)) {}

// A new proxy is built for each call. It reads LoginInfo.WebWSDL, the namespace settings and the
// timeout setting at that moment, and all proxies share the one transport.
std::unique_ptr<TZelkService> TWebServiceClass::NewProxy() const {
    return std::make_unique<TZelkService>(LoginInfo.WebWSDL, NamespacesFromSettings(),
                                          ServiceTimeoutMs(), transport_);
}

// The lock guards against Invoke writing reLogin_ at the same time; the caller receives a copy.
std::optional<ReturnUserLogin> TWebServiceClass::ReLogin_ReturnUserLogin() const {
    QMutexLocker lock(&reLoginLock_);
    return reLogin_;
}

// Runs the shared call sequence. Checks come first, in the order token, address, argument error,
// so an empty token is reported even when the arguments are also bad. Then the call, a possible
// silent re-sign-in with one repeat, and the result check. The result is empty when a check fails
// or the call throws. Otherwise it holds the answer, which is refused and logged if its result is
// not "00".
template <class R>
std::optional<R> TWebServiceClass::Invoke(
    const char* method, const QString& argumentError,
    const std::function<R(TZelkService&, const QString&)>& call) {
    std::optional<R> answer;
    try {
        // The operation table decides whether a token is needed, so operations it marks as
        // tokenless can run before any sign-in.
        if (OperationNeedsToken(QLatin1String(method)) && LoginInfo.tokenId().isEmpty()) {
            refuse(QStringLiteral("令牌为空"));
        }
        if (LoginInfo.WebWSDL.isEmpty()) {
            refuse(QStringLiteral("WebService地址为空"));
        }
        if (!argumentError.isEmpty()) {
            refuse(argumentError);
        }
        // The token is read from LoginInfo at the time of the call, and the temporary proxy lives
        // until this statement ends.
        answer = call(*NewProxy(), LoginInfo.tokenId());
        // On "99" the stored name and password are sent again, with LoginInfo.ClientType as the
        // edition.
        if (answer->result == kTokenExpired) {
            qCDebug(lcService) << method << "answered that the token expired: signing in again";
            const TSignInFields signIn = LoginInfo.signIn();
            // userLogin logs its own failures. On success it replaces the token in LoginInfo, so
            // the repeated call below reads the new token.
            std::optional<ReturnUserLogin> renewed =
                userLogin(signIn.LoginID, signIn.LoginPwd, QString::number(LoginInfo.ClientType));
            {
                QMutexLocker lock(&reLoginLock_);
                // Stored even when empty or refused, so ReLogin_ReturnUserLogin always shows the
                // last attempt.
                reLogin_ = renewed;
            }
            // When the re-sign-in fails, the "99" answer stays and is refused at the next check,
            // e.g. it is logged as "99:" plus its text and still returned.
            if (renewed && renewed->result == kOk) {
                // The expired answer is dropped: a failure of the repeated
                // call leaves no answer rather than a stale "99".
                answer.reset();
                answer = call(*NewProxy(), LoginInfo.tokenId());
            }
        }
        // Any result other than "00" is logged, including a second "99" from the repeated call;
        // the answer is still returned to the caller.
        if (answer->result != kOk) {
            refuse(refusal(*answer));
        }
    } catch (const std::exception& error) {
        // Whatever answer holds is returned: nothing if the failure came before or during a call,
        // otherwise the refused answer.
        WriteLog(source(method), QString::fromUtf8(error.what()), LogError);
    }
    return answer;
}

// Does not go through Invoke: it needs no token and has no "99" repeat. Checks run in the order
// name, password, address, and each blank test trims first. A password of only spaces is refused
// unless the trimmed type is "18", e.g. type " 18 " with an empty password is sent.
std::optional<ReturnUserLogin> TWebServiceClass::userLogin(const QString& loginName,
                                                           const QString& loginPassword,
                                                           const QString& type) {
    std::optional<ReturnUserLogin> answer;
    try {
        if (loginName.trimmed().isEmpty()) {
            refuse(QStringLiteral("帐号为空"));
        }
        // Edition 18 signs in through the partner's web page, without a password.
        if (loginPassword.trimmed().isEmpty() && type.trimmed() != QLatin1String("18")) {
            refuse(QStringLiteral("密码为空"));
        }
        if (LoginInfo.WebWSDL.isEmpty()) {
            refuse(QStringLiteral("WebService地址为空"));
        }
        // LoginInfo.SysVerCaption is sent as the version part.
        answer = NewProxy()->userLogin(loginName, loginPassword, type, LoginInfo.SysVerCaption);
        if (answer->result != kOk) {
            refuse(refusal(*answer));
        }
        // Only a "00" answer gets here, so LoginInfo never holds the fields of a refused sign-in;
        // Invoke later reads the name and password back through signIn().
        LoginInfo.setSignIn(
            {loginName, loginPassword, answer->userId, answer->userName, answer->tokenId});
        // ShownValue is applied to the name before it is logged.
        qCDebug(lcService).noquote() << "signed in as" << ShownValue(loginName);
    } catch (const std::exception& error) {
        WriteLog(source("userLogin"), QString::fromUtf8(error.what()), LogError);
    }
    return answer;
}

QString TWebServiceClass::getCurrentTime() {
    // The local time is formatted first, as 19 characters such as "yyyy-MM-dd HH:mm:ss", so any
    // failure below still returns a usable time.
    QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    try {
        if (LoginInfo.WebWSDL.isEmpty()) {
            refuse(QStringLiteral("WebService地址为空"));
        }
        // Replaced only when the proxy returns a text value, since the proxy throws on any other
        // answer.
        now = NewProxy()->getCurrentTime();
    } catch (const std::exception& error) {
        WriteLog(source("getCurrentTime"), QString::fromUtf8(error.what()), LogError);
    }
    return now;
}

std::optional<ReturnClassCourse> TWebServiceClass::getClassCourse() {
    return Invoke<ReturnClassCourse>(
        "getClassCourse", {},
        [](TZelkService& proxy, const QString& token) { return proxy.getClassCourse(token); });
}

std::optional<ReturnStudentInfo> TWebServiceClass::getStudentInfo(const QStringList& classIds,
                                                                  const QString& timeStamp) {
    // An empty list is refused before the call. The lambda captures by reference, which holds
    // because Invoke runs it before this function returns.
    return Invoke<ReturnStudentInfo>(
        "getStudentInfo",
        classIds.isEmpty() ? QStringLiteral("参数classIds数组个数为0") : QString(),
        [&](TZelkService& proxy, const QString& token) {
            return proxy.getStudentInfo(token, classIds, timeStamp);
        });
}

std::optional<ReturnLabelModel> TWebServiceClass::getLabelModel(const QString& qrcodeStr) {
    return Invoke<ReturnLabelModel>(
        "getLabelModel", qrcodeStr.isEmpty() ? QStringLiteral("参数qrcodeStr为空") : QString(),
        [&](TZelkService& proxy, const QString& token) {
            return proxy.getLabelModel(token, qrcodeStr);
        });
}

std::optional<ReturnBase> TWebServiceClass::uploadScore(const PaperScoreInfo* paperScoreInfo) {
    return Invoke<ReturnBase>(
        "uploadScore",
        paperScoreInfo == nullptr ? QStringLiteral("参数paperScoreInfo为空") : QString(),
        [&](TZelkService& proxy, const QString& token) {
            return proxy.uploadScore(token, paperScoreInfo);
        });
}

std::optional<ReturnExceptionPaper> TWebServiceClass::getExceptionPaper(const QString& examId,
                                                                        const QString& examType) {
    // A unit test ("1") is not tied to one exam: its id is not sent.
    const bool unitTest = examType == QLatin1String("1");
    QString error;
    // examType is checked first, e.g. both empty reports only the examType message.
    if (examType.isEmpty()) {
        error = QStringLiteral("参数examType为空");
    } else if (!unitTest && examId.isEmpty()) {
        error = QStringLiteral("非单元测试参数examId为空");
    }
    // For a unit test the id is replaced by an empty string, e.g. examId "E7" with examType "1"
    // sends "" while examType "2" sends "E7".
    const QString sentExamId = unitTest ? QString() : examId;
    return Invoke<ReturnExceptionPaper>(
        "getExceptionPaper", error, [&](TZelkService& proxy, const QString& token) {
            return proxy.getExceptionPaper(token, sentExamId, examType);
        });
}

std::optional<ReturnBase> TWebServiceClass::uploadModel(const PaperModelInfo* paperModelInfo) {
    return Invoke<ReturnBase>(
        "uploadModel",
        paperModelInfo == nullptr ? QStringLiteral("参数paperModelInfo为空") : QString(),
        [&](TZelkService& proxy, const QString& token) {
            return proxy.uploadModel(token, paperModelInfo);
        });
}

std::optional<ReturnVersion> TWebServiceClass::checkVersion() {
    // The lambda ignores the token, because the proxy's checkVersion sends no parts.
    return Invoke<ReturnVersion>("checkVersion", {}, [](TZelkService& proxy, const QString&) {
        return proxy.checkVersion();
    });
}

std::optional<ReturnPaperLabel> TWebServiceClass::getPaperLabelList() {
    return Invoke<ReturnPaperLabel>(
        "getPaperLabelList", {},
        [](TZelkService& proxy, const QString& token) { return proxy.getPaperLabelList(token); });
}

std::optional<ReturnPaperInfo> TWebServiceClass::getPaperInfoList() {
    return Invoke<ReturnPaperInfo>(
        "getPaperInfoList", {},
        [](TZelkService& proxy, const QString& token) { return proxy.getPaperInfoList(token); });
}

namespace {

// Fills both values into the message, so the log shows which one was empty; an empty string is
// returned when both are present.
QString classAndPaperError(const QString& classId, const QString& qrcodeStr) {
    if (classId.isEmpty() || qrcodeStr.isEmpty()) {
        return QStringLiteral("参数classId=%1或qrcodeStr=%2有空值").arg(classId, qrcodeStr);
    }
    return {};
}

// Reports only the first empty value, in the order exam_type, examId, courseId. findScanInfoTotal,
// findScanInfo and findMissExamInfo share this check.
QString scanInfoError(const QString& exam_type, const QString& examId, const QString& courseId) {
    if (exam_type.isEmpty()) {
        return QStringLiteral("参数exam_type为空");
    }
    if (examId.isEmpty()) {
        return QStringLiteral("参数examId为空");
    }
    if (courseId.isEmpty()) {
        return QStringLiteral("参数courseId为空");
    }
    return {};
}

}  // namespace

std::optional<ReturnStudentInfo> TWebServiceClass::getStudentListByScore(const QString& classId,
                                                                         const QString& qrcodeStr) {
    return Invoke<ReturnStudentInfo>(
        "getStudentListByScore", classAndPaperError(classId, qrcodeStr),
        [&](TZelkService& proxy, const QString& token) {
            return proxy.getStudentListByScore(token, classId, qrcodeStr);
        });
}

std::optional<ReturnStudentInfo> TWebServiceClass::getStudentListLackByScore(
    const QString& classId, const QString& qrcodeStr) {
    return Invoke<ReturnStudentInfo>(
        "getStudentListLackByScore", classAndPaperError(classId, qrcodeStr),
        [&](TZelkService& proxy, const QString& token) {
            return proxy.getStudentListLackByScore(token, classId, qrcodeStr);
        });
}

std::optional<ReturnItemExam> TWebServiceClass::getItemExamList(const QString& examType) {
    return Invoke<ReturnItemExam>(
        "getItemExamList", examType.isEmpty() ? QStringLiteral("参数examType为空") : QString(),
        [&](TZelkService& proxy, const QString& token) {
            return proxy.getItemExamList(token, examType);
        });
}

std::optional<ReturnItemExamStudent> TWebServiceClass::getItemExamStudentList(
    const QString& examInfoId) {
    return Invoke<ReturnItemExamStudent>(
        "getItemExamStudentList",
        examInfoId.isEmpty() ? QStringLiteral("参数examInfoId为空") : QString(),
        [&](TZelkService& proxy, const QString& token) {
            return proxy.getItemExamStudentList(token, examInfoId);
        });
}

std::optional<ReturnItemExamCoursInfo> TWebServiceClass::getItemExamCoursInfo(
    const QString& examInfoId, const QString& examType) {
    // Both values are required, and both are placed into the message in the order examInfoId,
    // examType.
    const QString error =
        examInfoId.isEmpty() || examType.isEmpty()
            ? QStringLiteral("参数examInfoId=%1或examType=%2有空值").arg(examInfoId, examType)
            : QString();
    return Invoke<ReturnItemExamCoursInfo>(
        "getItemExamCoursInfo", error, [&](TZelkService& proxy, const QString& token) {
            return proxy.getItemExamCoursInfo(token, examInfoId, examType);
        });
}

std::optional<ReturnStudentInfo> TWebServiceClass::getSingleStudentInfo(
    const QString& userName, const QString& studentNumber) {
    // No argument check: both values may be empty and are sent as they are.
    return Invoke<ReturnStudentInfo>(
        "getSingleStudentInfo", {}, [&](TZelkService& proxy, const QString& token) {
            return proxy.getSingleStudentInfo(token, userName, studentNumber);
        });
}

std::optional<StudentInfoBean> TWebServiceClass::getStudentByNumber(const QString& studentNumber,
                                                                    const QString& qrcodeStr) {
    // Both values are required, and both are shown in the message.
    const QString error = studentNumber.isEmpty() || qrcodeStr.isEmpty()
                              ? QStringLiteral("参数studentNumber=%1或qrcodeStr=%2有空值")
                                    .arg(studentNumber, qrcodeStr)
                              : QString();
    return Invoke<StudentInfoBean>(
        "getStudentByNumber", error, [&](TZelkService& proxy, const QString& token) {
            return proxy.getStudentByNumber(token, studentNumber, qrcodeStr);
        });
}

std::optional<StudentInfoBean> TWebServiceClass::getStudentByNumberUnified(
    const QString& studentNumber, const QString& examType, const QString& examInfoId) {
    // All three values are required; .arg fills the placeholders in the order studentNumber,
    // examType, examInfoId.
    const QString error =
        studentNumber.isEmpty() || examType.isEmpty() || examInfoId.isEmpty()
            ? QStringLiteral("参数studentNumber=%1或examType=%2或examInfoId=%3有空值")
                  .arg(studentNumber, examType, examInfoId)
            : QString();
    return Invoke<StudentInfoBean>(
        "getStudentByNumberUnified", error, [&](TZelkService& proxy, const QString& token) {
            return proxy.getStudentByNumberUnified(token, studentNumber, examType, examInfoId);
        });
}

std::optional<ReturnItemExamCoursInfo> TWebServiceClass::getExamCoursInfo(
    const QString& examType, const QString& examId, const QString& qrcodeStr) {
    // All three values are required, and each is shown in the message.
    const QString error = examType.isEmpty() || examId.isEmpty() || qrcodeStr.isEmpty()
                              ? QStringLiteral("参数examType=%1或examId=%2或qrcodeStr=%3有空值")
                                    .arg(examType, examId, qrcodeStr)
                              : QString();
    return Invoke<ReturnItemExamCoursInfo>(
        "getExamCoursInfo", error, [&](TZelkService& proxy, const QString& token) {
            return proxy.getExamCoursInfo(token, examType, examId, qrcodeStr);
        });
}

std::optional<ReturnPaperPosition> TWebServiceClass::getPaperPosition(const QString& qrcodeStr) {
    return Invoke<ReturnPaperPosition>(
        "getPaperPosition", qrcodeStr.isEmpty() ? QStringLiteral("参数qrcodeStr为空") : QString(),
        [&](TZelkService& proxy, const QString& token) {
            return proxy.getPaperPosition(token, qrcodeStr);
        });
}

std::optional<ReturnScanInfo> TWebServiceClass::findScanInfoTotal(const QString& exam_type,
                                                                  const QString& examId,
                                                                  const QString& courseId) {
    return Invoke<ReturnScanInfo>("findScanInfoTotal", scanInfoError(exam_type, examId, courseId),
                                  [&](TZelkService& proxy, const QString& token) {
                                      return proxy.findScanInfoTotal(token, exam_type, examId,
                                                                     courseId);
                                  });
}

std::optional<ReturnScanInfo> TWebServiceClass::findScanInfo(const QString& exam_type,
                                                             const QString& examId,
                                                             const QString& courseId) {
    return Invoke<ReturnScanInfo>("findScanInfo", scanInfoError(exam_type, examId, courseId),
                                  [&](TZelkService& proxy, const QString& token) {
                                      return proxy.findScanInfo(token, exam_type, examId, courseId);
                                  });
}

std::optional<ReturnStudentInfo> TWebServiceClass::findMissExamInfo(const QString& exam_type,
                                                                    const QString& examId,
                                                                    const QString& courseId) {
    return Invoke<ReturnStudentInfo>("findMissExamInfo", scanInfoError(exam_type, examId, courseId),
                                     [&](TZelkService& proxy, const QString& token) {
                                         return proxy.findMissExamInfo(token, exam_type, examId,
                                                                       courseId);
                                     });
}

std::optional<ReturnStudentInfo> TWebServiceClass::getStudentInfoUnified(
    const QString& userName, const QString& studentNumber, const QString& examInfoId) {
    // At least one of userName or studentNumber must be set, and examInfoId must also be set. E.g.
    // "", "S1", "X" passes; "", "", "X" is refused, and so is "A", "", "".
    const bool someoneNamed = !userName.isEmpty() || !studentNumber.isEmpty();
    const QString error =
        someoneNamed && !examInfoId.isEmpty()
            ? QString()
            : QStringLiteral("参数userName=%1/studentNumber=%2同时为空值或examInfoId=%3有空值")
                  .arg(userName, studentNumber, examInfoId);
    return Invoke<ReturnStudentInfo>(
        "getStudentInfoUnified", error, [&](TZelkService& proxy, const QString& token) {
            return proxy.getStudentInfoUnified(token, userName, studentNumber, examInfoId);
        });
}

}  // namespace tallisk
