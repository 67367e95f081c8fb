#include "soap_platform.h"

#include "service/operation_table.h"
#include "service/record_values.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>

using namespace tallisk;

namespace {

const QString kOk = QStringLiteral("00");
const QString kTokenExpired = QStringLiteral("99");
const QString kNotFound = QStringLiteral("01");
const QString kExpiredText = QStringLiteral("令牌已失效,请重新登录");

// A SOAP fault of the service, answered with HTTP 500.
struct ServiceFault {
    QString text;
};

QString str(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString();
}

QStringList strings(const QJsonValue& value) {
    QStringList out;
    for (const QJsonValue& item : value.toArray()) {
        out << item.toString();
    }
    return out;
}

QJsonObject findIn(const QJsonArray& list, const char* key, const QString& value) {
    for (const QJsonValue& item : list) {
        if (str(item.toObject(), key) == value) {
            return item.toObject();
        }
    }
    return {};
}

QString newToken() {
    QString token;
    for (int i = 0; i < 4; ++i) {
        token += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16,
                                          QLatin1Char('0'));
    }
    return token.toUpper();
}

template <class R>
soap::Value answer(const R& record, const soap::Namespaces& namespaces) {
    TRecordWriteOptions options;
    options.sortFields = true;
    options.nilEmptyArrays = record.result != kOk;
    options.arrayNamespace = namespaces.array;
    return recordToValue(record, options);
}

template <class R>
R refusal(const QString& result, const QString& text) {
    R record;
    record.result = result;
    record.resultStr = text;
    return record;
}

template <class R>
R success(const QString& text = QStringLiteral("")) {
    return refusal<R>(kOk, text);
}

}  // namespace

SoapPlatform::SoapPlatform(QString dataFolder, soap::Namespaces namespaces)
    : folder_(std::move(dataFolder)), namespaces_(std::move(namespaces)) {
    registerOperations();
}

bool SoapPlatform::load(QString* error) {
    QDir().mkpath(folder_ + QStringLiteral("/received"));
    QFile file(folder_ + QStringLiteral("/platform.json"));
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write ") + file.fileName();
            return false;
        }
        file.write(QJsonDocument(demoData()).toJson());
        file.close();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + file.fileName();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        *error = file.fileName() + QStringLiteral(": ") + parseError.errorString();
        return false;
    }
    data_ = document.object();

    const QJsonObject scannedAtStart = data_.value(QStringLiteral("scanned")).toObject();
    for (auto it = scannedAtStart.begin(); it != scannedAtStart.end(); ++it) {
        for (const QString& number : strings(it.value())) {
            progress_[it.key()].insert(number, QString());
        }
    }
    QFile scores(folder_ + QStringLiteral("/received/scores.jsonl"));
    if (scores.open(QIODevice::ReadOnly)) {
        while (!scores.atEnd()) {
            const QJsonObject line = QJsonDocument::fromJson(scores.readLine()).object();
            const QJsonObject score = line.value(QStringLiteral("paperScoreInfo")).toObject();
            progress_[str(score, "qrcodeStr")].insert(
                str(score, "studentNumber"),
                str(score, "uploadFilesPathA") + u';' + str(score, "uploadFilesPathB"));
        }
    }
    return true;
}

void SoapPlatform::expireAllTokens() {
    for (auto it = tokens_.cbegin(); it != tokens_.cend(); ++it) {
        expired_.insert(it.key());
    }
    tokens_.clear();
}

QJsonObject SoapPlatform::stats() const {
    QJsonObject calls;
    for (auto it = calls_.cbegin(); it != calls_.cend(); ++it) {
        calls.insert(it.key(), it.value());
    }
    return {{QStringLiteral("tokens"), tokens_.size()},
            {QStringLiteral("expiredTokens"), expired_.size()},
            {QStringLiteral("calls"), calls}};
}

QString SoapPlatform::userOfToken(const QString& token) const {
    return tokens_.value(token);
}

QJsonObject SoapPlatform::user(const QString& loginName) const {
    return findIn(data_.value(QStringLiteral("users")).toArray(), "loginName", loginName);
}

QJsonObject SoapPlatform::paper(const QString& qrcodeStr) const {
    return findIn(data_.value(QStringLiteral("papers")).toArray(), "qrcodeStr", qrcodeStr);
}

