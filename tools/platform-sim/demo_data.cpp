// The demo data platform-sim writes into an empty data folder: one school
// with two classes of ten students, a unified exam whose papers are the
// layouts of sheetgen (templates under templates/, put there by whoever
// prepares the demo), and the ids of the captured service samples.
#include "soap_platform.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// Builds an object from key-value pairs in order; QJsonObject::insert replaces an existing key, so
// a repeated key keeps its last value.
QJsonObject object(std::initializer_list<std::pair<const char*, QJsonValue>> fields) {
    QJsonObject o;
    for (const auto& [key, value] : fields) {
        o.insert(QLatin1String(key), value);
    }
    return o;
}

// Describes one answer sheet of an exam: both class ids, two pages of a fixed picture size, one
// position on page 1, and a template path built from the code. For examId E2601 and courseId K02
// the combined id is ECE2601K02, and a code C gives templates/C.json.
QJsonObject paperOf(const QString& code, const QString& examType, const QString& examId,
                    const QString& courseId, const QString& name, const QString& folder) {
    // Every value is a string except the class id array and the one-element positions array;
    // paperOrder, modeType and pageNum are the same for every paper.
    return object(
        {{"qrcodeStr", code},
         {"examType", examType},
         {"examId", examId},
         {"examCrousId", QStringLiteral("EC") + examId + courseId},
         {"courseId", courseId},
         {"labelName", name},
         {"paperOrder", "1"},
         {"modeType", "1"},
         {"pageNum", "2"},
         {"picwidth", "1654"},
         {"picheight", "2339"},
         {"uploadFilesPath", folder},
         {"templateA", QStringLiteral("templates/") + code + QStringLiteral(".json")},
         {"templateB", ""},
         {"classIds", QJsonArray{"C0701", "C0702"}},
         {"positions",
          QJsonArray{object(
              {{"page", "1"}, {"x1", "130"}, {"y1", "900"}, {"x2", "1540"}, {"y2", "1200"}})}}});
}

}  // namespace

