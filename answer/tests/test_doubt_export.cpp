// The doubt export on drawn pages whose marks have known grey levels: which
// items and admission columns it doubts, and that its reading is the designed
// export's.
#include "bubblis.h"
#include "bubblis_doubt.h"

#include "drawn_sheet.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using bubblis::testing::DrawnSheet;
using bubblis::testing::ScratchFolder;

struct DoubtCall {
    int32_t result = 0;
    std::string reading;
    std::set<int> items;
    std::set<int> columns;
};

std::set<int> numbers(const cJSON* array) {
    std::set<int> values;
    const cJSON* value = nullptr;
    cJSON_ArrayForEach(value, array) {
        values.insert(value->valueint);
    }
    return values;
}

DoubtCall readWithDoubt(const std::string& page, const std::string& text, int capacity = 4096) {
    std::string document = text;
    std::vector<char> doubt(static_cast<std::size_t>(capacity) + 4, 'G');
    DoubtCall call;
    call.result = BubblisDoubleJsonDoubt(page.c_str(), "", document.data(), doubt.data(), capacity);
    EXPECT_EQ(std::string(doubt.end() - 4, doubt.end()), "GGGG") << "written past the capacity";
    call.reading = document.c_str();
    if (call.result != 1) {
        return call;
    }
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(doubt.data()), cJSON_Delete);
    EXPECT_TRUE(root) << doubt.data();
    call.items = numbers(cJSON_GetObjectItem(root.get(), "doubt_Items"));
    call.columns = numbers(cJSON_GetObjectItem(root.get(), "doubt_Columns"));
    return call;
}

std::string designedReading(const std::string& page, const std::string& text) {
    std::string document = text;
    EXPECT_EQ(BubblisDoubleJson(page.c_str(), "", document.data()), 1);
    return document.c_str();
}

// One page, one item per case; the grey levels are what a scanner gives for a
// clean pencil mark (45), an erasure's residue (190) and a light mark (150).
struct ItemCase {
    const char* name;
    const char* marks;
    std::vector<std::pair<int, int>> greys;  // (option, grey) of marked options
    bool doubtful;
};

const std::vector<ItemCase> kItemCases = {
    {"cleanMark", "0100", {}, false},
    {"blankItem", "0000", {}, false},
    {"twoSimilarCleanMarks", "0110", {}, false},
    {"loneResidueGreyMark", "0010", {{2, 190}}, true},
    {"cleanMarkBesideAPaleOne", "1001", {{3, 150}}, true},
    {"twoSimilarPaleMarks", "0101", {{1, 150}, {3, 155}}, true},
    {"cleanMarkAgain", "1000", {}, false},
};

TEST(DoubtExport, DoubtsExactlyTheItemsBetweenCleanMarksAndBlankBubbles) {
    ScratchFolder folder;
    DrawnSheet sheet;
    sheet.absent = false;
    sheet.items.clear();
    std::set<int> expected;
    for (std::size_t i = 0; i < kItemCases.size(); ++i) {
        sheet.items.push_back(kItemCases[i].marks);
        for (const auto& [option, grey] : kItemCases[i].greys) {
            sheet.optionGrey[{static_cast<int>(i), option}] = grey;
        }
        if (kItemCases[i].doubtful) {
            expected.insert(static_cast<int>(i) + 1);
        }
    }
    const std::string page = folder.file("page.png");
    bubblis::testing::writeImage(page, sheet.page());
    const std::string text = sheet.templateText();

    const DoubtCall call = readWithDoubt(page, text);
    ASSERT_EQ(call.result, 1);
    EXPECT_EQ(call.reading, designedReading(page, text));
    // The residue reads as a mark by the designed rules: that is why it is doubted.
    EXPECT_NE(call.reading.find("0100;0000;0110;0010;"), std::string::npos) << call.reading;
    for (std::size_t i = 0; i < kItemCases.size(); ++i) {
        EXPECT_EQ(call.items.count(static_cast<int>(i) + 1), kItemCases[i].doubtful ? 1u : 0u)
            << kItemCases[i].name;
    }
    EXPECT_EQ(call.items, expected);
    EXPECT_TRUE(call.columns.empty());
}

TEST(DoubtExport, DoubtsAnAdmissionColumnReadFromAResidue) {
    ScratchFolder folder;
    DrawnSheet sheet;
    sheet.absent = false;
    sheet.columnGrey[2] = 190;  // the "0" of "2705" is only a residue
    const std::string page = folder.file("page.png");
    bubblis::testing::writeImage(page, sheet.page());
    const DoubtCall call = readWithDoubt(page, sheet.templateText());
    ASSERT_EQ(call.result, 1);
    EXPECT_NE(call.reading.find(R"("d_Zkz":"2705")"), std::string::npos) << call.reading;
    EXPECT_EQ(call.columns, std::set<int>{3});
    EXPECT_TRUE(call.items.empty());
}

TEST(DoubtExport, RefusalLeavesBothBuffersUntouched) {
    ScratchFolder folder;
    const DrawnSheet sheet;
    const std::string page = folder.file("page.png");
    bubblis::testing::writeImage(page, sheet.page());
    const std::string text = sheet.templateText();

    // Too small for the doubt document: nothing written, not even the reading.
    const DoubtCall tooSmall = readWithDoubt(page, text, 16);
    EXPECT_EQ(tooSmall.result, 0);
    EXPECT_EQ(tooSmall.reading, text);

    std::string document = text;
    EXPECT_EQ(BubblisDoubleJsonDoubt(page.c_str(), "", document.data(), nullptr, 100), 0);
    EXPECT_EQ(document, text);
    char doubt[8] = "keep";
    std::string notJson = "not a template";
    EXPECT_EQ(BubblisDoubleJsonDoubt(page.c_str(), "", notJson.data(), doubt, sizeof doubt), 0);
    EXPECT_STREQ(doubt, "keep");
}

}  // namespace