QJsonObject SoapPlatform::classById(const QString& classId) const {
    return findIn(data_.value(QStringLiteral("classes")).toArray(), "classId", classId);
}

QJsonArray SoapPlatform::studentsOfClasses(const QStringList& classIds) const {
    QJsonArray out;
    for (const QJsonValue& s : data_.value(QStringLiteral("students")).toArray()) {
        if (classIds.contains(str(s.toObject(), "classId"))) {
            out.append(s);
        }
    }
    return out;
}

QStringList SoapPlatform::classesOfPaper(const QJsonObject& paper) const {
    return strings(paper.value(QStringLiteral("classIds")));
}

bool SoapPlatform::scanned(const QString& qrcodeStr, const QString& studentNumber) const {
    return progress_.value(qrcodeStr).contains(studentNumber);
}

void SoapPlatform::appendLine(const QString& fileName, const QJsonObject& line) const {
    QFile file(folder_ + QStringLiteral("/received/") + fileName);
    if (file.open(QIODevice::Append)) {
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    }
}

QString SoapPlatform::now() const {
    const QString fixed = str(data_, "time");
    return fixed.isEmpty()
               ? QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
               : fixed;
}

SoapPlatform::Reply SoapPlatform::handle(const QByteArray& request) {
    try {
        const soap::Message call = soap::decodeEnvelope(request);
        const QString operation = call.wrapper.name;
        ++calls_[operation];
        const soap::Value result = dispatch(operation, call);
        return {200, soap::encodeResponse(namespaces_.service, operation, result)};
    } catch (const soap::ESoapError& error) {
        return {500, soap::encodeFault({QStringLiteral("soapenv:Server.userException"),
                                        error.message(), QStringLiteral("platform-sim")})};
    } catch (const ServiceFault& fault) {
        return {500, soap::encodeFault({QStringLiteral("soapenv:Server.userException"), fault.text,
                                        QStringLiteral("platform-sim")})};
    }
}

QString SoapPlatform::Call::arg(const char* name) const {
    const soap::Value* value = message.part(QLatin1String(name));
    return value != nullptr ? value->text : QString();
}

template <class R>
void SoapPlatform::on(const char* name, std::function<soap::Value(const Call&)> handle,
                      const char* recordPart) {
    Operation operation;
    operation.handle = std::move(handle);
    operation.tokenRefusal = [this] {
        return answer(refusal<R>(kTokenExpired, kExpiredText), namespaces_);
    };
    operation.recordPart = recordPart == nullptr ? QString() : QLatin1String(recordPart);
    operations_.insert(QLatin1String(name), std::move(operation));
}

soap::Value SoapPlatform::dispatch(const QString& operation, const soap::Message& message) {
    const auto it = operations_.constFind(operation);
    if (it == operations_.cend()) {
        throw ServiceFault{QStringLiteral("No such operation '%1'").arg(operation)};
    }
    const Call call{message};
    // The service reads its record argument before it looks at the token.
    if (!it->recordPart.isEmpty()) {
        const soap::Value* record = message.part(it->recordPart);
        if (record == nullptr || record->isNil()) {
            throw ServiceFault{QStringLiteral("java.lang.NullPointerException")};
        }
    }
    if (OperationNeedsToken(operation) && userOfToken(call.arg("tokenId")).isEmpty()) {
        return it->tokenRefusal();
    }
    return it->handle(call);
}