// Assembles the whole demo platform object: the school, one login user, two classes, three
// courses, two exams, four papers, the students and one exception paper, with time empty and
// scanned an empty object. extraStudents adds students with the given student numbers after the
// twenty fixed ones.
QJsonObject TSoapPlatform::DemoData(const QStringList& extraStudents) {
    // Twenty names, one for each fixed student that the loop below builds.
    static const char* const kNames[] = {"王小明", "李华", "张伟", "刘洋", "陈静", "杨帆", "赵磊",
                                         "黄丽",   "周杰", "吴敏", "徐强", "孙悦", "马超", "朱琳",
                                         "胡军",   "郭婷", "何平", "高远", "林芳", "罗涛"};
    QJsonArray students;
    // The first ten go to C0701 and the rest to C0702, with each class seated from 1 to 10. For i
    // = 12 this gives userId S0013 and seat 3, and the student number is 20240, then class digit
    // 2, then seat 03, giving 20240203.
    for (int i = 0; i < 20; ++i) {
        const bool first = i < 10;
        const int seat = i % 10 + 1;
        students.append(object(
            {{"userId", QStringLiteral("S%1").arg(i + 1, 4, 10, QLatin1Char('0'))},
             {"userName", QString::fromUtf8(kNames[i])},
             {"studentNumber",
              QStringLiteral("20240%1%2").arg(first ? 1 : 2).arg(seat, 2, 10, QLatin1Char('0'))},
             {"classId", first ? "C0701" : "C0702"},
             {"sex", i % 2 == 0 ? "男" : "女"},
             {"examRoom", first ? "第01考场" : "第02考场"},
             {"seatNo", QStringLiteral("%1").arg(seat, 2, 10, QLatin1Char('0'))}}));
    }
    // Extra students alternate between the classes, starting with C0701, and take seats from 11 on
    // in pairs: i = 0 and 1 get seat 11, and i = 2 and 3 get seat 12. Their student numbers are
    // used as given, with no check against the fixed ones.
    for (int i = 0; i < extraStudents.size(); ++i) {
        const bool first = i % 2 == 0;
        students.append(
            object({{"userId", QStringLiteral("X%1").arg(i + 1, 4, 10, QLatin1Char('0'))},
                    {"userName", QStringLiteral("考生%1").arg(i + 1)},
                    {"studentNumber", extraStudents[i]},
                    {"classId", first ? "C0701" : "C0702"},
                    {"sex", first ? "男" : "女"},
                    {"examRoom", first ? "第01考场" : "第02考场"},
                    {"seatNo", QStringLiteral("%1").arg(i / 2 + 11, 2, 10, QLatin1Char('0'))}}));
    }
    // Used both as the unified exam's name and as the start of its three paper names, each of
    // which appends the subject.
    const QString unified = QStringLiteral("2026学年第一学期期末质量检测");
    // The exception paper refers to student number 20240105, the fifth student of C0701, on paper
    // P2001K02 of exam E2001; both are listed here.
    return object(
        {{"time", ""},
         {"version", object({{"version", "3.2.10"}, {"ftppath", "/update/client/"}})},
         {"school", object({{"schoolId", "SCH01"},
                            {"schoolName", "示范中学"},
                            {"examPoint", "KD01"},
                            {"pointName", "示范中学考点"}})},
         {"users", QJsonArray{object({{"loginName", "demo"},
                                      {"password", "demo123"},
                                      {"userId", "U0001"},
                                      {"userName", "演示用户"},
                                      {"classIds", QJsonArray{"C0701", "C0702"}}})}},
         {"classes", QJsonArray{object({{"classId", "C0701"},
                                        {"className", "七年级(1)班"},
                                        {"gradeId", "G07"},
                                        {"gradeName", "七年级"}}),
                                object({{"classId", "C0702"},
                                        {"className", "七年级(2)班"},
                                        {"gradeId", "G07"},
                                        {"gradeName", "七年级"}})}},
         {"courses", QJsonArray{object({{"courseId", "K02"}, {"courseName", "数学"}}),
                                object({{"courseId", "K03"}, {"courseName", "英语"}}),
                                object({{"courseId", "K05"}, {"courseName", "物理"}})}},
         {"exams",
          QJsonArray{object({{"examType", "2"}, {"examId", "E2601"}, {"examName", unified}}),
                     object({{"examType", "2"},
                             {"examId", "E2001"},
                             {"examName", "2024学年第一学期期中统考"}})}},
         {"papers", QJsonArray{paperOf("2026121401_0201_01_A", "2", "E2601", "K02",
                                       unified + QStringLiteral("数学答题卡"), "2026/E2601/K02/"),
                               paperOf("2026121402_0301_01_B", "2", "E2601", "K03",
                                       unified + QStringLiteral("英语答题卡"), "2026/E2601/K03/"),
                               paperOf("2026121403_0501_02_A", "2", "E2601", "K05",
                                       unified + QStringLiteral("物理答题卡"), "2026/E2601/K05/"),
                               paperOf("P2001K02", "2", "E2001", "K02",
                                       QStringLiteral("2024学年第一学期期中统考数学答题卡"),
                                       "2024/E2001/P2001K02/")}},
         {"students", students},
         {"exceptionPapers",
          QJsonArray{object({{"examType", "2"},
                             {"examId", "E2001"},
                             {"qrcodeStr", "P2001K02"},
                             {"studentNumber", "20240105"},
                             {"description", "答题卡污损,请重新扫描"},
                             {"uploadFilesPathA", "/2024/E2001/P2001K02/20240105_A.jpg"},
                             {"uploadFilesPathB", "/2024/E2001/P2001K02/20240105_B.jpg"}})}},
         {"scanned", QJsonObject{}}});
}
