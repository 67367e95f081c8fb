// The mapping of both reading forms into the answer text, the admission
// number checks and the state decision, on hand-written readings.
#include "pipeline/reading_rework.h"

#include "foundation/log.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tallisk {
namespace {

using testing::InstallFolderTest;

// Builds one template item with a fixed region and the given option string.
QJsonObject Item(const char* number, const char* options) {
    return QJsonObject{
        {"sub_Item_Num", number}, {"sub_Item_R", "0,0&10,10"}, {"sub_Item_Ps", options}};
}

// Items 1 and 2 in the front's first group, 3 in its second, 4 (two options
// labelled T and F, number given as a number) on the back.
QString FourItemTemplate() {
    const char* abcd = "A:100,10;B:150,10;C:200,10;D:250,10";
    // The space after the semicolon and the number stored as an integer check that TemplateItems
    // accepts both forms.
    QJsonObject item4 = Item("4", "T:100,50; F:150,50");
    item4.insert("sub_Item_Num", 4);
    const QJsonObject front{
        {"s_Flag", "1"},
        {"sub_Infos",
         QJsonArray{QJsonObject{{"sub_Items", QJsonArray{Item("1", abcd), Item("2", abcd)}}},
                    QJsonObject{{"sub_Items", QJsonArray{Item("3", abcd)}}}}}};
    const QJsonObject back{
        {"s_Flag", "2"}, {"sub_Infos", QJsonArray{QJsonObject{{"sub_Items", QJsonArray{item4}}}}}};
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"s_Infos", QJsonArray{front, back}}}).toJson());
}

// Serialises the members as compact JSON, the form the rework functions read from DetectJson.
QString Reading(const QJsonObject& members) {
    return QString::fromUtf8(QJsonDocument(members).toJson(QJsonDocument::Compact));
}

// Each item's labels are the first characters of its options in order, so "A:…;B:…;C:…;D:…" gives
// ABCD. Text that is not a template throws.
TEST(ReadingRework, TemplateItemsKeepTemplateOrderAndFirstValueLabels) {
    const QList<TTemplateItem> items = TemplateItems(FourItemTemplate());
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].number, "1");
    EXPECT_EQ(items[0].labels, "ABCD");
    EXPECT_EQ(items[2].number, "3");
    EXPECT_EQ(items[3].number, "4");
    EXPECT_EQ(items[3].labels, "TF");
    EXPECT_THROW(TemplateItems("not a template"), std::runtime_error);
}

struct EngineCase {
    const char* name;
    int code;
    const char* info;
    const char* answer;
    const char* expectedAnswer;
    const char* expectedState;
};

TEST(ReadingRework, EngineReadingMapsMarksToLabelsByPosition) {
    // Engine answers are "number.marks": each 1 picks the label at that position, so 0101 gives
    // BD. No mark, "?" or a mark past the item's labels gives "*", and a number not in the
    // template keeps its raw marks. With d_Code 2 a non-empty d_Info goes into the state in
    // parentheses; with d_Code 1 the info leaves the state empty.
    const EngineCase cases[] = {
        {"marked", 1, "正常", "1.1000,2.0101,3.0000,4.01", "1.A,2.BD,3.*,4.F", ""},
        {"unreadable", 1, "正常", "1.?,2.0010,3.0001,4.10", "1.*,2.C,3.D,4.T", ""},
        {"markBeyondLabels", 1, "", "1.1000,2.0100,3.0010,4.001", "1.A,2.B,3.C,4.*", ""},
        {"numberNotInTemplate", 1, "", "1.1000,9.0100", "1.A,9.0100", ""},
        {"nothingRead", 1, "", "", "", ""},
        {"engineMessage", 2, "准考证区域异常", "1.0010", "1.C", "(准考证区域异常)"},
        {"statusWithoutMessage", 2, "", "1.0010", "1.C", ""},
    };
    const QString templateJson = FourItemTemplate();
    for (const EngineCase& c : cases) {
        SCOPED_TRACE(c.name);
        TScanPaper paper;
        paper.DetectJson = Reading({{"d_Code", c.code},
                                    {"d_Info", c.info},
                                    {"d_Zkz", "20260042"},
                                    {"d_Answer", c.answer},
                                    {"d_miss", 1},
                                    {"d_Type", 1}});
        ReworkDetectJSON_2(templateJson, paper);
        EXPECT_EQ(paper.PaperAnswer, c.expectedAnswer);
        EXPECT_EQ(paper.PaperState, c.expectedState);
        // Whatever the answer, the admission number comes from d_Zkz and NoneFlag from d_miss. The
        // engine form reports a rate of 100 in every case.
        EXPECT_EQ(paper.StudentNumber, "20260042");
        EXPECT_EQ(paper.NoneFlag, 1);
        EXPECT_EQ(paper.MinSubjectMatchingRate, 100.0);
    }
}