void SoapPlatform::registerOperations() {
    const auto bind = [this](soap::Value (SoapPlatform::*handler)(const Call&)) {
        return [this, handler](const Call& call) { return (this->*handler)(call); };
    };
    const auto bindFlag = [this](soap::Value (SoapPlatform::*handler)(const Call&, bool),
                                 bool flag) {
        return [this, handler, flag](const Call& call) { return (this->*handler)(call, flag); };
    };
    on<ReturnUserLogin>("userLogin", bind(&SoapPlatform::userLogin));
    on<ReturnBase>("getCurrentTime", [this](const Call&) { return soap::Value::makeText(now()); });
    on<ReturnVersion>("checkVersion", bind(&SoapPlatform::checkVersion));
    on<ReturnBase>("uploadScore", bind(&SoapPlatform::uploadScore), "paperScoreInfo");
    on<ReturnBase>("uploadModel", bind(&SoapPlatform::uploadModel), "paperModelInfo");
    on<ReturnBase>("uploadModelJson", bind(&SoapPlatform::uploadModelJson));
    on<ReturnBase>("getPaperScoreData",
                   [this](const Call&) { return answer(success<ReturnBase>(), namespaces_); });
    on<ReturnScanInfo>("findScanInfo", bindFlag(&SoapPlatform::findScanInfo, false));
    on<ReturnScanInfo>("findScanInfoTotal", bindFlag(&SoapPlatform::findScanInfo, true));
    on<ReturnStudentInfo>("findMissExamInfo", bind(&SoapPlatform::findMissExamInfo));
    on<ReturnClassCourse>("getClassCourse", bind(&SoapPlatform::getClassCourse));
    on<ReturnItemExamStudent>("getItemExamStudentList",
                              bind(&SoapPlatform::getItemExamStudentList));
    on<ReturnExceptionPaper>("getExceptionPaper", bind(&SoapPlatform::getExceptionPaper));
    on<ReturnStudentInfo>("getStudentInfo", bind(&SoapPlatform::getStudentInfo));
    on<ReturnItemExam>("getItemExamList", bind(&SoapPlatform::getItemExamList));
    on<ReturnPaperLabel>("getPaperLabelList", bind(&SoapPlatform::getPaperLabelList));
    on<ReturnPaperInfo>("getPaperInfoList", bind(&SoapPlatform::getPaperInfoList));
    on<ReturnStudentInfo>("getStudentListByScore", bindFlag(&SoapPlatform::studentsByScore, true));
    on<ReturnStudentInfo>("getStudentListLackByScore",
                          bindFlag(&SoapPlatform::studentsByScore, false));
    on<ReturnItemExamCoursInfo>("getItemExamCoursInfo",
                                bindFlag(&SoapPlatform::examCoursInfo, false));
    on<ReturnItemExamCoursInfo>("getExamCoursInfo", bindFlag(&SoapPlatform::examCoursInfo, true));
    on<ReturnStudentInfo>("getSingleStudentInfo", bind(&SoapPlatform::studentsByNameOrNumber));
    on<ReturnStudentInfo>("getStudentInfoUnified", bind(&SoapPlatform::studentsByNameOrNumber));
    on<StudentInfoBean>("getStudentByNumber", bind(&SoapPlatform::studentByNumber));
    on<StudentInfoBean>("getStudentByNumberUnified", bind(&SoapPlatform::studentByNumber));
    on<ReturnPaperPosition>("getPaperPosition", bind(&SoapPlatform::getPaperPosition));
    on<ReturnLabelModel>("getLabelModel", bind(&SoapPlatform::getLabelModel));
}

namespace {

StudentInfoBean studentBean(const QJsonObject& student, const QJsonObject& cls) {
    StudentInfoBean bean;
    bean.classId = str(student, "classId");
    bean.className = str(cls, "className");
    bean.studentNumber = str(student, "studentNumber");
    bean.userId = str(student, "userId");
    bean.userName = str(student, "userName");
    return bean;
}

}  // namespace

// ---------------------------------------------------------------- shared parts

soap::Value SoapPlatform::studentList(const QJsonArray& students) const {
    ReturnStudentInfo r = success<ReturnStudentInfo>();
    for (const QJsonValue& s : students) {
        const QJsonObject student = s.toObject();
        r.studentInfoArr << studentBean(student, classById(str(student, "classId")));
    }
    r.timeStamp = now();
    return answer(r, namespaces_);
}

QString SoapPlatform::courseName(const QString& courseId) const {
    return str(findIn(data_.value(QStringLiteral("courses")).toArray(), "courseId", courseId),
               "courseName");
}

QString SoapPlatform::examName(const QString& examId) const {
    return str(findIn(data_.value(QStringLiteral("exams")).toArray(), "examId", examId),
               "examName");
}

ItemExamCoursInfoBean SoapPlatform::coursInfo(const QJsonObject& p) const {
    ItemExamCoursInfoBean bean;
    bean.coursId = str(p, "courseId");
    bean.coursName = courseName(bean.coursId);
    bean.examCrousId = str(p, "examCrousId");
    bean.labelId = str(p, "qrcodeStr");
    bean.labelName = str(p, "labelName");
    bean.paperOrder = str(p, "paperOrder");
    return bean;
}

