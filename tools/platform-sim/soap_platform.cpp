/*
 * Simulates the marking platform's SOAP service over a JSON data set. Load reads platform.json,
 * writing demo data first if it is missing, then rebuilds per-paper scan progress from its
 * "scanned" lists and from the received scores log. Handle decodes an envelope, counts the
 * operation, and calls Dispatch, which looks the operation up in the table that RegisterOperations
 * fills through On. Dispatch checks a required record part first and the token second, and only
 * then runs the handler. Handlers read data_ through small lookup helpers, append received uploads
 * to JSON-lines files under received/, and answer with records converted to SOAP values by answer.
 * Tokens are kept only in memory, so a restart or ExpireAllTokens invalidates all of them.
 */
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

// These result codes go into each record's result field, and answer treats any code other than kOk
// as a refusal when writing empty arrays.
const QString kOk = QStringLiteral("00");
const QString kTokenExpired = QStringLiteral("99");
const QString kNotFound = QStringLiteral("01");
// This text is put in resultStr of the refusal given for an unknown or expired token.
const QString kExpiredText = QStringLiteral("令牌已失效,请重新登录");

// A SOAP fault of the service, answered with HTTP 500.
struct ServiceFault {
    // Dispatch throws this, and Handle turns it into a fault with HTTP 500.
    QString text;
};

// A missing key or a non-string value gives an empty QString.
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

// Returns the first element whose field equals value, or an empty object. Callers either test it
// with isEmpty or read empty strings from it.
QJsonObject findIn(const QJsonArray& list, const char* key, const QString& value) {
    for (const QJsonValue& item : list) {
        if (str(item.toObject(), key) == value) {
            return item.toObject();
        }
    }
    return {};
}

// Four 32-bit values from the system generator, each padded to 8 hex digits, give a 32-character
// upper-case token.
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
    // Refusals write empty arrays as nil and successes write them as empty arrays. Fields are
    // written in sorted order.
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
    // A success is a refusal carrying kOk. Its default text is an empty string literal.
    return refusal<R>(kOk, text);
}

}  // namespace

TSoapPlatform::TSoapPlatform(QString dataFolder, soap::Namespaces namespaces)
    : folder_(std::move(dataFolder)), namespaces_(std::move(namespaces)) {
    // Operations are registered at construction, so Handle can answer before Load, though over an
    // empty data set.
    RegisterOperations();
}

bool TSoapPlatform::Load(QString* error) {
    // The received/ folder is created first, because AppendLine and the scores log below both live
    // there.
    QDir().mkpath(folder_ + QStringLiteral("/received"));
    QFile file(folder_ + QStringLiteral("/platform.json"));
    // An existing platform.json is never overwritten, so demo students only take effect when the
    // file is created here.
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write ") + file.fileName();
            return false;
        }
        file.write(QJsonDocument(DemoData(demoStudents_)).toJson());
        file.close();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + file.fileName();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A parse error, or a root that is not an object, stops loading with the parser's message.
    if (!document.isObject()) {
        *error = file.fileName() + QStringLiteral(": ") + parseError.errorString();
        return false;
    }
    data_ = document.object();

    // "scanned" maps a paper's qrcodeStr to a list of student numbers. These students count as
    // scanned, with an empty picture path.
    const QJsonObject scannedAtStart = data_.value(QStringLiteral("scanned")).toObject();
    for (auto it = scannedAtStart.begin(); it != scannedAtStart.end(); ++it) {
        for (const QString& number : strings(it.value())) {
            progress_[it.key()].insert(number, QString());
        }
    }
    // The log written by uploadScore is replayed in order, so a later upload for the same paper
    // and student replaces an earlier one. A missing log simply means nothing has been uploaded
    // yet.
    QFile scores(folder_ + QStringLiteral("/received/scores.jsonl"));
    if (scores.open(QIODevice::ReadOnly)) {
        while (!scores.atEnd()) {
            const QJsonObject line = QJsonDocument::fromJson(scores.readLine()).object();
            const QJsonObject score = line.value(QStringLiteral("paperScoreInfo")).toObject();
            // The stored "A;B" value has the same form that uploadScore stores and that
            // StudentsByScore returns as scorePicUrl.
            progress_[str(score, "qrcodeStr")].insert(
                str(score, "studentNumber"),
                str(score, "uploadFilesPathA") + u';' + str(score, "uploadFilesPathB"));
        }
    }
    return true;
}

