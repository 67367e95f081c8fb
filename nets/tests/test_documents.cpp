#include "description.h"
#include "fragments.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// ---- Settings ---------------------------------------------------------------

struct ValueCase {
    std::string name;
    const char* json;  // a document {"v": ...}
    int expected;
    friend void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }
};

class SettingValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(SettingValue, LeadingDigitsOfThePrintedMember) {
    std::unique_ptr<cJSON, void (*)(cJSON*)> doc(cJSON_Parse(GetParam().json), cJSON_Delete);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(lattor::settingValue(cJSON_GetObjectItem(doc.get(), "v")), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Members, SettingValue,
                         ::testing::Values(ValueCase{"Number", R"({"v":3})", 3},
                                           ValueCase{"Fraction", R"({"v":3.7})", 3},
                                           ValueCase{"Negative", R"({"v":-2})", -2},
                                           ValueCase{"QuotedNumber", R"({"v":"3"})", 3},
                                           ValueCase{"QuotedDigitsThenText", R"({"v":"12ab"})", 12},
                                           ValueCase{"TextFirst", R"({"v":"x3"})", 0},
                                           ValueCase{"Boolean", R"({"v":true})", 0},
                                           ValueCase{"Null", R"({"v":null})", 0},
                                           ValueCase{"Missing", R"({"w":5})", 0}),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

TEST(Description, AdmissionValuesAcceptQuotedNumbersAndAnyCase) {
    const auto settings =
        lattor::readAdmissionSettings(R"({"ZKZ_info":{"zkz_p_type":"3","Zkz_P_Style":2}})");
    EXPECT_EQ(settings.pointType, 3);
    EXPECT_EQ(settings.pointStyle, 2);
}

TEST(Description, QuestionBlockTakesTheLastElement) {
    const auto settings = lattor::readQuestionSettings(
        R"({"sub_Infos":[{"sub_Index":1,"sub_P_Layout":1,"sub_P_Style":1},)"
        R"({"SUB_INDEX":"4","sub_P_Layout":2,"sub_P_Style":3}]})");
    EXPECT_EQ(settings.elementCount, 2);
    EXPECT_EQ(settings.chosen.index, 4);
    EXPECT_EQ(settings.chosen.layout, 2);
    EXPECT_EQ(settings.chosen.style, 3);
}

TEST(Description, FirstOfTwoMatchingKeysWins) {
    const auto settings = lattor::readQuestionSettings(
        R"({"sub_Infos":[{"sub_Index":5,"SUB_index":6}],"SUB_INFOS":[{"sub_Index":9}]})");
    EXPECT_EQ(settings.chosen.index, 5);
}

TEST(Description, OptionalBlockReadsItsInsideFlag) {
    const auto settings = lattor::readOptionalSettings(
        R"({"subj_Optionals":[{"subj_P_Layout":1,"subj_P_Inside":1,"subj_P_Style":2}]})");
    EXPECT_EQ(settings.chosen.layout, 1);
    EXPECT_EQ(settings.chosen.inside, 1);
    EXPECT_EQ(settings.chosen.style, 2);
}

TEST(Description, UnusableDocumentsGiveZeros) {
    const char* documents[] = {nullptr,
                               "",
                               "not json",
                               "[1,2]",
                               R"({"sub_Infos":{}})",
                               R"({"sub_Infos":[]})",
                               R"({"sub_Infos":[{}]})"};
    for (const char* text : documents) {
        const auto settings = lattor::readQuestionSettings(text);
        EXPECT_EQ(settings.chosen.index, 0) << (text ? text : "null");
        EXPECT_EQ(settings.chosen.layout, 0) << (text ? text : "null");
        EXPECT_EQ(settings.chosen.style, 0) << (text ? text : "null");
        const auto admission = lattor::readAdmissionSettings(text);
        EXPECT_EQ(admission.pointType, 0) << (text ? text : "null");
    }
}

// ---- Value texts -------------------------------------------------------------

TEST(ValueTexts, PointAndOptionLists) {
    EXPECT_EQ(lattor::pointListText({{1, 2}, {30, 40}, {5, 6}}), "1,2;30,40;5,6");
    EXPECT_EQ(lattor::pointListText({}), "");
    EXPECT_EQ(lattor::optionListText({{1, 2}, {30, 40}}), "A:1,2;B:30,40");
    std::vector<cv::Point> eleven;
    for (int i = 0; i < 11; ++i) {
        eleven.emplace_back(i, 0);
    }
    EXPECT_EQ(lattor::optionListText(eleven),
              "A:0,0;B:1,0;C:2,0;D:3,0;E:4,0;F:5,0;G:6,0;H:7,0;I:8,0;J:9,0");
}

// ---- Fragments ----------------------------------------------------------------

TEST(Fragments, Anchor) {
    EXPECT_EQ(lattor::anchorFragment(cv::Rect(68, 70, 34, 33)),
              R"({"sub_Infos":[{"loc_Rs":"68,70&34,33"}]})");
    EXPECT_EQ(lattor::anchorFragment(std::nullopt), R"({"sub_Infos":[{"loc_Rs":""}]})");
}

TEST(Fragments, AdmissionGridInMemberOrder) {
    lattor::AdmissionGrid grid;
    grid.frame = cv::Rect(100, 200, 90, 80);
    grid.bubble = cv::Size(30, 20);
    grid.corners = {{{110, 210}, {110, 240}}, {{150, 210}, {150, 240}}};
    EXPECT_EQ(lattor::admissionFragment(grid, {3, 7}),
              R"({"zkz_Info":{"zkz_R":"100,200&90,80","zkz_C":2,"zkz_Type":1,"zkz_P_Type":3,)"
              R"("zkz_P_Style":7,"zkz_P_W":30,"zkz_P_H":20,"zkz_Ps":[)"
              R"({"zkz_item_R":"0,0&0,0","zkz_item_Ps":"110,210;110,240"},)"
              R"({"zkz_item_R":"0,0&0,0","zkz_item_Ps":"150,210;150,240"}]}})");
}

TEST(Fragments, QuestionsInMemberOrder) {
    lattor::Item item;
    item.number = 12;
    item.numberBox = cv::Rect(10, 20, 24, 25);
    item.optionSize = cv::Size(36, 20);
    item.options = {{60, 22}, {110, 22}};
    EXPECT_EQ(lattor::questionFragment({item}, {2, 1, 0, 1}),
              R"({"sub_Infos":[{"sub_Index":2,"sub_Name":"选择题","sub_R":"0,0&0,0",)"
              R"("sub_P_Layout":1,"sub_P_Style":1,"sub_P_W":36,"sub_P_H":20,"sub_Items":[)"
              R"({"sub_Item_Num":"12","sub_Item_R":"10,20&24,25","sub_Item_Type":0,)"
              R"("sub_Item_Ps":"A:60,22;B:110,22"}]}]})");
}

TEST(Fragments, QuestionsWithoutItemsHoldOnlyTheEmptyList) {
    EXPECT_EQ(lattor::questionFragment({}, {2, 1, 0, 1}), R"({"sub_Infos":[{"sub_Items":[]}]})");
}

TEST(Fragments, OptionalQuestions) {
    lattor::Item item;
    item.number = 22;
    item.numberBox = cv::Rect(10, 20, 24, 25);
    item.optionSize = cv::Size(36, 20);
    item.options = {{60, 22}};
    EXPECT_EQ(lattor::optionalFragment({item}, {0, 1, 0, 2}),
              R"({"subj_Optionals":[{"subj_GName":"选做题组","subj_P_Layout":1,)"
              R"("subj_P_Inside":0,"subj_P_Style":2,"subj_P_W":36,"subj_P_H":20,"subj_GItems":[)"
              R"({"subj_GItem_Num":"22","subj_GItem_Num_R":"10,20&24,25","subj_GItem_Rs":[],)"
              R"("subj_GItem_P":"A:60,22"}]}]})");
    // Drawn inside the frame: no number and no number box.
    const std::string inside = lattor::optionalFragment({item}, {0, 1, 1, 2});
    EXPECT_NE(inside.find(R"("subj_GItem_Num":"0","subj_GItem_Num_R":"0,0&0,0")"),
              std::string::npos)
        << inside;
}

TEST(Fragments, ItemsShiftToImageCoordinates) {
    lattor::Item item;
    item.numberBox = cv::Rect(1, 2, 3, 4);
    item.options = {{5, 6}};
    std::vector<lattor::Item> items{item};
    lattor::shiftItems(items, cv::Point(100, 200));
    EXPECT_EQ(items[0].numberBox, cv::Rect(101, 202, 3, 4));
    EXPECT_EQ(items[0].options[0], cv::Point(105, 206));
}

}  // namespace