QJsonObject SoapPlatform::paperOfCourse(const QString& examType, const QString& examId,
                                        const QString& courseId) const {
    for (const QJsonValue& p : data_.value(QStringLiteral("papers")).toArray()) {
        const QJsonObject o = p.toObject();
        if (str(o, "examType") == examType && str(o, "examId") == examId &&
            str(o, "courseId") == courseId) {
            return o;
        }
    }
    return QJsonObject();
}

int SoapPlatform::exceptionCount(const QString& qrcodeStr, const QJsonArray& students) const {
    int count = 0;
    for (const QJsonValue& e : data_.value(QStringLiteral("exceptionPapers")).toArray()) {
        const QJsonObject o = e.toObject();
        if (str(o, "qrcodeStr") == qrcodeStr &&
            !findIn(students, "studentNumber", str(o, "studentNumber")).isEmpty()) {
            ++count;
        }
    }
    return count;
}

ScanInfoBean SoapPlatform::scanInfoOf(const QString& name, const QString& qrcodeStr,
                                      const QJsonArray& students) const {
    ScanInfoBean bean;
    int already = 0;
    for (const QJsonValue& s : students) {
        already += scanned(qrcodeStr, str(s.toObject(), "studentNumber")) ? 1 : 0;
    }
    const qsizetype total = students.size();
    bean.name = name;
    bean.row_num = QString::number(total);
    bean.already_scan = QString::number(already);
    bean.not_scan = QString::number(total - already);
    bean.proportion = QString::number(total == 0 ? 0.0 : 100.0 * already / total, 'f', 2);
    bean.to_be_re_scan = QString::number(exceptionCount(qrcodeStr, students));
    return bean;
}

// ---------------------------------------------------------------- operations

soap::Value SoapPlatform::userLogin(const Call& call) {
    const QJsonObject u = user(call.arg("loginName"));
    if (u.isEmpty() || str(u, "password") != call.arg("loginPassword")) {
        return answer(refusal<ReturnUserLogin>(kNotFound, QStringLiteral("用户名或密码错误")),
                      namespaces_);
    }
    ReturnUserLogin r = success<ReturnUserLogin>(QStringLiteral("登录成功"));
    r.tokenId = newToken();
    r.userId = str(u, "userId");
    r.userName = str(u, "userName");
    tokens_.insert(r.tokenId, str(u, "loginName"));
    return answer(r, namespaces_);
}

soap::Value SoapPlatform::checkVersion(const Call&) {
    const QJsonObject version = data_.value(QStringLiteral("version")).toObject();
    ReturnVersion r = success<ReturnVersion>();
    r.version = str(version, "version");
    r.ftppath = str(version, "ftppath");
    return answer(r, namespaces_);
}

soap::Value SoapPlatform::uploadScore(const Call& call) {
    const auto score =
        recordFromValue<PaperScoreInfo>(*call.message.part(QStringLiteral("paperScoreInfo")));
    QJsonObject fields;
    struct ToJson {
        QJsonObject& out;
        void operator()(const char* name, QString& v) {
            out.insert(QLatin1String(name), v.isNull() ? QJsonValue() : QJsonValue(v));
        }
    } toJson{fields};
    describe(toJson, const_cast<PaperScoreInfo&>(score));
    appendLine(QStringLiteral("scores.jsonl"),
               {{QStringLiteral("received"), now()},
                {QStringLiteral("user"), userOfToken(call.arg("tokenId"))},
                {QStringLiteral("paperScoreInfo"), fields}});
    progress_[score.qrcodeStr].insert(score.studentNumber,
                                      score.uploadFilesPathA + u';' + score.uploadFilesPathB);
    return answer(success<ReturnBase>(QStringLiteral("上传成功")), namespaces_);
}

soap::Value SoapPlatform::uploadModel(const Call& call) {
    const auto model =
        recordFromValue<PaperModelInfo>(*call.message.part(QStringLiteral("paperModelInfo")));
    appendLine(QStringLiteral("models.jsonl"),
               {{QStringLiteral("received"), now()},
                {QStringLiteral("user"), userOfToken(call.arg("tokenId"))},
                {QStringLiteral("qrcodeStr"), model.qrcodeStr},
                {QStringLiteral("modelJsonStrA"), model.modelJsonStrA}});
    return answer(success<ReturnBase>(QStringLiteral("模板上传成功")), namespaces_);
}