void TSoapPlatform::ExpireAllTokens() {
    // Tokens move into expired_, which only feeds the expiredTokens count. Dispatch looks only at
    // tokens_, so any old token is now refused.
    for (auto it = tokens_.cbegin(); it != tokens_.cend(); ++it) {
        expired_.insert(it.key());
    }
    tokens_.clear();
}

QJsonObject TSoapPlatform::Stats() const {
    QJsonObject calls;
    for (auto it = calls_.cbegin(); it != calls_.cend(); ++it) {
        calls.insert(it.key(), it.value());
    }
    return {{QStringLiteral("tokens"), tokens_.size()},
            {QStringLiteral("expiredTokens"), expired_.size()},
            {QStringLiteral("calls"), calls}};
}

QString TSoapPlatform::UserOfToken(const QString& token) const {
    // An unknown token yields an empty name, which Dispatch treats as not logged in.
    return tokens_.value(token);
}

QJsonObject TSoapPlatform::User(const QString& loginName) const {
    return findIn(data_.value(QStringLiteral("users")).toArray(), "loginName", loginName);
}

QJsonObject TSoapPlatform::Paper(const QString& qrcodeStr) const {
    return findIn(data_.value(QStringLiteral("papers")).toArray(), "qrcodeStr", qrcodeStr);
}

QJsonObject TSoapPlatform::ClassById(const QString& classId) const {
    return findIn(data_.value(QStringLiteral("classes")).toArray(), "classId", classId);
}

// Students keep their order in the data file. Repeated class ids do not add a student twice.
QJsonArray TSoapPlatform::StudentsOfClasses(const QStringList& classIds) const {
    QJsonArray out;
    for (const QJsonValue& s : data_.value(QStringLiteral("students")).toArray()) {
        if (classIds.contains(str(s.toObject(), "classId"))) {
            out.append(s);
        }
    }
    return out;
}

QStringList TSoapPlatform::ClassesOfPaper(const QJsonObject& paper) const {
    return strings(paper.value(QStringLiteral("classIds")));
}

// Only presence counts, not the stored path, so students from "scanned" with an empty path are
// scanned.
bool TSoapPlatform::Scanned(const QString& qrcodeStr, const QString& studentNumber) const {
    return progress_.value(qrcodeStr).contains(studentNumber);
}

void TSoapPlatform::AppendLine(const QString& fileName, const QJsonObject& line) const {
    QFile file(folder_ + QStringLiteral("/received/") + fileName);
    // Each record is compact JSON followed by a newline, one per line, which Load reads back with
    // readLine.
    if (file.open(QIODevice::Append)) {
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    }
}

QString TSoapPlatform::Now() const {
    // A "time" string in the data fixes the clock, which makes answers repeatable. Otherwise the
    // current local time is used in the same format.
    const QString fixed = str(data_, "time");
    return fixed.isEmpty()
               ? QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
               : fixed;
}

TSoapPlatform::TReply TSoapPlatform::Handle(const QByteArray& request) {
    try {
        // A malformed envelope throws ESoapError, which is answered as a fault below.
        const soap::Message call = soap::decodeEnvelope(request);
        const QString operation = call.wrapper.name;
        // The count is taken before Dispatch, so unknown operations and calls that fault are
        // counted too.
        ++calls_[operation];
        const soap::Value result = Dispatch(operation, call);
        // The response wrapper is named after the operation and placed in the configured service
        // namespace.
        return {200, soap::encodeResponse(namespaces_.service, operation, result)};
    } catch (const soap::ESoapError& error) {
        return {500, soap::encodeFault({QStringLiteral("soapenv:Server.userException"),
                                        error.message(), QStringLiteral("platform-sim")})};
    } catch (const ServiceFault& fault) {
        return {500, soap::encodeFault({QStringLiteral("soapenv:Server.userException"), fault.text,
                                        QStringLiteral("platform-sim")})};
    }
}

