#include "template_reading.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace bubblis {
namespace {

struct ListCase {
    const char* name;
    const char* text;
    bool optionLabels;
    int count;
    std::vector<ListEntry> entries;  // the first entries, as filled
};

class ListTextTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListTextTest, SplitsEntriesAndPieces) {
    const ListCase& c = GetParam();
    std::vector<ListEntry> out(10);
    EXPECT_EQ(readListText(c.text, c.optionLabels, out.data(), 10), c.count);
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i].x, c.entries[i].x);
        EXPECT_EQ(out[i].y, c.entries[i].y);
        EXPECT_EQ(out[i].w, c.entries[i].w);
        EXPECT_EQ(out[i].h, c.entries[i].h);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ListTextTest,
    ::testing::Values(
        ListCase{"Box", "10,20&30,40", false, 1, {{10, 20, 30, 40}}},
        ListCase{"Points", "1,2;3,4;5,6", false, 3, {{1, 2, 0, 0}, {3, 4, 0, 0}, {5, 6, 0, 0}}},
        ListCase{"LeadingDigits", "3.7,-4.9&5x,+6", false, 1, {{3, -4, 5, 6}}},
        ListCase{"TrailingSemicolonCountsAnEmptyEntry",
                 "1,2&3,4;",
                 false,
                 2,
                 {{1, 2, 3, 4}, {0, 0, 0, 0}}},
        ListCase{"PieceWithoutCommaEndsTheKey",
                 "1,2;5;7,8",
                 false,
                 3,
                 {{1, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        ListCase{
            "PieceWithThreePartsEndsTheKey", "1,2,3;4,5", false, 2, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
        ListCase{"ThirdPieceMustSplitToo", "1,2&3,4&5", false, 1, {{0, 0, 0, 0}}},
        ListCase{"EmptyText", "", false, 1, {{0, 0, 0, 0}}},
        ListCase{
            "OptionLabelsDropped", "A:10,20;B:30,40", true, 2, {{10, 20, 0, 0}, {30, 40, 0, 0}}},
        ListCase{"OptionWithoutColon", "10,20;B:30,40", true, 2, {{10, 20, 0, 0}, {30, 40, 0, 0}}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

std::unique_ptr<WorkRecord> read(const std::string& text, TemplateResult expected) {
    auto record = std::make_unique<WorkRecord>();
    EXPECT_EQ(readTemplate(text.c_str(), *record), expected) << text;
    return record;
}

TEST(TemplateReading, KeysMatchWithoutCaseAndSingleObjectsAreListsOfOne) {
    const auto record =
        read(R"({"S_INFOS":{"LOC_RS":"5,6&7,8","Sub_Infos":{"SUB_P_W":22,"sub_p_h":14,)"
             R"("SUB_ITEMS":{"Sub_Item_R":"1,2&3,4","SUB_ITEM_PS":"A:9,9;B:19,9;C:29,9"}}}})",
             TemplateResult::Read);
    const SideRecord& side = record->sides[0];
    ASSERT_EQ(side.anchorCount, 1);
    EXPECT_EQ(side.anchors[0].x, 5);
    EXPECT_EQ(side.anchors[0].h, 8);
    ASSERT_EQ(side.groupCount, 1);
    ASSERT_EQ(side.groups[0].itemCount, 1);
    const Item& item = side.groups[0].items[0];
    EXPECT_EQ(item.optionCount, 3);
    EXPECT_EQ(item.corners[2].x, 29);
    EXPECT_EQ(item.optionW, 22);
    EXPECT_EQ(item.optionH, 14);
    EXPECT_EQ(item.box.w, 3);
    EXPECT_EQ(record->sides[1].groupCount, 0);
}

TEST(TemplateReading, AnchorsKeepTheirOwnSizesAndOnlyTenAreUsed) {
    std::string anchors;
    for (int i = 0; i < 12; ++i) {
        anchors += (i ? ";" : "") + std::to_string(i) + ",1&" + std::to_string(20 + i) + ",30";
    }
    const auto record =
        read(R"({"s_Infos":[{"loc_Rs":")" + anchors + R"("}]})", TemplateResult::Read);
    const SideRecord& side = record->sides[0];
    ASSERT_EQ(side.anchorCount, 10);
    EXPECT_EQ(side.anchors[9].x, 9);
    EXPECT_EQ(side.anchors[9].w, 29);
}

TEST(TemplateReading, AdmissionTypeDecidesWhatTheColumnCountMeans) {
    const std::string columns =
        R"("zkz_Ps":[{"zkz_item_Ps":"1,1;1,2"},{"zkz_item_Ps":"2,1;2,2;2,3"},{"zkz_item_Ps":"3,1"}])";
    {
        SCOPED_TRACE("grid: style and size go into the first zkz_C columns");
        const auto record = read(
            R"({"s_Infos":[{"zkz_Info":{"zkz_C":2,"zkz_P_W":20,"zkz_P_H":12,)" + columns + "}}]}",
            TemplateResult::Read);
        const AdmissionBlock& block = record->sides[0].admission;
        EXPECT_EQ(block.type, 1);  // zkz_Info without zkz_Type reads the grid
        EXPECT_EQ(block.columns, 2);
        EXPECT_EQ(block.column[1].bubbleCount, 3);
        EXPECT_EQ(block.column[1].bubbleW, 20);
        EXPECT_EQ(block.column[2].bubbleW, 0);
        EXPECT_EQ(block.column[2].bubbleCount, 1);
    }
    {
        SCOPED_TRACE("code only: zkz_C is the expected code length");
        const auto record = read(
            R"({"s_Infos":[{"zkz_Info":{"zkz_Type":2,"zkz_C":9,"zkz_P_W":20,)" + columns + "}}]}",
            TemplateResult::Read);
        const AdmissionBlock& block = record->sides[0].admission;
        EXPECT_EQ(block.type, 2);
        EXPECT_EQ(block.columns, 0);
        EXPECT_EQ(block.expectedLength, 9);
        EXPECT_EQ(block.column[0].bubbleW, 0);
    }
    {
        SCOPED_TRACE("no block: no admission number");
        const auto record = read(R"({"s_Infos":[{"miss_R":"1,2&3,4"}]})", TemplateResult::Read);
        EXPECT_EQ(record->sides[0].admission.type, 0);
        EXPECT_TRUE(record->sides[0].absent.present);
        EXPECT_FALSE(record->sides[0].breach.present);
    }
}

TEST(TemplateReading, TitlesKeepTheirImagePaths) {
    const auto record = read(
        R"({"s_Infos":[{},{"s_Titles":[{"title_R":"1,2&3,4"},{"title_R":"5,6&7,8","title_Image":"/t/b.png"}]}]})",
        TemplateResult::Read);
    const SideRecord& back = record->sides[1];
    ASSERT_EQ(back.titleCount, 2);
    EXPECT_FALSE(back.titles[0].hasImage);
    EXPECT_TRUE(back.titles[1].hasImage);
    EXPECT_EQ(back.titles[1].imagePath.view(), "/t/b.png");
    EXPECT_EQ(back.titles[1].box.x, 5);
}

// Side objects that fill a table exactly, or one entry beyond it.
std::string optionsOf(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += (i ? ";" : "") + std::string("A:") + std::to_string(i) + ",1";
    }
    return text;
}
std::string pointsOf(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += (i ? ";" : "") + std::to_string(i) + ",1";
    }
    return text;
}
std::string repeated(const std::string& element, int n) {
    std::string text = "[";
    for (int i = 0; i < n; ++i) {
        text += (i ? "," : "") + element;
    }
    return text + "]";
}
std::string sideWithOptions(int n) {
    return R"({"sub_Infos":[{"sub_Items":[{"sub_Item_Ps":")" + optionsOf(n) + R"("}]}]})";
}
std::string sideWithColumnBubbles(int n) {
    return R"({"zkz_Info":{"zkz_Ps":[{"zkz_item_Ps":")" + pointsOf(n) + R"("}]}})";
}
std::string sideWithGroups(int n) {
    return R"({"sub_Infos":)" + repeated(R"({"sub_Items":[]})", n) + "}";
}
std::string sideWithItems(int n) {
    return R"({"sub_Infos":[{"sub_Items":)" + repeated(R"({"sub_Item_Ps":"A:1,1;B:2,1"})", n) +
           "}]}";
}
std::string sideWithSubjects(int n) {
    return R"({"subj_Infos":)" + repeated(R"({"subj_Index":1,"subj_R":"1,1&2,2"})", n) + "}";
}
std::string sideWithTitles(int n) {
    return R"({"s_Titles":)" + repeated(R"({"title_R":"1,1&2,2"})", n) + "}";
}
std::string sideWithTitlePath(int length) {
    return R"({"s_Titles":[{"title_Image":")" + std::string(length, 'p') + R"("}]})";
}
std::string sideWithColumns(int n) {
    return R"({"zkz_Info":{"zkz_Ps":)" + repeated(R"({"zkz_item_Ps":"1,1;1,2"})", n) + "}}";
}
std::string sideWithColumnCount(int n) {
    return R"({"zkz_Info":{"zkz_C":)" + std::to_string(n) + "}}";
}

struct CapacityCase {
    const char* name;
    std::string (*side)(int);
    int capacity;
};

class CapacityTest : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(CapacityTest, FillsTheTableAndRefusesOneMore) {
    const CapacityCase& c = GetParam();
    read(R"({"s_Infos":[{},)" + c.side(c.capacity) + "]}", TemplateResult::Read);
    read(R"({"s_Infos":[{},)" + c.side(c.capacity + 1) + "]}", TemplateResult::OverCapacity);
}

INSTANTIATE_TEST_SUITE_P(Tables, CapacityTest,
                         ::testing::Values(CapacityCase{"Options", sideWithOptions, 10},
                                           CapacityCase{"ColumnBubbles", sideWithColumnBubbles, 10},
                                           CapacityCase{"Groups", sideWithGroups, 10},
                                           CapacityCase{"Items", sideWithItems, 100},
                                           CapacityCase{"Subjects", sideWithSubjects, 18},
                                           CapacityCase{"Titles", sideWithTitles, 5},
                                           CapacityCase{"TitlePath", sideWithTitlePath, 99},
                                           CapacityCase{"Columns", sideWithColumns, 16},
                                           CapacityCase{"ColumnCount", sideWithColumnCount, 16}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct RefusedCase {
    const char* name;
    const char* text;
    TemplateResult result;
};

class RefusedTemplateTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTemplateTest, CannotBeRead) {
    read(GetParam().text, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, RefusedTemplateTest,
    ::testing::Values(
        RefusedCase{"NotJson", "{\"s_Infos\":[", TemplateResult::NotJson},
        RefusedCase{"TrailingText", "{} x", TemplateResult::NotJson},
        RefusedCase{"ThreeSides", R"({"s_Infos":[{},{},{}]})", TemplateResult::TooManySides},
        RefusedCase{"NegativeColumnCount", R"({"s_Infos":[{"zkz_Info":{"zkz_C":-1}}]})",
                    TemplateResult::OverCapacity}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(TemplateReading, DocumentWithoutSidesReadsAsTwoEmptySides) {
    const auto record = read(R"({"h_PID":"x"})", TemplateResult::Read);
    for (const SideRecord& side : record->sides) {
        EXPECT_EQ(side.groupCount, 0);
        EXPECT_EQ(side.admission.type, 0);
        EXPECT_EQ(side.anchorCount, 0);
    }
}

}  // namespace
}  // namespace bubblis