soap::Value SoapPlatform::uploadModelJson(const Call& call) {
    appendLine(QStringLiteral("models.jsonl"),
               {{QStringLiteral("received"), now()},
                {QStringLiteral("uploadFilesPathA"), call.arg("uploadFilesPathA")},
                {QStringLiteral("modelJsonStrA"), call.arg("json")}});
    return answer(success<ReturnBase>(), namespaces_);
}

soap::Value SoapPlatform::findScanInfo(const Call& call, bool total) {
    const QJsonObject p =
        paperOfCourse(call.arg("exam_type"), call.arg("examId"), call.arg("courseId"));
    ReturnScanInfo r = success<ReturnScanInfo>();
    const QString code = str(p, "qrcodeStr");
    if (total) {
        r.scanInfoBeans << scanInfoOf(QStringLiteral("合计"), code,
                                      studentsOfClasses(classesOfPaper(p)));
    } else {
        for (const QString& classId : classesOfPaper(p)) {
            r.scanInfoBeans << scanInfoOf(str(classById(classId), "className"), code,
                                          studentsOfClasses({classId}));
        }
    }
    return answer(r, namespaces_);
}

soap::Value SoapPlatform::findMissExamInfo(const Call& call) {
    const QJsonObject p =
        paperOfCourse(call.arg("exam_type"), call.arg("examId"), call.arg("courseId"));
    QJsonArray missing;
    for (const QJsonValue& s : studentsOfClasses(classesOfPaper(p))) {
        if (!scanned(str(p, "qrcodeStr"), str(s.toObject(), "studentNumber"))) {
            missing.append(s);
        }
    }
    return studentList(missing);
}

soap::Value SoapPlatform::getClassCourse(const Call& call) {
    const QJsonObject u = user(userOfToken(call.arg("tokenId")));
    ReturnClassCourse r = success<ReturnClassCourse>();
    for (const QString& classId : strings(u.value(QStringLiteral("classIds")))) {
        const QJsonObject cls = classById(classId);
        for (const QJsonValue& c : data_.value(QStringLiteral("courses")).toArray()) {
            ClassCourseBean bean;
            bean.classId = classId;
            bean.className = str(cls, "className");
            bean.courseId = str(c.toObject(), "courseId");
            bean.courseName = str(c.toObject(), "courseName");
            bean.gradeId = str(cls, "gradeId");
            bean.gradeName = str(cls, "gradeName");
            r.classCourseArr << bean;
        }
    }
    return answer(r, namespaces_);
}

soap::Value SoapPlatform::getItemExamStudentList(const Call& call) {
    const QString examInfoId = call.arg("examInfoId");
    QStringList classIds;
    for (const QJsonValue& p : data_.value(QStringLiteral("papers")).toArray()) {
        if (str(p.toObject(), "examId") == examInfoId) {
            for (const QString& id : classesOfPaper(p.toObject())) {
                if (!classIds.contains(id)) {
                    classIds << id;
                }
            }
        }
    }
    const QJsonObject school = data_.value(QStringLiteral("school")).toObject();
    ReturnItemExamStudent r = success<ReturnItemExamStudent>();
    for (const QJsonValue& s : studentsOfClasses(classIds)) {
        const QJsonObject o = s.toObject();
        ItemExamStudentBean bean;
        bean.classId = str(o, "classId");
        bean.className = str(classById(bean.classId), "className");
        bean.examId = examInfoId;
        bean.examNumber = str(o, "studentNumber");
        bean.examPoint = str(school, "examPoint");
        bean.examRoom = str(o, "examRoom");
        bean.id = static_cast<qint32>(r.itemExamStudentArr.size() + 1);
        bean.pointName = str(school, "pointName");
        bean.schoolId = str(school, "schoolId");
        bean.schoolName = str(school, "schoolName");
        bean.seatNo = str(o, "seatNo");
        bean.sex = str(o, "sex");
        bean.userId = str(o, "userId");
        bean.userName = str(o, "userName");
        r.itemExamStudentArr << bean;
    }
    return answer(r, namespaces_);
}