QString TSoapPlatform::TCall::Arg(const char* name) const {
    // A missing part yields a null QString, which reads the same as an empty argument wherever
    // callers compare it.
    const soap::Value* value = message.part(QLatin1String(name));
    return value != nullptr ? value->text : QString();
}

template <class R>
void TSoapPlatform::On(const char* name, std::function<soap::Value(const TCall&)> handle,
                       const char* recordPart) {
    TOperation operation;
    operation.handle = std::move(handle);
    // The refusal is built in the operation's own record type R, so a client with an expired token
    // still gets the record it expects, with result kTokenExpired.
    operation.tokenRefusal = [this] {
        return answer(refusal<R>(kTokenExpired, kExpiredText), namespaces_);
    };
    // A null recordPart leaves the name empty, which turns off the record check in Dispatch.
    operation.recordPart = recordPart == nullptr ? QString() : QLatin1String(recordPart);
    // Registering the same name again replaces the earlier entry.
    operations_.insert(QLatin1String(name), std::move(operation));
}

soap::Value TSoapPlatform::Dispatch(const QString& operation, const soap::Message& message) {
    const auto it = operations_.constFind(operation);
    if (it == operations_.cend()) {
        throw ServiceFault{QStringLiteral("No such operation '%1'").arg(operation)};
    }
    const TCall call{message};
    // The service reads its record argument before it looks at the token.
    if (!it->recordPart.isEmpty()) {
        // For example, uploadScore with no paperScoreInfo, or a nil one, gets a fault even when
        // its token is also invalid.
        const soap::Value* record = message.part(it->recordPart);
        if (record == nullptr || record->isNil()) {
            throw ServiceFault{QStringLiteral("java.lang.NullPointerException")};
        }
    }
    // When the operation needs a token and the token is unknown or expired, the client gets the
    // typed refusal instead of a fault, and the handler never runs.
    if (OperationNeedsToken(operation) && UserOfToken(call.Arg("tokenId")).isEmpty()) {
        return it->tokenRefusal();
    }
    return it->handle(call);
}

