// The scorer against hand-made truths and readings of both reading forms.
#include "scorer.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace sheetgen {
namespace {

ItemTruth item(int side, int number, const std::string& intended, MarkTag tag,
               const std::string& residue = "") {
    ItemTruth t;
    t.side = side;
    t.number = number;
    t.intended = intended;
    t.options = static_cast<int>(intended.size());
    t.residue = residue.empty() ? std::string(intended.size(), '0') : residue;
    t.tag = tag;
    return t;
}

// Four questions: two clear, one light, one erased (residue on A, meant C);
// the fourth is on the back.
SheetTruth handMadeTruth() {
    SheetTruth t;
    t.sheet = "sheet0001";
    t.layout = 1;
    t.paperCode = "2026121401_0201_01_A";
    t.plan.admission = "123456";
    t.plan.admissionFilled = true;
    t.plan.absent = false;
    t.plan.items = {item(0, 1, "0100", MarkTag::Clear), item(0, 2, "1001", MarkTag::Clear),
                    item(0, 3, "0010", MarkTag::Light),
                    item(1, 4, "0010", MarkTag::Erased, "1000")};
    return t;
}

struct ReadingCase {
    const char* name;
    const char* json;
    int clearRight;  // of 8 clear options
    int lightRight;  // of 1
    int erasedRight;
    int falseMarks;  // of 1 residue
    int admissionRight;
    int absentRight;
};

class ScorerReadings : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ScorerReadings, CountsEveryMeasure) {
    const ReadingCase& c = GetParam();
    const Reading reading = parseReading(c.json);
    ScoreReport report;
    scoreSheet(handMadeTruth(), &reading, report);
    EXPECT_EQ(report.sheets, 1);
    EXPECT_EQ(report.sheetsRead, 1);
    EXPECT_EQ(report.clearOptions, 8);
    EXPECT_EQ(report.clearOptionsRight, c.clearRight);
    EXPECT_EQ(report.hard[MarkTag::Light].items, 1);
    EXPECT_EQ(report.hard[MarkTag::Light].right, c.lightRight);
    EXPECT_EQ(report.hard[MarkTag::Erased].right, c.erasedRight);
    EXPECT_EQ(report.erasedOptions, 1);
    EXPECT_EQ(report.erasedFalseMarks, c.falseMarks);
    EXPECT_EQ(report.admissionExpected, 1);
    EXPECT_EQ(report.admissionRight, c.admissionRight);
    EXPECT_EQ(report.absentRight, c.absentRight);
}