soap::Value SoapPlatform::getExceptionPaper(const Call& call) {
    const QString examType = call.arg("examType");
    const bool unitTest = examType == QLatin1String("1");
    const QJsonArray allStudents = data_.value(QStringLiteral("students")).toArray();
    ReturnExceptionPaper r = success<ReturnExceptionPaper>();
    for (const QJsonValue& e : data_.value(QStringLiteral("exceptionPapers")).toArray()) {
        const QJsonObject o = e.toObject();
        if (str(o, "examType") != examType ||
            (!unitTest && str(o, "examId") != call.arg("examId"))) {
            continue;
        }
        const QJsonObject student = findIn(allStudents, "studentNumber", str(o, "studentNumber"));
        ExceptionPaperBean bean;
        bean.className = str(classById(str(student, "classId")), "className");
        bean.courseName = courseName(str(paper(str(o, "qrcodeStr")), "courseId"));
        bean.description = str(o, "description");
        bean.qrcodeStr = str(o, "qrcodeStr");
        bean.studentNumber = str(o, "studentNumber");
        bean.uploadFilesPathA = str(o, "uploadFilesPathA");
        bean.uploadFilesPathB = str(o, "uploadFilesPathB");
        bean.userId = str(student, "userId");
        bean.userName = str(student, "userName");
        r.exceptionPaperArr << bean;
    }
    return answer(r, namespaces_);
}

soap::Value SoapPlatform::getStudentInfo(const Call& call) {
    QStringList classIds;
    if (const soap::Value* ids = call.message.part(QStringLiteral("classIds"))) {
        for (const soap::Value& id : ids->items) {
            classIds << id.text;
        }
    }
    return studentList(studentsOfClasses(classIds));
}

soap::Value SoapPlatform::getItemExamList(const Call& call) {
    ReturnItemExam r = success<ReturnItemExam>();
    for (const QJsonValue& e : data_.value(QStringLiteral("exams")).toArray()) {
        if (str(e.toObject(), "examType") == call.arg("examType")) {
            r.itemExamBeanArr << ItemExamBean{str(e.toObject(), "examName"),
                                              str(e.toObject(), "examId")};
        }
    }
    return answer(r, namespaces_);
}

soap::Value SoapPlatform::getPaperLabelList(const Call&) {
    ReturnPaperLabel r = success<ReturnPaperLabel>();
    for (const QJsonValue& p : data_.value(QStringLiteral("papers")).toArray()) {
        const QJsonObject o = p.toObject();
        for (const QString& classId : classesOfPaper(o)) {
            const ScanInfoBean progress =
                scanInfoOf(QString(), str(o, "qrcodeStr"), studentsOfClasses({classId}));
            PaperLabelBean bean;
            bean.alreadyScan = progress.already_scan;
            bean.classId = classId;
            bean.className = str(classById(classId), "className");
            bean.classPeople = progress.row_num;
            bean.courseId = str(o, "courseId");
            bean.courseName = courseName(bean.courseId);
            bean.labelId = str(o, "qrcodeStr");
            bean.labelTitle = str(o, "labelName");
            bean.missExam = progress.not_scan;
            bean.qrcodeStr = str(o, "qrcodeStr");
            bean.uploaded = progress.already_scan == QLatin1String("0") ? QStringLiteral("0")
                                                                        : QStringLiteral("1");
            r.paperLabelBean << bean;
        }
    }
    return answer(r, namespaces_);
}

soap::Value SoapPlatform::getPaperInfoList(const Call&) {
    ReturnPaperInfo r = success<ReturnPaperInfo>();
    for (const QJsonValue& p : data_.value(QStringLiteral("papers")).toArray()) {
        const QJsonObject o = p.toObject();
        const QJsonObject cls = classById(classesOfPaper(o).value(0));
        r.paperInfoBean << PaperInfoBean{str(o, "courseId"),         courseName(str(o, "courseId")),
                                         examName(str(o, "examId")), str(cls, "gradeId"),
                                         str(cls, "gradeName"),      str(o, "qrcodeStr")};
    }
    return answer(r, namespaces_);
}

