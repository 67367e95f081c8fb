#include "service/operation_table.h"

#include "service/record_json.h"
#include "service/web_service.h"

namespace tallisk {

namespace {

using Args = const QJsonObject&;

QString Text(Args named, const char* name) {
    return named.value(QLatin1String(name)).toString();
}

template <class R>
std::optional<QJsonValue> AsJson(const std::optional<R>& answer) {
    return answer ? std::optional<QJsonValue>(recordToJson(*answer)) : std::nullopt;
}

// The names a record operation takes: the fields of its record.
template <class R>
QStringList RecordFieldNames() {
    R record;
    QStringList names;
    struct Names {
        QStringList& out;
        void operator()(const char* name, QString&) { out << QLatin1String(name); }
        void operator()(const char* name, qint32&) { out << QLatin1String(name); }
    } collect{names};
    describe(collect, record);
    return names;
}

template <class R>
R RecordOf(Args named) {
    R record;
    TRecordJsonReader reader(named);
    describe(reader, record);
    return record;
}

// An operation whose wrapper takes the token from the sign-in.
TServiceOperation WithToken(const char* name, QStringList arguments,
                            TServiceOperation::Call call = {}) {
    return {QLatin1String(name), std::move(arguments), QString(), true, std::move(call)};
}

QList<TServiceOperation> BuildTable() {
    using S = TWebServiceClass&;
    return {
        WithToken("findScanInfo", {"exam_type", "examId", "courseId"},
                  [](S s, Args a) {
                      return AsJson(s.findScanInfo(Text(a, "exam_type"), Text(a, "examId"),
                                                   Text(a, "courseId")));
                  }),
        {QStringLiteral("uploadModel"), RecordFieldNames<PaperModelInfo>(),
         QLatin1String(PaperModelInfo::kType), true,
         [](S s, Args a) {
             const PaperModelInfo model = RecordOf<PaperModelInfo>(a);
             return AsJson(s.uploadModel(&model));
         }},
        {QStringLiteral("uploadScore"), RecordFieldNames<PaperScoreInfo>(),
         QLatin1String(PaperScoreInfo::kType), true,
         [](S s, Args a) {
             const PaperScoreInfo score = RecordOf<PaperScoreInfo>(a);
             return AsJson(s.uploadScore(&score));
         }},
        {QStringLiteral("userLogin"),
         {"loginName", "loginPassword", "type"},
         QString(),
         false,
         [](S s, Args a) {
             return AsJson(
                 s.userLogin(Text(a, "loginName"), Text(a, "loginPassword"), Text(a, "type")));
         }},
        {QStringLiteral("getCurrentTime"),
         {},
         QString(),
         false,
         [](S s, Args) { return std::optional<QJsonValue>(s.getCurrentTime()); }},
        WithToken("getClassCourse", {}, [](S s, Args) { return AsJson(s.getClassCourse()); }),
        WithToken(
            "getItemExamStudentList", {"examInfoId"},
            [](S s, Args a) { return AsJson(s.getItemExamStudentList(Text(a, "examInfoId"))); }),
        WithToken("getExceptionPaper", {"examId", "examType"},
                  [](S s, Args a) {
                      return AsJson(s.getExceptionPaper(Text(a, "examId"), Text(a, "examType")));
                  }),
        WithToken("getStudentInfo", {"classIds", "timeStamp"},
                  [](S s, Args a) {
                      return AsJson(
                          s.getStudentInfo(Text(a, "classIds").split(u',', Qt::SkipEmptyParts),
                                           Text(a, "timeStamp")));
                  }),
        WithToken("getItemExamList", {"examType"},
                  [](S s, Args a) { return AsJson(s.getItemExamList(Text(a, "examType"))); }),
        WithToken("getPaperLabelList", {}, [](S s, Args) { return AsJson(s.getPaperLabelList()); }),
        WithToken("getPaperInfoList", {}, [](S s, Args) { return AsJson(s.getPaperInfoList()); }),
        WithToken("getStudentListByScore", {"classId", "qrcodeStr"},
                  [](S s, Args a) {
                      return AsJson(
                          s.getStudentListByScore(Text(a, "classId"), Text(a, "qrcodeStr")));
                  }),
        WithToken("getItemExamCoursInfo", {"examInfoId", "examType"},
                  [](S s, Args a) {
                      return AsJson(
                          s.getItemExamCoursInfo(Text(a, "examInfoId"), Text(a, "examType")));
                  }),
        WithToken("getStudentListLackByScore", {"classId", "qrcodeStr"},
                  [](S s, Args a) {
                      return AsJson(
                          s.getStudentListLackByScore(Text(a, "classId"), Text(a, "qrcodeStr")));
                  }),
        WithToken("getSingleStudentInfo", {"userName", "studentNumber"},
                  [](S s, Args a) {
                      return AsJson(
                          s.getSingleStudentInfo(Text(a, "userName"), Text(a, "studentNumber")));
                  }),
        WithToken("getStudentByNumber", {"studentNumber", "qrcodeStr"},
                  [](S s, Args a) {
                      return AsJson(
                          s.getStudentByNumber(Text(a, "studentNumber"), Text(a, "qrcodeStr")));
                  }),
        WithToken("getStudentByNumberUnified", {"studentNumber", "examType", "examInfoId"},
                  [](S s, Args a) {
                      return AsJson(s.getStudentByNumberUnified(
                          Text(a, "studentNumber"), Text(a, "examType"), Text(a, "examInfoId")));
                  }),
        WithToken("getPaperPosition", {"qrcodeStr"},
                  [](S s, Args a) { return AsJson(s.getPaperPosition(Text(a, "qrcodeStr"))); }),
        WithToken("uploadModelJson",
                  {"json", "uploadFilesPathA", "uploadFilesPathB", "picWidth", "picHeight"}),
        WithToken("findScanInfoTotal", {"exam_type", "examId", "courseId"},
                  [](S s, Args a) {
                      return AsJson(s.findScanInfoTotal(Text(a, "exam_type"), Text(a, "examId"),
                                                        Text(a, "courseId")));
                  }),
        WithToken("findMissExamInfo", {"exam_type", "examId", "courseId"},
                  [](S s, Args a) {
                      return AsJson(s.findMissExamInfo(Text(a, "exam_type"), Text(a, "examId"),
                                                       Text(a, "courseId")));
                  }),
        WithToken("getStudentInfoUnified", {"userName", "studentNumber", "examInfoId"},
                  [](S s, Args a) {
                      return AsJson(s.getStudentInfoUnified(
                          Text(a, "userName"), Text(a, "studentNumber"), Text(a, "examInfoId")));
                  }),
        {QStringLiteral("checkVersion"),
         {},
         QString(),
         false,
         [](S s, Args) { return AsJson(s.checkVersion()); }},
        WithToken("getLabelModel", {"qrcodeStr"},
                  [](S s, Args a) { return AsJson(s.getLabelModel(Text(a, "qrcodeStr"))); }),
        WithToken("getPaperScoreData", {"qrcodeStr", "studentNumber", "imgName"}),
        WithToken("getExamCoursInfo", {"examType", "examId", "qrcodeStr"},
                  [](S s, Args a) {
                      return AsJson(s.getExamCoursInfo(Text(a, "examType"), Text(a, "examId"),
                                                       Text(a, "qrcodeStr")));
                  }),
    };
}

}  // namespace

const QList<TServiceOperation>& ServiceOperations() {
    static const QList<TServiceOperation> table = BuildTable();
    return table;
}

const TServiceOperation* FindServiceOperation(const QString& name) {
    for (const TServiceOperation& operation : ServiceOperations()) {
        if (operation.name == name) {
            return &operation;
        }
    }
    return nullptr;
}

bool OperationNeedsToken(const QString& name) {
    const TServiceOperation* operation = FindServiceOperation(name);
    return operation == nullptr || operation->needsToken;
}

}  // namespace tallisk
