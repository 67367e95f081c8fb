// The codec against envelopes captured from a real Axis 1.4 service: every
// operation's request must come out byte for byte as Axis's own client wrote
// it, and every answer must decode into its record.
#include "service/record_values.h"
#include "service/soap_codec.h"
#include "service/zelk_service.h"
#include "service_test_support.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace tallisk {
namespace {

using testing::fixtureAnswer;
using testing::soapFixture;
using testing::TScriptedTransport;

// The token the captured userLogin answer hands out. Requests carrying it can therefore match the
// captured requests byte for byte.
const QString kToken = QStringLiteral("13AF16A2186636E9A6FE14255668AB01");

// The argument of a captured request, decoded: used where the captured
// value is a long template that a literal would only copy.
soap::Value capturedArgument(const QString& stem, const QString& name) {
    const soap::Message call = soap::decodeEnvelope(soapFixture(stem + ".request.xml"));
    const soap::Value* part = call.part(name);
    // A missing part yields a default Value rather than failing, so the mismatch surfaces later as
    // a wrong request or result.
    return part != nullptr ? *part : soap::Value{};
}

QString join(const QStringList& items) {
    return items.join(u'|');
}

QString nilOr(const QString& text) {
    // Tells a null QString, read from an absent or nil element, apart from an empty one. In the
    // uploadScore case, info is null and offset is empty, which gives "nil||".
    return text.isNull() ? QStringLiteral("nil") : text;
}

QString students(const ReturnStudentInfo& r) {
    QStringList out{r.result, QString::number(r.studentInfoArr.size())};
    // Only the first and last entries are flattened, next to the count. With a single student both
    // are the same record, as the getSingleStudentInfo expectation shows.
    for (const StudentInfoBean* s : {&r.studentInfoArr.first(), &r.studentInfoArr.last()}) {
        out << QStringList{s->classId,  s->className,          s->studentNumber, s->userId,
                           s->userName, nilOr(s->scorePicUrl), nilOr(s->result)}
                   .join(u' ');
    }
    out << r.timeStamp;
    return join(out);
}

QString scanInfo(const ReturnScanInfo& r) {
    QStringList out{r.result, QString::number(r.scanInfoBeans.size())};
    for (const ScanInfoBean& s : r.scanInfoBeans) {
        out << QStringList{s.name,    s.already_scan, s.not_scan,
                           s.row_num, s.proportion,   s.to_be_re_scan}
                   .join(u' ');
    }
    return join(out);
}

QString courses(const ReturnItemExamCoursInfo& r) {
    QStringList out{r.result, QString::number(r.itemExamCoursInfoBean.size())};
    for (const ItemExamCoursInfoBean& c : r.itemExamCoursInfoBean) {
        out << QStringList{c.coursId, c.coursName, c.examCrousId,
                           c.labelId, c.labelName, c.paperOrder}
                   .join(u' ');
    }
    return join(out);
}

QString student(const StudentInfoBean& s) {
    return join({s.result, nilOr(s.id), s.classId, s.className, s.studentNumber, s.userId,
                 s.userName, s.scorePicUrl});
}

// One captured round trip. call drives the service and flattens the decoded answer into a
// '|'-joined string, which is compared with expected.
struct Exchange {
    const char* name;
    const char* stem;  // fixture file name without ".request.xml"
    std::function<QString(TZelkService&)> call;
    QString expected;
};

// Stems follow the fixture numbering. Stem 29, the uploadScore fault, is tested on its own below
// because it raises instead of returning.
const Exchange kExchanges[] = {
    {"findScanInfo", "01-findScanInfo",
     [](TZelkService& s) { return scanInfo(s.findScanInfo(kToken, "2", "E2001", "K02")); },
     "00|2|七年级(1)班 3 7 10 30.00 1|七年级(2)班 1 9 10 10.00 0"},
    {"uploadModel", "02-uploadModel",
     [](TZelkService& s) {
         // The record is rebuilt from the captured request, so the request must re-encode to
         // identical bytes, which shows the record survives decoding and encoding unchanged.
         const auto model =
             recordFromValue<PaperModelInfo>(capturedArgument("02-uploadModel", "paperModelInfo"));
         const ReturnBase r = s.uploadModel(kToken, &model);
         return join({r.result, r.resultStr, nilOr(r.id), model.qrcodeStr, model.picWidth});
     },
     "00|模板上传成功|nil|P2001K02|2480"},
    {"uploadScore", "03-uploadScore",
     [](TZelkService& s) {
         const auto score =
             recordFromValue<PaperScoreInfo>(capturedArgument("03-uploadScore", "paperScoreInfo"));
         const ReturnBase r = s.uploadScore(kToken, &score);
         // mapJson is a JSON document carried as a string. Its d_Info member is read back to check
         // that the text survives inside the record.
         return join({r.result, nilOr(score.info), nilOr(score.offset), score.studentNumber,
                      QJsonDocument::fromJson(score.mapJson.toUtf8())["d_Info"].toString()});
     },
     "00|nil||20240104|正常"},
    {"userLogin", "04-userLogin",
     [](TZelkService& s) {
         // The version argument has non-ASCII brackets, which must be encoded exactly as in the
         // capture.
         const ReturnUserLogin r = s.userLogin("demo", "demo123", "0", "Mirvo【V3.2.01】");
         return join({r.result, r.resultStr, r.tokenId, r.userId, r.userName});
     },
     "00|登录成功|13AF16A2186636E9A6FE14255668AB01|U0001|演示用户"},
    {"getCurrentTime", "05-getCurrentTime", [](TZelkService& s) { return s.getCurrentTime(); },
     "2024-09-02 08:30:00"},
    {"getClassCourse", "06-getClassCourse",
     [](TZelkService& s) {
         const ReturnClassCourse r = s.getClassCourse(kToken);
         QStringList out{r.result, QString::number(r.classCourseArr.size())};
         for (const ClassCourseBean* c : {&r.classCourseArr.first(), &r.classCourseArr.last()}) {
             out << QStringList{c->classId,    c->className, c->courseId,
                                c->courseName, c->gradeId,   c->gradeName}
                        .join(u' ');
         }
         return join(out);
     },
     "00|6|C0701 七年级(1)班 K01 语文 G07 七年级|C0702 七年级(2)班 K03 英语 G07 七年级"},
    {"getItemExamStudentList", "07-getItemExamStudentList",
     [](TZelkService& s) {
         const ReturnItemExamStudent r = s.getItemExamStudentList(kToken, "E2001");
         QStringList out{r.result, QString::number(r.itemExamStudentArr.size())};
         // Summing the ids checks every decoded integer, not only the last. Twenty entries
         // numbered 1 to 20 would give 210.
         qint32 idSum = 0;
         for (const ItemExamStudentBean& b : r.itemExamStudentArr) {
             idSum += b.id;
         }
         const ItemExamStudentBean& last = r.itemExamStudentArr.last();
         out << QString::number(idSum)
             << QStringList{QString::number(last.id),
                            last.examNumber,
                            last.examRoom,
                            last.seatNo,
                            last.sex,
                            last.userName,
                            last.schoolName,
                            last.pointName}
                    .join(u' ');
         return join(out);
     },
     "00|20|210|20 20240210 第02考场 10 女 罗涛 示范中学 示范中学考点"},
    {"getExceptionPaper", "08-getExceptionPaper",
     [](TZelkService& s) {
         const ReturnExceptionPaper r = s.getExceptionPaper(kToken, "E2001", "2");
         QStringList out{r.result, QString::number(r.exceptionPaperArr.size())};
         for (const ExceptionPaperBean& p : r.exceptionPaperArr) {
             out << QStringList{p.studentNumber, p.userName, p.description, p.uploadFilesPathA}
                        .join(u' ');
         }
         return join(out);
     },
     "00|2|20240105 陈静 答题卡污损,请重新扫描 /2024/E2001/P2001K02/20240105_A.jpg|"
     "20240206 郭婷 图像不完整,请重新扫描 /2024/E2001/P2001K03/20240206_A.jpg"},
    {"getStudentInfo", "09-getStudentInfo",
     [](TZelkService& s) {
         // The class ids go out as an array argument, and the empty third argument must still
         // appear as in the capture.
         return students(s.getStudentInfo(kToken, {"C0701", "C0702"}, ""));
     },
     "00|20|C0701 七年级(1)班 20240101 S0001 王小明 nil nil|"
     "C0702 七年级(2)班 20240210 S0020 罗涛 nil nil|2024-09-02 08:30:00"},
    {"getItemExamList", "10-getItemExamList",
     [](TZelkService& s) {
         const ReturnItemExam r = s.getItemExamList(kToken, "2");
         QStringList out{r.result};
         for (const ItemExamBean& e : r.itemExamBeanArr) {
             out << e.itemExamId + u' ' + e.examName;
         }
         return join(out);
     },
     "00|E2001 2024学年第一学期期中统考|E2002 2024学年第一学期期末统考"},
    {"getPaperLabelList", "11-getPaperLabelList",
     [](TZelkService& s) {
         const ReturnPaperLabel r = s.getPaperLabelList(kToken);
         QStringList out{r.result};
         for (const PaperLabelBean& p : r.paperLabelBean) {
             out << QStringList{p.classId,  p.labelTitle, p.alreadyScan,
                                p.missExam, p.uploaded,   p.classPeople}
                        .join(u' ');
         }
         return join(out);
     },
     "00|C0701 数学第三单元测试答题卡 1 9 1 10|C0702 数学第三单元测试答题卡 0 10 0 10"},
    {"getPaperInfoList", "12-getPaperInfoList",
     [](TZelkService& s) {
         const ReturnPaperInfo r = s.getPaperInfoList(kToken);
         const PaperInfoBean& first = r.paperInfoBean.first();
         const PaperInfoBean& last = r.paperInfoBean.last();
         return join({r.result, QString::number(r.paperInfoBean.size()),
                      first.qrcodeStr + u' ' + first.examName + u' ' + first.gradeName,
                      last.qrcodeStr + u' ' + last.examName + u' ' + last.courseName});
     },
     "00|7|P2001K02 2024学年第一学期期中统考 七年级|P1001K02 数学第三单元测试 数学"},
    {"getStudentListByScore", "13-getStudentListByScore",
     [](TZelkService& s) { return students(s.getStudentListByScore(kToken, "C0701", "P2001K02")); },
     "00|4|C0701 七年级(1)班 20240101 S0001 王小明 "
     "/2024/E2001/P2001K02/20240101_A.jpg;/2024/E2001/P2001K02/20240101_B.jpg nil|"
     "C0701 七年级(1)班 20240104 S0004 刘洋 /2024/E2001/P2001K02/00155D01A2B3_20240902083000_1.jpg;"
     "/2024/E2001/P2001K02/00155D01A2B3_20240902083000_2.jpg nil|2024-09-02 08:30:00"},
    {"getItemExamCoursInfo", "14-getItemExamCoursInfo",
     [](TZelkService& s) { return courses(s.getItemExamCoursInfo(kToken, "E2001", "2")); },
     "00|2|K02 数学 EC2001K02 P2001K02 2024学年第一学期期中统考数学答题卡 1|"
     "K03 英语 EC2001K03 P2001K03 2024学年第一学期期中统考英语答题卡 1"},
    {"getStudentListLackByScore", "15-getStudentListLackByScore",
     [](TZelkService& s) {
         return students(s.getStudentListLackByScore(kToken, "C0702", "P2001K02"));
     },
     "00|9|C0702 七年级(2)班 20240202 S0012 孙悦 nil nil|"
     "C0702 七年级(2)班 20240210 S0020 罗涛 nil nil|2024-09-02 08:30:00"},
    {"getSingleStudentInfo", "16-getSingleStudentInfo",
     [](TZelkService& s) { return students(s.getSingleStudentInfo(kToken, "", "20240101")); },
     "00|1|C0701 七年级(1)班 20240101 S0001 王小明 nil nil|"
     "C0701 七年级(1)班 20240101 S0001 王小明 nil nil|2024-09-02 08:30:00"},
    {"getStudentByNumber", "17-getStudentByNumber",
     [](TZelkService& s) { return student(s.getStudentByNumber(kToken, "20240101", "P1001K02")); },
     "00|nil|C0701|七年级(1)班|20240101|S0001|王小明|"
     "/2024/unit/P1001K02/20240101_A.jpg;/2024/unit/P1001K02/20240101_B.jpg"},
    {"getStudentByNumberUnified", "18-getStudentByNumberUnified",
     [](TZelkService& s) {
         return student(s.getStudentByNumberUnified(kToken, "20240102", "2", "EC2001K02"));
     },
     "00|nil|C0701|七年级(1)班|20240102|S0002|李华|"
     "/2024/E2001/P2001K02/20240102_A.jpg;/2024/E2001/P2001K02/20240102_B.jpg"},
    {"getPaperPosition", "19-getPaperPosition",
     [](TZelkService& s) {
         const ReturnPaperPosition r = s.getPaperPosition(kToken, "P2001K02");
         QStringList out{r.result};
         for (const PaperPositionBean& p : r.paperPositionBeans) {
             out << QStringList{p.page, p.x1, p.y1, p.x2, p.y2, nilOr(p.result)}.join(u' ');
         }
         return join(out);
     },
     "00|1 200 1200 2280 1500 nil|2 200 300 1200 600 nil"},
    {"uploadModelJson", "20-uploadModelJson",
     [](TZelkService& s) {
         auto argument = [](const char* name) {
             // All five arguments come from the capture, so only the encoding is under test. The
             // JSON is parsed again afterwards to check that h_PID came through intact.
             return capturedArgument("20-uploadModelJson", QLatin1String(name)).text;
         };
         const ReturnBase r = s.uploadModelJson(
             kToken, argument("json"), argument("uploadFilesPathA"), argument("uploadFilesPathB"),
             argument("picWidth"), argument("picHeight"));
         return join(
             {r.result, QJsonDocument::fromJson(argument("json").toUtf8())["h_PID"].toString()});
     },
     "00|P2001K02"},
    {"findScanInfoTotal", "21-findScanInfoTotal",
     [](TZelkService& s) { return scanInfo(s.findScanInfoTotal(kToken, "2", "E2001", "K02")); },
     "00|1|合计 5 15 20 25.00 1"},
    {"findMissExamInfo", "22-findMissExamInfo",
     [](TZelkService& s) { return students(s.findMissExamInfo(kToken, "3", "E3001", "K03")); },
     "00|20|C0701 七年级(1)班 20240101 S0001 王小明 nil nil|"
     "C0702 七年级(2)班 20240210 S0020 罗涛 nil nil|2024-09-02 08:30:00"},
    {"getStudentInfoUnified", "23-getStudentInfoUnified",
     [](TZelkService& s) {
         return students(s.getStudentInfoUnified(kToken, "王小明", "", "EC2001K02"));
     },
     "00|1|C0701 七年级(1)班 20240101 S0001 王小明 nil nil|"
     "C0701 七年级(1)班 20240101 S0001 王小明 nil nil|2024-09-02 08:30:00"},
    {"checkVersion", "24-checkVersion",
     [](TZelkService& s) {
         const ReturnVersion r = s.checkVersion();
         return join({r.result, r.version, r.ftppath});
     },
     "00|3.2.10|/update/client/"},
    {"getLabelModel", "25-getLabelModel",
     [](TZelkService& s) {
         const ReturnLabelModel r = s.getLabelModel(kToken, "P2001K02");
         const QJsonObject model = QJsonDocument::fromJson(r.modelJsonStrA.toUtf8()).object();
         return join({r.result, r.labelId, r.labelName, r.picwidth, r.picheight, r.pageNum,
                      r.uploadFilesPath, model["h_PID"].toString(), model["h_PName_2"].toString(),
                      r.modelJsonStrB.isNull() ? "nil" : "empty:" + r.modelJsonStrB});
     },
     "00|P2001K02|2024学年第一学期期中统考数学答题卡|2480|3508|2|2024/E2001/P2001K02/|P2001K02|"
     "2024学年第一学期期中统考数学答题卡|empty:"},
    {"getPaperScoreData", "26-getPaperScoreData",
     [](TZelkService& s) {
         return s.getPaperScoreData(kToken, "P2001K02", "20240101", "20240101_A.jpg").result;
     },
     "00"},
    {"getExamCoursInfo", "27-getExamCoursInfo",
     [](TZelkService& s) { return courses(s.getExamCoursInfo(kToken, "2", "E2001", "P2001K02")); },
     "00|1|K02 数学 EC2001K02 P2001K02 2024学年第一学期期中统考数学答题卡 1"},
    {"tokenExpired", "28-getClassCourse-token-expired",
     [](TZelkService& s) {
         // Any token works here because the answer is scripted. The captured reply carries result
         // 99, and its course array decodes to zero entries.
         const ReturnClassCourse r = s.getClassCourse("0123456789ABCDEF0123456789ABCDEF");
         return join({r.result, r.resultStr, QString::number(r.classCourseArr.size())});
     },
     "99|令牌已失效,请重新登录|0"},
    {"emptyArray", "30-getItemExamList-empty-array",
     [](TZelkService& s) {
         const ReturnItemExam r = s.getItemExamList(kToken, "1");
         // An array sent with no items must decode to an empty list, not fail.
         return join({r.result, QString::number(r.itemExamBeanArr.size())});
     },
     "00|0"},
};

class FixtureExchangeTest : public ::testing::TestWithParam<Exchange> {};

TEST_P(FixtureExchangeTest, RequestMatchesCaptureAndAnswerDecodes) {
    const Exchange& exchange = GetParam();
    const QString stem = QLatin1String(exchange.stem);
    const QByteArray capturedRequest = soapFixture(stem + ".request.xml");
    // The script answers every request with the response fixture. The lambda captures stem by
    // reference, which is valid because it runs only inside this test.
    auto transport = std::make_shared<TScriptedTransport>(
        [&](const QByteArray&) { return fixtureAnswer(stem + ".response.xml"); });
    TZelkService service(QStringLiteral("http://127.0.0.1:8080/webservice/ZelkService"),
                         {soap::Namespaces::defaultService(), soap::Namespaces::defaultArray()},
                         1000, transport);

    // Both sides are compared as std::string so that gtest can print readable diffs of Chinese
    // text and long envelopes.
    EXPECT_EQ(exchange.call(service).toStdString(), exchange.expected.toStdString());
    // The check passes only if each call sends exactly one request, with no retries or extra
    // calls.
    ASSERT_EQ(transport->requests().size(), 1);
    EXPECT_EQ(transport->requests().first().toStdString(), capturedRequest.toStdString());
}

// Test names come from Exchange::name, so a failure names the operation.
INSTANTIATE_TEST_SUITE_P(Operations, FixtureExchangeTest, ::testing::ValuesIn(kExchanges),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(SoapFault, ServerFaultRaisesItsFaultString) {
    // An HTTP 500 whose body is a SOAP fault, the way the platform reported a nil record.
    auto transport = std::make_shared<TScriptedTransport>([](const QByteArray&) {
        return THttpAnswer{500, soapFixture("29-uploadScore-fault.response.xml")};
    });
    TZelkService service(QStringLiteral("http://127.0.0.1:1/x"),
                         {soap::Namespaces::defaultService(), soap::Namespaces::defaultArray()},
                         1000, transport);
    try {
        // A null record is sent as nil, and the request still has to match the captured one.
        service.uploadScore(kToken, nullptr);
        FAIL() << "a fault must raise";
    } catch (const EWebServiceError& error) {
        // The fault string becomes the error message.
        EXPECT_EQ(error.message(), QStringLiteral("java.lang.NullPointerException"));
    }
    EXPECT_EQ(transport->requests().first().toStdString(),
              soapFixture("29-uploadScore-fault.request.xml").toStdString());

    // The fault fixture is also decoded directly, to check its code and detail fields, which the
    // error message does not carry.
    const soap::Message fault =
        soap::decodeEnvelope(soapFixture("29-uploadScore-fault.response.xml"));
    EXPECT_TRUE(fault.isFault);
    EXPECT_EQ(fault.fault.code, QStringLiteral("soapenv:Server.userException"));
    EXPECT_EQ(fault.fault.detail, QStringLiteral("platform-host"));
}

// Forms a server other than the captured one may send, and the answers a
// broken or hostile peer may send.
struct Variant {
    const char* name;
    QByteArray body;
    QString expected;  // "error" when decoding must fail
};

// Wraps a body in the same envelope and namespace declarations that the fixtures use, so the
// variants differ only in their bodies.
QByteArray envelope(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
           "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\"><soapenv:Body>" +
           body + "</soapenv:Body></soapenv:Envelope>";
}

// Every variant is read as a getItemExamList answer, and "error" means decoding must throw
// ESoapError.
const Variant kVariants[] = {
    {"InlineBeanUntypedWsdlOrder",
     envelope("<a:getItemExamListResponse xmlns:a=\"urn:x\"><getItemExamListReturn>"
              "<result>00</result><resultStr/><itemExamBeanArr>"
              "<item><itemExamId>E1</itemExamId><examName>A &amp; B</examName></item>"
              "<item><examName>&#x4E2D;</examName><itemExamId>E2</itemExamId></item>"
              "</itemExamBeanArr></getItemExamListReturn></a:getItemExamListResponse>"),
     "00|E1 A & B|E2 中"},
    {"ArrayOfTypeWithoutArrayType",
     envelope("<a:getItemExamListResponse xmlns:a=\"urn:x\"><getItemExamListReturn "
              "xsi:type=\"b:ReturnItemExam\" xmlns:b=\"urn:BeanService\"><result>00</result>"
              "<itemExamBeanArr xsi:type=\"c:ArrayOf_tns1_ItemExamBean\" "
              "xmlns:c=\"http://www.zelk.example/\"><i href=\"#r\"/></itemExamBeanArr>"
              "</getItemExamListReturn></a:getItemExamListResponse>"
              "<multiRef id=\"r\" soapenc:root=\"0\"><itemExamId>E9</itemExamId></multiRef>"),
     "00|E9 "},
    {"RootMarkedMultiRefFirst",
     envelope("<multiRef id=\"id0\" soapenc:root=\"0\" xsi:type=\"b:ReturnItemExam\" "
              "xmlns:b=\"urn:BeanService\"><result>01</result><resultStr>no</resultStr>"
              "</multiRef><a:getItemExamListResponse xmlns:a=\"urn:x\">"
              "<getItemExamListReturn href=\"#id0\"/></a:getItemExamListResponse>"),
     "01"},
    {"DanglingHref",
     envelope("<a:getItemExamListResponse xmlns:a=\"urn:x\"><getItemExamListReturn "
              "href=\"#id7\"/></a:getItemExamListResponse>"),
     "error"},
    {"CircularHref",
     envelope("<a:getItemExamListResponse xmlns:a=\"urn:x\"><getItemExamListReturn "
              "href=\"#id0\"/></a:getItemExamListResponse><multiRef id=\"id0\" "
              "soapenc:root=\"0\"><itemExamBeanArr soapenc:arrayType=\"xsd:anyType[1]\">"
              "<i href=\"#id0\"/></itemExamBeanArr></multiRef>"),
     "error"},
    {"DocumentTypeDeclaration",
     "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]><x>&a;</x>", "error"},
    {"NotAnEnvelope", "<html><body>502 Bad Gateway</body></html>", "error"},
    {"Truncated", soapFixture("10-getItemExamList.response.xml").left(700), "error"},
};

class VariantTest : public ::testing::TestWithParam<Variant> {};

TEST_P(VariantTest, DecodesOrRefuses) {
    const Variant& variant = GetParam();
    QString actual;
    try {
        const soap::Message message = soap::decodeEnvelope(variant.body);
        // ASSERT inside the try ends the test body, so an empty message is never read.
        ASSERT_FALSE(message.parts.isEmpty());
        const auto r = recordFromValue<ReturnItemExam>(message.parts.first().second);
        QStringList out{r.result};
        for (const ItemExamBean& e : r.itemExamBeanArr) {
            out << e.itemExamId + u' ' + e.examName;
        }
        actual = out.join(u'|');
    } catch (const soap::ESoapError&) {
        actual = QStringLiteral("error");
    }
    EXPECT_EQ(actual.toStdString(), variant.expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Answers, VariantTest, ::testing::ValuesIn(kVariants),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// An answer whose multiRef m<n> refers twice to m<n-1>, down to m0 holding
// one text: small on the wire, 3 * 2^levels - 1 values once resolved.
QByteArray doublingReferences(int levels) {
    // Worked example for levels = 1: m1 holds two hrefs to m0, so the resolved value is m1 plus
    // two copies of m0 with its text, 5 values in all (3 * 2 - 1), and 2 text leaves.
    QByteArray body =
        "<a:getItemExamListResponse xmlns:a=\"urn:x\"><getItemExamListReturn href=\"#m" +
        QByteArray::number(levels) +
        "\"/></a:getItemExamListResponse><multiRef id=\"m0\" "
        "soapenc:root=\"0\"><v>x</v></multiRef>";
    for (int level = 1; level <= levels; ++level) {
        const QByteArray below = QByteArray::number(level - 1);
        body += "<multiRef id=\"m" + QByteArray::number(level) +
                "\" soapenc:root=\"0\"><l href=\"#m" + below + "\"/><r href=\"#m" + below +
                "\"/></multiRef>";
    }
    // Built innermost first, with the response pointing at the top level, m<levels>.
    return envelope(body);
}

qsizetype textLeaves(const soap::Value& value) {
    // Counts text values through both bean fields and array items.
    qsizetype leaves = value.kind == soap::Value::Text ? 1 : 0;
    for (const auto& field : value.fields) {
        leaves += textLeaves(field.second);
    }
    for (const soap::Value& item : value.items) {
        leaves += textLeaves(item);
    }
    return leaves;
}

TEST(SoapSharedReferences, ExpansionIsCappedAtAMillionValues) {
    struct Case {
        int levels;
        bool decodes;
    };
    // 18 levels resolve to 786,431 values, 19 to 1,572,863; 40 levels is
    // the 11 KB answer that once grew the process to gigabytes.
    for (const Case c : {Case{18, true}, Case{19, false}, Case{40, false}}) {
        SCOPED_TRACE(c.levels);
        const QByteArray answer = doublingReferences(c.levels);
        if (c.decodes) {
            const soap::Message message = soap::decodeEnvelope(answer);
            ASSERT_EQ(message.parts.size(), 1);
            // Each doubling step doubles the leaves: 18 levels give 262,144 copies of m0's text.
            EXPECT_EQ(textLeaves(message.parts.first().second), qsizetype{1} << c.levels);
            continue;
        }
        try {
            soap::decodeEnvelope(answer);
            ADD_FAILURE() << "the expansion must be refused";
        } catch (const soap::ESoapError& error) {
            // The refusal must name the cap, not just any decoding error.
            EXPECT_TRUE(error.message().contains(QStringLiteral("1000000 values")))
                << error.message().toStdString();
        }
    }
}

TEST(SoapSharedReferences, LongChainOfReferencesIsRefusedNotOverflowingTheStack) {
    // The chain runs 100,000 hrefs deep, and decoding must throw ESoapError instead of following
    // it recursively.
    constexpr int kLinks = 100000;
    QByteArray body =
        "<a:getItemExamListResponse xmlns:a=\"urn:x\"><getItemExamListReturn "
        "href=\"#c0\"/></a:getItemExamListResponse>";
    for (int link = 0; link < kLinks; ++link) {
        body += "<multiRef id=\"c" + QByteArray::number(link) +
                "\" soapenc:root=\"0\"><n href=\"#c" + QByteArray::number(link + 1) +
                "\"/></multiRef>";
    }
    // The last link holds text, so the chain ends without dangling.
    body +=
        "<multiRef id=\"c" + QByteArray::number(kLinks) + "\" soapenc:root=\"0\">end</multiRef>";
    EXPECT_THROW(soap::decodeEnvelope(envelope(body)), soap::ESoapError);
}

TEST(SoapSharedReferences, SharedElementReusedDeeperStillCountsAgainstTheDepth) {
    // Part i refers to s<i>, which holds s<i-1> under 60 levels of its own:
    // each element alone is shallow enough, but resolved once and shared,
    // s<i> would stand for a value 60 * i levels deep. The 150 parts stay
    // below the value cap (about 690,000 values).
    constexpr int kParts = 150;
    constexpr int kLevels = 60;
    QByteArray parts;
    QByteArray shared;
    for (int i = 0; i < kParts; ++i) {
        const QByteArray id = "s" + QByteArray::number(i);
        parts += "<p href=\"#" + id + "\"/>";
        shared += "<multiRef id=\"" + id + "\" soapenc:root=\"0\">" +
                  QByteArray("<e>").repeated(kLevels) +
                  (i == 0 ? QByteArray("x") : "<r href=\"#s" + QByteArray::number(i - 1) + "\"/>") +
                  QByteArray("</e>").repeated(kLevels) + "</multiRef>";
    }
    // Each element here is shallow on its own, so only depth counted through the shared, reused
    // values can refuse it.
    EXPECT_THROW(soap::decodeEnvelope(envelope("<a:xResponse xmlns:a=\"urn:x\">" + parts +
                                               "</a:xResponse>" + shared)),
                 soap::ESoapError);
}

TEST(SoapSharedReferences, WholeSchoolStudentListStillDecodes) {
    // The platform sends every student of a school in one answer, each as a
    // multiRef of its own.
    constexpr int kStudents = 20000;
    ReturnStudentInfo list;
    list.result = QStringLiteral("00");
    list.timeStamp = QStringLiteral("2024-09-02 08:30:00");
    // Built in code and sent through the encoder rather than kept as a fixture, to keep the test
    // data small.
    for (int i = 0; i < kStudents; ++i) {
        StudentInfoBean student;
        student.result = QStringLiteral("00");
        // Fifty students per class: the last index, 19999, falls in class 19999 / 50 = 399.
        student.classId = QStringLiteral("C%1").arg(i / 50);
        student.className = QStringLiteral("班%1").arg(i / 50);
        // The index is zero-padded to five digits, so 5 gives "202400005" and 19999 gives
        // "202419999".
        student.studentNumber = QStringLiteral("2024%1").arg(i, 5, 10, QChar(u'0'));
        student.userId = QStringLiteral("S%1").arg(i);
        student.userName = QStringLiteral("学生%1").arg(i);
        list.studentInfoArr.append(student);
    }
    const QByteArray answer =
        soap::encodeResponse(soap::Namespaces::defaultService(), QStringLiteral("getStudentInfo"),
                             recordToValue(list, {true, false}));
    const auto decoded =
        recordFromValue<ReturnStudentInfo>(soap::decodeEnvelope(answer).parts.first().second);
    // Twenty thousand students must stay below the value cap that refuses the doubling answers
    // above.
    ASSERT_EQ(decoded.studentInfoArr.size(), kStudents);
    const StudentInfoBean& last = decoded.studentInfoArr.last();
    EXPECT_EQ(join({last.classId, last.className, last.studentNumber, last.userId, last.userName})
                  .toStdString(),
              "C399|班399|202419999|S19999|学生19999");
    EXPECT_EQ(decoded.timeStamp, list.timeStamp);
}

TEST(SoapErrors, PeerTextsQuotedInTheErrorAreCut) {
    // A megabyte-long id in a dangling href. The error may quote it, but only in part.
    const QByteArray megabyte(1024 * 1024, 'z');
    const QByteArray bodies[] = {
        // A reference to an element that is not there.
        envelope("<a:xResponse xmlns:a=\"urn:x\"><r href=\"#" + megabyte + "\"/></a:xResponse>"),
        // An undeclared prefix, which Qt's message names (Qt reads names of
        // some thousand characters at most).
        envelope("<" + QByteArray(1000, 'z') + ":x/>"),
    };
    for (const QByteArray& body : bodies) {
        try {
            soap::decodeEnvelope(body);
            ADD_FAILURE() << "must be refused";
        } catch (const soap::ESoapError& error) {
            // The message must stay under 400 characters yet still show at least 50 of the peer's
            // characters, so the quoted text is cut, not dropped.
            EXPECT_LT(error.message().size(), 400) << error.message().left(100).toStdString();
            EXPECT_TRUE(error.message().contains(QString(50, u'z')));
        }
    }
}

TEST(SoapEncoding, TextSurvivesTheRoundTripThroughCharacterReferences) {
    // Markup characters, a line break with CR, a character outside the BMP.
    const QString text = QStringLiteral("a<b>&\"c\"\r\n七 \U0001F600 '");
    // Markup characters become entities. CR becomes a character reference, because an XML parser
    // would otherwise normalise CR LF to LF. Non-ASCII characters, including one outside the BMP,
    // become single hex references, and the apostrophe stays as it is.
    const QByteArray escaped = soap::escapeText(text);
    EXPECT_EQ(escaped, QByteArray("a&lt;b&gt;&amp;&quot;c&quot;&#xD;\n&#x4E03; &#x1F600; '"));

    ReturnLabelModel model;
    model.result = QStringLiteral("00");
    model.modelJsonStrA = text;
    const QByteArray answer =
        soap::encodeResponse(soap::Namespaces::defaultService(), QStringLiteral("getLabelModel"),
                             recordToValue(model, {true, true}));
    const auto decoded =
        recordFromValue<ReturnLabelModel>(soap::decodeEnvelope(answer).parts.first().second);
    EXPECT_EQ(decoded.modelJsonStrA, text);
    // A field never set must come back null, not empty.
    EXPECT_TRUE(decoded.labelId.isNull());
}

TEST(SoapEncoding, ServerAnswerReadsLikeTheCapturedOne) {
    // The answer side of the codec, as platform-sim uses it: the captured
    // expired-token answer, re-encoded from its record, is byte for byte
    // what Axis wrote.
    const QByteArray captured = soapFixture("28-getClassCourse-token-expired.response.xml");
    const auto record =
        recordFromValue<ReturnClassCourse>(soap::decodeEnvelope(captured).parts.first().second);
    TRecordWriteOptions options;
    // These two options are what make the encoder's output match the capture. The captured
    // answer's course array is empty, as the tokenExpired exchange shows, so nilEmptyArrays
    // decides how it is written.
    options.sortFields = true;
    options.nilEmptyArrays = true;
    const QByteArray encoded =
        soap::encodeResponse(soap::Namespaces::defaultService(), QStringLiteral("getClassCourse"),
                             recordToValue(record, options));
    EXPECT_EQ(encoded.toStdString(), captured.toStdString());
}

}  // namespace
}  // namespace tallisk