soap::Value SoapPlatform::studentsByScore(const Call& call, bool wantScanned) {
    const QString classId = call.arg("classId");
    const QString qrcodeStr = call.arg("qrcodeStr");
    ReturnStudentInfo r = success<ReturnStudentInfo>();
    for (const QJsonValue& s : studentsOfClasses({classId})) {
        const QJsonObject o = s.toObject();
        const QString number = str(o, "studentNumber");
        if (scanned(qrcodeStr, number) != wantScanned) {
            continue;
        }
        StudentInfoBean bean = studentBean(o, classById(classId));
        if (wantScanned) {
            bean.scorePicUrl = progress_.value(qrcodeStr).value(number);
        }
        r.studentInfoArr << bean;
    }
    r.timeStamp = now();
    return answer(r, namespaces_);
}

soap::Value SoapPlatform::examCoursInfo(const Call& call, bool onePaper) {
    const QString examId = onePaper ? call.arg("examId") : call.arg("examInfoId");
    ReturnItemExamCoursInfo r = success<ReturnItemExamCoursInfo>();
    for (const QJsonValue& p : data_.value(QStringLiteral("papers")).toArray()) {
        const QJsonObject o = p.toObject();
        if (str(o, "examId") == examId && str(o, "examType") == call.arg("examType") &&
            (!onePaper || str(o, "qrcodeStr") == call.arg("qrcodeStr"))) {
            r.itemExamCoursInfoBean << coursInfo(o);
        }
    }
    return answer(r, namespaces_);
}

soap::Value SoapPlatform::studentsByNameOrNumber(const Call& call) {
    const QString number = call.arg("studentNumber");
    const QString name = call.arg("userName");
    QJsonArray found;
    for (const QJsonValue& s : data_.value(QStringLiteral("students")).toArray()) {
        const QJsonObject o = s.toObject();
        const bool byNumber = !number.isEmpty() && str(o, "studentNumber") == number;
        const bool byName = !name.isEmpty() && str(o, "userName") == name;
        if (byNumber || byName) {
            found.append(o);
        }
    }
    return studentList(found);
}

soap::Value SoapPlatform::studentByNumber(const Call& call) {
    const QJsonObject student = findIn(data_.value(QStringLiteral("students")).toArray(),
                                       "studentNumber", call.arg("studentNumber"));
    if (student.isEmpty()) {
        return answer(refusal<StudentInfoBean>(kNotFound, QStringLiteral("未找到该考号的学生")),
                      namespaces_);
    }
    StudentInfoBean bean = studentBean(student, classById(str(student, "classId")));
    bean.result = kOk;
    bean.resultStr = QStringLiteral("");
    bean.scorePicUrl = progress_.value(call.arg("qrcodeStr")).value(call.arg("studentNumber"));
    return answer(bean, namespaces_);
}

soap::Value SoapPlatform::getPaperPosition(const Call& call) {
    ReturnPaperPosition r = success<ReturnPaperPosition>();
    for (const QJsonValue& position :
         paper(call.arg("qrcodeStr")).value(QStringLiteral("positions")).toArray()) {
        const QJsonObject o = position.toObject();
        PaperPositionBean bean;
        bean.page = str(o, "page");
        bean.x1 = str(o, "x1");
        bean.x2 = str(o, "x2");
        bean.y1 = str(o, "y1");
        bean.y2 = str(o, "y2");
        r.paperPositionBeans << bean;
    }
    return answer(r, namespaces_);
}

soap::Value SoapPlatform::getLabelModel(const Call& call) {
    const QJsonObject p = paper(call.arg("qrcodeStr"));
    if (p.isEmpty()) {
        return answer(refusal<ReturnLabelModel>(kNotFound, QStringLiteral("试卷不存在")),
                      namespaces_);
    }
    const auto readTemplate = [this](const QString& name) {
        if (name.isEmpty()) {
            return QStringLiteral("");
        }
        QFile file(QDir(folder_).filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                              : QStringLiteral("");
    };
    ReturnLabelModel r = success<ReturnLabelModel>();
    r.labelId = str(p, "qrcodeStr");
    r.labelName = str(p, "labelName");
    r.modeType = str(p, "modeType");
    r.modelJsonStrA = readTemplate(str(p, "templateA"));
    r.modelJsonStrB = readTemplate(str(p, "templateB"));
    r.pageNum = str(p, "pageNum");
    r.picheight = str(p, "picheight");
    r.picwidth = str(p, "picwidth");
    r.uploadFilesPath = str(p, "uploadFilesPath");
    return answer(r, namespaces_);
}