void TSoapPlatform::RegisterOperations() {
    // bind turns a member handler into a std::function that captures this. bindFlag also fixes the
    // extra bool, so one handler serves two operations.
    const auto bind = [this](soap::Value (TSoapPlatform::*handler)(const TCall&)) {
        return [this, handler](const TCall& call) { return (this->*handler)(call); };
    };
    const auto bindFlag = [this](soap::Value (TSoapPlatform::*handler)(const TCall&, bool),
                                 bool flag) {
        return [this, handler, flag](const TCall& call) { return (this->*handler)(call, flag); };
    };
    On<ReturnUserLogin>("userLogin", bind(&TSoapPlatform::userLogin));
    On<ReturnBase>("getCurrentTime", [this](const TCall&) { return soap::Value::makeText(Now()); });
    On<ReturnVersion>("checkVersion", bind(&TSoapPlatform::checkVersion));
    // Naming the record part makes Dispatch guarantee that the part exists before uploadScore
    // dereferences it.
    On<ReturnBase>("uploadScore", bind(&TSoapPlatform::uploadScore), "paperScoreInfo");
    On<ReturnBase>("uploadModel", bind(&TSoapPlatform::uploadModel), "paperModelInfo");
    // No record part is named here, because uploadModelJson reads only plain arguments.
    On<ReturnBase>("uploadModelJson", bind(&TSoapPlatform::uploadModelJson));
    On<ReturnBase>("getPaperScoreData",
                   [this](const TCall&) { return answer(success<ReturnBase>(), namespaces_); });
    // With false, findScanInfo answers one row per class. With true, it answers a single total row
    // over all of the paper's classes.
    On<ReturnScanInfo>("findScanInfo", bindFlag(&TSoapPlatform::findScanInfo, false));
    On<ReturnScanInfo>("findScanInfoTotal", bindFlag(&TSoapPlatform::findScanInfo, true));
    On<ReturnStudentInfo>("findMissExamInfo", bind(&TSoapPlatform::findMissExamInfo));
    On<ReturnClassCourse>("getClassCourse", bind(&TSoapPlatform::getClassCourse));
    On<ReturnItemExamStudent>("getItemExamStudentList",
                              bind(&TSoapPlatform::getItemExamStudentList));
    On<ReturnExceptionPaper>("getExceptionPaper", bind(&TSoapPlatform::getExceptionPaper));
    On<ReturnStudentInfo>("getStudentInfo", bind(&TSoapPlatform::getStudentInfo));
    On<ReturnItemExam>("getItemExamList", bind(&TSoapPlatform::getItemExamList));
    On<ReturnPaperLabel>("getPaperLabelList", bind(&TSoapPlatform::getPaperLabelList));
    On<ReturnPaperInfo>("getPaperInfoList", bind(&TSoapPlatform::getPaperInfoList));
    On<ReturnStudentInfo>("getStudentListByScore", bindFlag(&TSoapPlatform::StudentsByScore, true));
    On<ReturnStudentInfo>("getStudentListLackByScore",
                          bindFlag(&TSoapPlatform::StudentsByScore, false));
    On<ReturnItemExamCoursInfo>("getItemExamCoursInfo",
                                bindFlag(&TSoapPlatform::ExamCoursInfo, false));
    On<ReturnItemExamCoursInfo>("getExamCoursInfo", bindFlag(&TSoapPlatform::ExamCoursInfo, true));
    On<ReturnStudentInfo>("getSingleStudentInfo", bind(&TSoapPlatform::StudentsByNameOrNumber));
    On<ReturnStudentInfo>("getStudentInfoUnified", bind(&TSoapPlatform::StudentsByNameOrNumber));
    // These operations return a StudentInfoBean directly rather than a wrapper, so the refusal for
    // them is built on that bean type.
    On<StudentInfoBean>("getStudentByNumber", bind(&TSoapPlatform::StudentByNumber));
    On<StudentInfoBean>("getStudentByNumberUnified", bind(&TSoapPlatform::StudentByNumber));
    On<ReturnPaperPosition>("getPaperPosition", bind(&TSoapPlatform::getPaperPosition));
    On<ReturnLabelModel>("getLabelModel", bind(&TSoapPlatform::getLabelModel));
}