struct LibraryCase {
    const char* name;
    const char* answer;
    const char* rates;
    const char* expectedAnswer;
    double expectedRate;
};

TEST(ReadingRework, LibraryReadingPairsKeptMarksWithTemplateItems) {
    // Library answers are semicolon-separated mark texts paired with template items in order, with
    // empty texts skipped. The rate is the lowest parseable value in d_SubjectMatchingRate:
    // "0.8;0.35" gives 0.35, "x;0.5" gives 0.5, and no value gives 100.
    const LibraryCase cases[] = {
        {"marked", "1000;0101;0000;01", "0.812000", "1.A,2.BD,3.*,4.F", 0.812},
        // The third item was not read: the fourth text is paired with it.
        {"unreadItemDropped", "1000;0101;;0010", "", "1.A,2.BD,3.C", 100.0},
        {"questionMark", "1000;?;0010;10", "0.8;0.35", "1.A,2.*,3.C,4.T", 0.35},
        {"markBeyondLabels", "0001;0001;0001;001", "x;0.5", "1.D,2.D,3.D,4.*", 0.5},
        {"nothingRead", "", "", "", 100.0},
    };
    const QString templateJson = FourItemTemplate();
    for (const LibraryCase& c : cases) {
        SCOPED_TRACE(c.name);
        TScanPaper paper;
        // d_miss given as the string "1" still sets NoneFlag to 1, and the number keeps its "?".
        paper.DetectJson = Reading({{"d_Code", 1},
                                    {"d_Info", "正常"},
                                    {"d_SubjectMatchingRate", c.rates},
                                    {"d_Zkz", "1234?678"},
                                    {"d_Answer", c.answer},
                                    {"d_miss", "1"},
                                    {"d_breach", "0"},
                                    {"d_Type", 3}});
        ReworkDetectJSON_3(templateJson, paper);
        EXPECT_EQ(paper.PaperAnswer, c.expectedAnswer);
        EXPECT_EQ(paper.PaperState, "");
        EXPECT_EQ(paper.StudentNumber, "1234?678");
        EXPECT_EQ(paper.NoneFlag, 1);
        EXPECT_DOUBLE_EQ(paper.MinSubjectMatchingRate, c.expectedRate);
    }
}

class ReadingReworkFailure : public InstallFolderTest {};

struct FailureCase {
    const char* name;
    bool engineForm;
    QString reading;
    const char* expectedNumber;
};

TEST_F(ReadingReworkFailure, FailedMappingLeavesErrorStateAndLogLine) {
    // Five engine answers or five non-empty library texts exceed the four template items.
    // Unreadable JSON and an empty reading fail before any number is read, so the number stays
    // empty.
    const FailureCase cases[] = {
        {"engineMoreAnswersThanItems", true,
         Reading({{"d_Code", 1}, {"d_Zkz", "11"}, {"d_Answer", "1.1000,2.1000,3.1000,4.10,5.10"}}),
         "11"},
        {"libraryMoreTextsThanItems", false,
         Reading({{"d_Code", 1}, {"d_Zkz", "22"}, {"d_Answer", "1000;1000;;1000;10;10"}}), "22"},
        {"engineNotJson", true, "{\"d_Zkz\":", ""},
        {"libraryNoReading", false, "", ""},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears pending log output so each case counts only its own line.
        DiscardPendingLog();
        TScanPaper paper;
        paper.DetectJson = c.reading;
        if (c.engineForm) {
            ReworkDetectJSON_2(FourItemTemplate(), paper);
        } else {
            ReworkDetectJSON_3(FourItemTemplate(), paper);
        }
        // A failure leaves a "199-" state followed by a message and no answer, and writes exactly
        // one error line with the form's prefix.
        EXPECT_TRUE(paper.PaperState.startsWith("199-")) << paper.PaperState.toStdString();
        EXPECT_GT(paper.PaperState.size(), 4);
        EXPECT_EQ(paper.PaperAnswer, "");
        EXPECT_EQ(paper.StudentNumber, c.expectedNumber);
        const QString prefix =
            c.engineForm ? "[TDetectObjJSON.ReworkDetectJSON_2][Error]再处理识别2JSON异常:"
                         : "[TDetectObjJSON.ReworkDetectJSON_3][Error]再处理识别3JSON异常:";
        EXPECT_EQ(loggedLines(prefix).size(), 1);
    }
}