INSTANTIATE_TEST_SUITE_P(
    BothForms, ScorerReadings,
    ::testing::Values(
        // The engine's form: question numbers, in any order, absent flag a number.
        ReadingCase{
            "engine_perfect",
            R"({"d_Code":1,"d_Info":"无","d_Zkz":"123456","d_Answer":"2.1001,1.0100,3.0010,4.0010","d_miss":0,"d_breach":0,"d_Type":1})",
            8, 1, 1, 0, 1, 1},
        // One clear option missed (2: D), the light mark missed, the residue
        // read as a second mark, one digit wrong, absent read as set.
        ReadingCase{
            "engine_faults",
            R"({"d_Code":1,"d_Info":"无","d_Zkz":"123*56","d_Answer":"1.0100,2.1000,3.0000,4.1010","d_miss":1,"d_breach":0,"d_Type":1})",
            7, 0, 0, 1, 0, 0},
        // A back group the engine did not locate contributes no items.
        ReadingCase{
            "engine_missing_back",
            R"({"d_Code":1,"d_Info":"无","d_Zkz":"123456","d_Answer":"1.0100,2.1001,3.0010","d_miss":0,"d_breach":0,"d_Type":1})",
            8, 1, 0, 0, 1, 1},
        // The answer library's form: template order, absent flag a string.
        ReadingCase{
            "library_perfect",
            R"({"d_Code":1,"d_Info":"正常","d_SubjectMatchingRate":"0.991","d_Zkz":"123456","d_Answer":"0100;1001;0010;0010","d_miss":"0","d_breach":"0","d_Type":3})",
            8, 1, 1, 0, 1, 1},
        // An unread item is an empty text between separators; '?' digits.
        ReadingCase{
            "library_faults",
            R"({"d_Code":2,"d_Info":"准考证区域异常","d_SubjectMatchingRate":"","d_Zkz":"12?456","d_Answer":"0100;;0010;1010","d_miss":"","d_breach":"0","d_Type":3})",
            4, 1, 0, 1, 0, 1}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(Scorer, MissingReadingCountsNothingRight) {
    ScoreReport report;
    scoreSheet(handMadeTruth(), nullptr, report);
    EXPECT_EQ(report.sheetsRead, 0);
    EXPECT_EQ(report.clearOptionsRight, 0);
    EXPECT_EQ(report.admissionRight, 0);
    EXPECT_EQ(report.erasedFalseMarks, 0);
}

TEST(Scorer, RejectsDocumentsThatAreNoReadings) {
    EXPECT_THROW(parseReading("not json"), std::runtime_error);
    EXPECT_THROW(parseReading(R"({"d_Zkz":"1"})"), std::runtime_error);
    EXPECT_THROW(parseReading(R"({"d_Answer":".0100","d_Type":1})"), std::runtime_error);
}

TEST(Scorer, DirectoriesPairTruthAndReadingByName) {
    namespace fs = std::filesystem;
    const test_support::TempFolder temp("sheetgen-scorer");
    ASSERT_TRUE(temp.valid());
    const fs::path& root = temp.path();
    fs::create_directories(root / "sheets" / "sheet0001");
    fs::create_directories(root / "readings");
    SheetTruth t = handMadeTruth();
    std::ofstream(root / "sheets" / "sheet0001" / "truth.json") << truthJson(t);
    t.sheet = "ABCDEF12345620261214080000001";
    std::ofstream(root / "sheets" / (t.sheet + ".truth.json")) << truthJson(t);
    std::ofstream(root / "readings" / "sheet0001.json")
        << R"({"d_Zkz":"123456","d_Answer":"0100;1001;0010;0010","d_miss":"0","d_Type":3})";

    const ScoreReport report =
        scoreDirectories((root / "sheets").string(), (root / "readings").string());
    EXPECT_EQ(report.sheets, 2);
    EXPECT_EQ(report.sheetsRead, 1);
    EXPECT_EQ(report.clearOptionsRight, 8);
    std::ostringstream out;
    printReport(report, out);
    const std::string text = out.str();
    const auto last = text.rfind("summary:");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(text.find('\n', last), text.size() - 1) << "the summary is the last line";
    EXPECT_NE(text.find("summary: sheets 1/2, clear options 50.00%"), std::string::npos) << text;
}

// With a doubt document beside each reading, sheets are split into held and
// uploaded; the faults are counted on the side their sheet went.
TEST(Scorer, DoubtSplitsHeldAndUploadedSheets) {
    namespace fs = std::filesystem;
    const test_support::TempFolder temp("sheetgen-review");
    ASSERT_TRUE(temp.valid());
    const fs::path& root = temp.path();
    fs::create_directories(root / "sheets");
    fs::create_directories(root / "readings");
    const std::string noDoubt = R"({"doubt_Items":[],"doubt_Columns":[]})";
    const struct {
        const char* sheet;
        const char* answer;  // the residue of question 4 on A read as a mark or not
        std::string doubt;
    } sheets[] = {
        {"sheet0001", "0100;1001;0010;1010", R"({"doubt_Items":[4],"doubt_Columns":[]})"},
        {"sheet0002", "0100;1001;0010;0010", noDoubt},
        {"sheet0003", "0100;1001;0000;1010", noDoubt},  // the light mark missed, uploaded
        {"sheet0004", "0100;1001;0010;0010", R"({"doubt_Items":[],"doubt_Columns":[2]})"},
    };
    for (const auto& s : sheets) {
        SheetTruth t = handMadeTruth();
        t.sheet = s.sheet;
        std::ofstream(root / "sheets" / (t.sheet + ".truth.json")) << truthJson(t);
        std::ofstream(root / "readings" / (t.sheet + ".json"))
            << R"({"d_Code":1,"d_Zkz":"123456","d_Answer":")" << s.answer
            << R"(","d_miss":"0","d_Type":3})";
        std::ofstream(root / "readings" / (t.sheet + ".doubt.json")) << s.doubt;
    }
    const ScoreReport report =
        scoreDirectories((root / "sheets").string(), (root / "readings").string());
    EXPECT_EQ(report.held.sheets, 2);
    EXPECT_EQ(report.uploaded.sheets, 2);
    EXPECT_EQ(report.held.erasedItems, 2);
    EXPECT_EQ(report.held.erasedItemsMarked, 1);
    EXPECT_EQ(report.uploaded.erasedItems, 2);
    EXPECT_EQ(report.uploaded.erasedItemsMarked, 1);
    EXPECT_EQ(report.uploaded.lightMissed, 1);
    EXPECT_EQ(report.held.lightMissed, 0);
    std::ostringstream out;
    printReport(report, out);
    EXPECT_NE(out.str().find("review: 2 of 4 sheets held (50.00%)"), std::string::npos)
        << out.str();
}

TEST(Scorer, HeldForReviewOnDoubtStatusOrUnreadAdmission) {
    const struct {
        const char* json;
        bool doubtful;
        bool held;
    } cases[] = {
        {R"({"d_Code":1,"d_Zkz":"123456","d_Answer":"0100"})", false, false},
        {R"({"d_Code":1,"d_Zkz":"123456","d_Answer":"0100"})", true, true},
        {R"({"d_Code":2,"d_Zkz":"123456","d_Answer":"0100"})", false, true},
        {R"({"d_Code":1,"d_Zkz":"12?456","d_Answer":"0100"})", false, true},
        {R"({"d_Code":1,"d_Zkz":"12*456","d_Answer":"1.0100"})", false, true},
    };
    for (const auto& c : cases) {
        Reading reading = parseReading(c.json);
        reading.doubtful = c.doubtful;
        EXPECT_EQ(heldForReview(reading), c.held) << c.json;
    }
    EXPECT_TRUE(parseDoubt(R"({"doubt_Items":[],"doubt_Columns":[3]})"));
    EXPECT_FALSE(parseDoubt(R"({"doubt_Items":[],"doubt_Columns":[]})"));
    EXPECT_THROW(parseDoubt(R"({"d_Answer":""})"), std::runtime_error);
}

}  // namespace
}  // namespace sheetgen