namespace {

// When cls is an empty object, className comes out empty.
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

soap::Value TSoapPlatform::StudentList(const QJsonArray& students) const {
    // The class is looked up for each student, the input order is kept, and timeStamp is set from
    // Now().
    ReturnStudentInfo r = success<ReturnStudentInfo>();
    for (const QJsonValue& s : students) {
        const QJsonObject student = s.toObject();
        r.studentInfoArr << studentBean(student, ClassById(str(student, "classId")));
    }
    r.timeStamp = Now();
    return answer(r, namespaces_);
}

QString TSoapPlatform::CourseName(const QString& courseId) const {
    return str(findIn(data_.value(QStringLiteral("courses")).toArray(), "courseId", courseId),
               "courseName");
}

QString TSoapPlatform::ExamName(const QString& examId) const {
    return str(findIn(data_.value(QStringLiteral("exams")).toArray(), "examId", examId),
               "examName");
}

// The bean's labelId is filled from the paper's qrcodeStr.
ItemExamCoursInfoBean TSoapPlatform::CoursInfo(const QJsonObject& p) const {
    ItemExamCoursInfoBean bean;
    bean.coursId = str(p, "courseId");
    bean.coursName = CourseName(bean.coursId);
    bean.examCrousId = str(p, "examCrousId");
    bean.labelId = str(p, "qrcodeStr");
    bean.labelName = str(p, "labelName");
    bean.paperOrder = str(p, "paperOrder");
    return bean;
}

// Returns the first paper matching all three values, or an empty object. An empty object leads to
// an empty qrcodeStr and no classes downstream, so callers answer empty lists.
QJsonObject TSoapPlatform::PaperOfCourse(const QString& examType, const QString& examId,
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

// Counts exception entries for this paper whose student appears in the given list. Two entries for
// the same student count twice.
int TSoapPlatform::ExceptionCount(const QString& qrcodeStr, const QJsonArray& students) const {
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

ScanInfoBean TSoapPlatform::ScanInfoOf(const QString& name, const QString& qrcodeStr,
                                       const QJsonArray& students) const {
    ScanInfoBean bean;
    int already = 0;
    for (const QJsonValue& s : students) {
        already += Scanned(qrcodeStr, str(s.toObject(), "studentNumber")) ? 1 : 0;
    }
    const qsizetype total = students.size();
    bean.name = name;
    bean.row_num = QString::number(total);
    bean.already_scan = QString::number(already);
    bean.not_scan = QString::number(total - already);
    bean.proportion = QString::number(total == 0 ? 0.0 : 100.0 * already / total, 'f', 2);
    bean.to_be_re_scan = QString::number(ExceptionCount(qrcodeStr, students));
    return bean;
}

// ---------------------------------------------------------------- operations

soap::Value TSoapPlatform::userLogin(const TCall& call) {
    // An unknown login name and a wrong password get the same kNotFound refusal.
    const QJsonObject u = User(call.Arg("loginName"));
    if (u.isEmpty() || str(u, "password") != call.Arg("loginPassword")) {
        return answer(refusal<ReturnUserLogin>(kNotFound, QStringLiteral("用户名或密码错误")),
                      namespaces_);
    }
    ReturnUserLogin r = success<ReturnUserLogin>(QStringLiteral("登录成功"));
    // Each login issues a new token. Earlier tokens of the same user stay valid.
    r.tokenId = newToken();
    r.userId = str(u, "userId");
    r.userName = str(u, "userName");
    // The token maps to the login name, which UserOfToken returns and User() resolves again later.
    tokens_.insert(r.tokenId, str(u, "loginName"));
    return answer(r, namespaces_);
}

soap::Value TSoapPlatform::checkVersion(const TCall&) {
    const QJsonObject version = data_.value(QStringLiteral("version")).toObject();
    ReturnVersion r = success<ReturnVersion>();
    r.version = str(version, "version");
    r.ftppath = str(version, "ftppath");
    return answer(r, namespaces_);
}

soap::Value TSoapPlatform::uploadScore(const TCall& call) {
    // The part is non-null here, because Dispatch already checked the recordPart registered for
    // this operation.
    const auto score =
        recordFromValue<PaperScoreInfo>(*call.message.part(QStringLiteral("paperScoreInfo")));
    QJsonObject fields;
    // describe calls this visitor once per field. Null strings become JSON null, so the log tells
    // absent fields apart from empty ones.
    struct ToJson {
        QJsonObject& out;
        void operator()(const char* name, QString& v) {
            out.insert(QLatin1String(name), v.isNull() ? QJsonValue() : QJsonValue(v));
        }
    } toJson{fields};
    describe(toJson, const_cast<PaperScoreInfo&>(score));
    AppendLine(QStringLiteral("scores.jsonl"),
               {{QStringLiteral("received"), Now()},
                {QStringLiteral("user"), UserOfToken(call.Arg("tokenId"))},
                {QStringLiteral("paperScoreInfo"), fields}});
    // In-memory progress is updated in the same form that Load rebuilds, so scan counts and score
    // queries reflect the upload at once.
    progress_[score.qrcodeStr].insert(score.studentNumber,
                                      score.uploadFilesPathA + u';' + score.uploadFilesPathB);
    return answer(success<ReturnBase>(QStringLiteral("上传成功")), namespaces_);
}

soap::Value TSoapPlatform::uploadModel(const TCall& call) {
    const auto model =
        recordFromValue<PaperModelInfo>(*call.message.part(QStringLiteral("paperModelInfo")));
    // Only qrcodeStr and the A-side template are logged from the model record.
    AppendLine(QStringLiteral("models.jsonl"),
               {{QStringLiteral("received"), Now()},
                {QStringLiteral("user"), UserOfToken(call.Arg("tokenId"))},
                {QStringLiteral("qrcodeStr"), model.qrcodeStr},
                {QStringLiteral("modelJsonStrA"), model.modelJsonStrA}});
    return answer(success<ReturnBase>(QStringLiteral("模板上传成功")), namespaces_);
}

soap::Value TSoapPlatform::uploadModelJson(const TCall& call) {
    AppendLine(QStringLiteral("models.jsonl"),
               {{QStringLiteral("received"), Now()},
                {QStringLiteral("uploadFilesPathA"), call.Arg("uploadFilesPathA")},
                {QStringLiteral("modelJsonStrA"), call.Arg("json")}});
    return answer(success<ReturnBase>(), namespaces_);
}

soap::Value TSoapPlatform::findScanInfo(const TCall& call, bool total) {
    // The exam type argument here is named "exam_type", unlike most other operations, which use
    // "examType".
    const QJsonObject p =
        PaperOfCourse(call.Arg("exam_type"), call.Arg("examId"), call.Arg("courseId"));
    ReturnScanInfo r = success<ReturnScanInfo>();
    const QString code = str(p, "qrcodeStr");
    if (total) {
        r.scanInfoBeans << ScanInfoOf(QStringLiteral("合计"), code,
                                      StudentsOfClasses(ClassesOfPaper(p)));
    } else {
        // An unknown paper has no classes, so the answer is a success with an empty list.
        for (const QString& classId : ClassesOfPaper(p)) {
            r.scanInfoBeans << ScanInfoOf(str(ClassById(classId), "className"), code,
                                          StudentsOfClasses({classId}));
        }
    }
    return answer(r, namespaces_);
}

soap::Value TSoapPlatform::findMissExamInfo(const TCall& call) {
    const QJsonObject p =
        PaperOfCourse(call.Arg("exam_type"), call.Arg("examId"), call.Arg("courseId"));
    QJsonArray missing;
    for (const QJsonValue& s : StudentsOfClasses(ClassesOfPaper(p))) {
        // Every student of the paper's classes who has not been scanned for that paper counts as
        // missing.
        if (!Scanned(str(p, "qrcodeStr"), str(s.toObject(), "studentNumber"))) {
            missing.append(s);
        }
    }
    return StudentList(missing);
}

soap::Value TSoapPlatform::getClassCourse(const TCall& call) {
    // The user comes from the token's login name. The answer is every class of that user crossed
    // with every course, so 2 classes and 3 courses give 6 beans.
    const QJsonObject u = User(UserOfToken(call.Arg("tokenId")));
    ReturnClassCourse r = success<ReturnClassCourse>();
    for (const QString& classId : strings(u.value(QStringLiteral("classIds")))) {
        const QJsonObject cls = ClassById(classId);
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

soap::Value TSoapPlatform::getItemExamStudentList(const TCall& call) {
    const QString examInfoId = call.Arg("examInfoId");
    QStringList classIds;
    // This collects the union of the classes of every paper in the exam, in first-seen order.
    for (const QJsonValue& p : data_.value(QStringLiteral("papers")).toArray()) {
        if (str(p.toObject(), "examId") == examInfoId) {
            for (const QString& id : ClassesOfPaper(p.toObject())) {
                if (!classIds.contains(id)) {
                    classIds << id;
                }
            }
        }
    }
    const QJsonObject school = data_.value(QStringLiteral("school")).toObject();
    ReturnItemExamStudent r = success<ReturnItemExamStudent>();
    for (const QJsonValue& s : StudentsOfClasses(classIds)) {
        const QJsonObject o = s.toObject();
        ItemExamStudentBean bean;
        bean.classId = str(o, "classId");
        bean.className = str(ClassById(bean.classId), "className");
        bean.examId = examInfoId;
        bean.examNumber = str(o, "studentNumber");
        bean.examPoint = str(school, "examPoint");
        bean.examRoom = str(o, "examRoom");
        // id is the student's 1-based position in this answer.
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

soap::Value TSoapPlatform::getExceptionPaper(const TCall& call) {
    const QString examType = call.Arg("examType");
    // When examType is "1", entries match on type alone and examId is ignored. For any other type,
    // both type and examId must match.
    const bool unitTest = examType == QLatin1String("1");
    const QJsonArray allStudents = data_.value(QStringLiteral("students")).toArray();
    ReturnExceptionPaper r = success<ReturnExceptionPaper>();
    for (const QJsonValue& e : data_.value(QStringLiteral("exceptionPapers")).toArray()) {
        const QJsonObject o = e.toObject();
        if (str(o, "examType") != examType ||
            (!unitTest && str(o, "examId") != call.Arg("examId"))) {
            continue;
        }
        // An entry whose student is not in the data still yields a bean, with empty class and user
        // fields.
        const QJsonObject student = findIn(allStudents, "studentNumber", str(o, "studentNumber"));
        ExceptionPaperBean bean;
        bean.className = str(ClassById(str(student, "classId")), "className");
        bean.courseName = CourseName(str(Paper(str(o, "qrcodeStr")), "courseId"));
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

soap::Value TSoapPlatform::getStudentInfo(const TCall& call) {
    QStringList classIds;
    // classIds arrives as an array part. When it is absent the list stays empty, so no students
    // are returned.
    if (const soap::Value* ids = call.message.part(QStringLiteral("classIds"))) {
        for (const soap::Value& id : ids->items) {
            classIds << id.text;
        }
    }
    return StudentList(StudentsOfClasses(classIds));
}

soap::Value TSoapPlatform::getItemExamList(const TCall& call) {
    ReturnItemExam r = success<ReturnItemExam>();
    for (const QJsonValue& e : data_.value(QStringLiteral("exams")).toArray()) {
        if (str(e.toObject(), "examType") == call.Arg("examType")) {
            r.itemExamBeanArr << ItemExamBean{str(e.toObject(), "examName"),
                                              str(e.toObject(), "examId")};
        }
    }
    return answer(r, namespaces_);
}

soap::Value TSoapPlatform::getPaperLabelList(const TCall&) {
    ReturnPaperLabel r = success<ReturnPaperLabel>();
    for (const QJsonValue& p : data_.value(QStringLiteral("papers")).toArray()) {
        const QJsonObject o = p.toObject();
        // One label is produced for each pair of paper and class, each with that class's own scan
        // counts.
        for (const QString& classId : ClassesOfPaper(o)) {
            const ScanInfoBean progress =
                ScanInfoOf(QString(), str(o, "qrcodeStr"), StudentsOfClasses({classId}));
            PaperLabelBean bean;
            bean.alreadyScan = progress.already_scan;
            bean.classId = classId;
            bean.className = str(ClassById(classId), "className");
            bean.classPeople = progress.row_num;
            bean.courseId = str(o, "courseId");
            bean.courseName = CourseName(bean.courseId);
            bean.labelId = str(o, "qrcodeStr");
            bean.labelTitle = str(o, "labelName");
            bean.missExam = progress.not_scan;
            bean.qrcodeStr = str(o, "qrcodeStr");
            // uploaded is "1" as soon as any student of the class has been scanned for this paper.
            bean.uploaded = progress.already_scan == QLatin1String("0") ? QStringLiteral("0")
                                                                        : QStringLiteral("1");
            r.paperLabelBean << bean;
        }
    }
    return answer(r, namespaces_);
}

soap::Value TSoapPlatform::getPaperInfoList(const TCall&) {
    ReturnPaperInfo r = success<ReturnPaperInfo>();
    for (const QJsonValue& p : data_.value(QStringLiteral("papers")).toArray()) {
        const QJsonObject o = p.toObject();
        // The grade comes from the paper's first class. value(0) gives an empty id when the paper
        // has no classes.
        const QJsonObject cls = ClassById(ClassesOfPaper(o).value(0));
        r.paperInfoBean << PaperInfoBean{str(o, "courseId"),         CourseName(str(o, "courseId")),
                                         ExamName(str(o, "examId")), str(cls, "gradeId"),
                                         str(cls, "gradeName"),      str(o, "qrcodeStr")};
    }
    return answer(r, namespaces_);
}

soap::Value TSoapPlatform::StudentsByScore(const TCall& call, bool wantScanned) {
    const QString classId = call.Arg("classId");
    const QString qrcodeStr = call.Arg("qrcodeStr");
    ReturnStudentInfo r = success<ReturnStudentInfo>();
    for (const QJsonValue& s : StudentsOfClasses({classId})) {
        const QJsonObject o = s.toObject();
        const QString number = str(o, "studentNumber");
        // wantScanned true keeps only scanned students, and false keeps only those still lacking a
        // scan.
        if (Scanned(qrcodeStr, number) != wantScanned) {
            continue;
        }
        StudentInfoBean bean = studentBean(o, ClassById(classId));
        if (wantScanned) {
            // The picture path is the "A;B" string stored by uploadScore, or empty for students
            // listed under "scanned".
            bean.scorePicUrl = progress_.value(qrcodeStr).value(number);
        }
        r.studentInfoArr << bean;
    }
    r.timeStamp = Now();
    return answer(r, namespaces_);
}

soap::Value TSoapPlatform::ExamCoursInfo(const TCall& call, bool onePaper) {
    // The one-paper form reads examId and also requires a matching qrcodeStr. The other form reads
    // examInfoId and takes every paper of that exam and type.
    const QString examId = onePaper ? call.Arg("examId") : call.Arg("examInfoId");
    ReturnItemExamCoursInfo r = success<ReturnItemExamCoursInfo>();
    for (const QJsonValue& p : data_.value(QStringLiteral("papers")).toArray()) {
        const QJsonObject o = p.toObject();
        if (str(o, "examId") == examId && str(o, "examType") == call.Arg("examType") &&
            (!onePaper || str(o, "qrcodeStr") == call.Arg("qrcodeStr"))) {
            r.itemExamCoursInfoBean << CoursInfo(o);
        }
    }
    return answer(r, namespaces_);
}

soap::Value TSoapPlatform::StudentsByNameOrNumber(const TCall& call) {
    const QString number = call.Arg("studentNumber");
    const QString name = call.Arg("userName");
    QJsonArray found;
    for (const QJsonValue& s : data_.value(QStringLiteral("students")).toArray()) {
        const QJsonObject o = s.toObject();
        // An empty argument never matches. A student who matches by both number and name is added
        // only once.
        const bool byNumber = !number.isEmpty() && str(o, "studentNumber") == number;
        const bool byName = !name.isEmpty() && str(o, "userName") == name;
        if (byNumber || byName) {
            found.append(o);
        }
    }
    return StudentList(found);
}

soap::Value TSoapPlatform::StudentByNumber(const TCall& call) {
    const QJsonObject student = findIn(data_.value(QStringLiteral("students")).toArray(),
                                       "studentNumber", call.Arg("studentNumber"));
    if (student.isEmpty()) {
        return answer(refusal<StudentInfoBean>(kNotFound, QStringLiteral("未找到该考号的学生")),
                      namespaces_);
    }
    StudentInfoBean bean = studentBean(student, ClassById(str(student, "classId")));
    // This operation answers the bean itself, so its result fields are set directly on it.
    bean.result = kOk;
    bean.resultStr = QStringLiteral("");
    // scorePicUrl is empty when the student has not been scanned for the given paper.
    bean.scorePicUrl = progress_.value(call.Arg("qrcodeStr")).value(call.Arg("studentNumber"));
    return answer(bean, namespaces_);
}

soap::Value TSoapPlatform::getPaperPosition(const TCall& call) {
    ReturnPaperPosition r = success<ReturnPaperPosition>();
    // An unknown paper has no positions, so the answer is a success with an empty list.
    for (const QJsonValue& position :
         Paper(call.Arg("qrcodeStr")).value(QStringLiteral("positions")).toArray()) {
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

soap::Value TSoapPlatform::getLabelModel(const TCall& call) {
    const QJsonObject p = Paper(call.Arg("qrcodeStr"));
    if (p.isEmpty()) {
        return answer(refusal<ReturnLabelModel>(kNotFound, QStringLiteral("试卷不存在")),
                      namespaces_);
    }
    // Template names are resolved against the data folder. A missing name or an unreadable file
    // gives an empty template, not a refusal.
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