TEST(ReadingRework, AdmissionNumberChecks) {
    // Empty numbers and numbers containing "?" or a letter count as anomalies.
    EXPECT_TRUE(IsAdmissionAnomaly(""));
    EXPECT_TRUE(IsAdmissionAnomaly("1234?678"));
    EXPECT_TRUE(IsAdmissionAnomaly("12a4"));
    EXPECT_TRUE(IsAdmissionAnomaly("12b4"));
    EXPECT_FALSE(IsAdmissionAnomaly("20260042"));

    // A barcode number is a positive decimal that fits a signed 32-bit int. 2147483647 passes;
    // 2147483648 and 0 do not, nor do letters or the empty string.
    EXPECT_TRUE(IsAdmissionBarcode("20260042"));
    EXPECT_TRUE(IsAdmissionBarcode("2147483647"));
    EXPECT_FALSE(IsAdmissionBarcode("2147483648"));
    EXPECT_FALSE(IsAdmissionBarcode("0"));
    EXPECT_FALSE(IsAdmissionBarcode("A1234567"));
    EXPECT_FALSE(IsAdmissionBarcode(""));
}

struct DecisionCase {
    const char* name;
    double rate;
    int threshold;
    bool anomaly;
    int unfilled;
    int items;
    const char* priorState;
    const char* expectedState;
};

TEST(ReadingRework, StateDecisionTakesTheFirstRuleThatApplies) {
    // The rate times ten, rounded, below the threshold gives 114 (0.35 gives 4 and passes, 0.34
    // gives 3 and fails), and this beats an anomaly and a prior message. An anomaly gives 107 and
    // beats a prior message. 114 and 107 both append the prior message. Unfilled items give 112 at
    // 2 of 10, but not at 1 of 10, 1 of 4, 2 of 11 or with no items. A prior state alone gives 113
    // followed by that state.
    const DecisionCase cases[] = {
        {"clean", 100.0, 4, false, 0, 10, "", "100-识别成功"},
        {"rateRoundsUpToThreshold", 0.35, 4, false, 0, 10, "", "100-识别成功"},
        {"rateBelowThreshold", 0.34, 4, false, 0, 10, "", "114-可疑试卷,识别匹配度3<阈值4"},
        {"rateBelowBeforeMessage", 0.34, 4, false, 0, 10, "(准考证区域异常)",
         "114-可疑试卷,识别匹配度3<阈值4(准考证区域异常)"},
        {"thresholdZeroNeverSuspects", 0.0, 0, false, 0, 10, "", "100-识别成功"},
        {"matchingBeforeAnomaly", 0.1, 4, true, 5, 10, "", "114-可疑试卷,识别匹配度1<阈值4"},
        {"anomaly", 0.8, 4, true, 5, 10, "", "107-准考证有异常"},
        {"anomalyBeforeMessage", 100.0, 4, true, 0, 10, "(准考证区域异常)",
         "107-准考证有异常(准考证区域异常)"},
        {"twoOfTenUnfilled", 100.0, 4, false, 2, 10, "", "112-答案*号数量过多，需人工确定"},
        {"oneOfTenUnfilled", 100.0, 4, false, 1, 10, "", "100-识别成功"},
        {"oneOfFourIsNotEnough", 100.0, 4, false, 1, 4, "", "100-识别成功"},
        {"twoOfElevenRoundsDown", 100.0, 4, false, 2, 11, "", "100-识别成功"},
        {"unfilledWithoutItems", 100.0, 4, false, 3, 0, "", "100-识别成功"},
        {"message", 100.0, 4, false, 0, 10, "(准考证区域异常)", "113-反面图像(准考证区域异常)"},
        {"recognitionError", 100.0, 4, false, 0, 0, "199-bad", "113-反面图像199-bad"},
    };
    for (const DecisionCase& c : cases) {
        SCOPED_TRACE(c.name);
        TScanPaper paper;
        // DetResult starts at -1, so the check below shows it becomes 1 exactly when the state
        // starts with 100-.
        paper.DetResult = -1;
        paper.MinSubjectMatchingRate = c.rate;
        paper.UnfilledCount = c.unfilled;
        paper.PaperState = c.priorState;
        DecidePaperState(paper, c.items, c.anomaly, c.threshold);
        EXPECT_EQ(paper.PaperState, c.expectedState);
        EXPECT_EQ(paper.DetResult, paper.PaperState.startsWith("100-") ? 1 : -1);
    }
}

}  // namespace
}  // namespace tallisk
