// The doubt export on drawn pages whose marks have known grey levels: which
// items and admission columns it doubts, and that its reading is the designed
// export's.
#include "bubblis.h"
#include "bubblis_doubt.h"

#include "drawn_sheet.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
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
    std::string document;  // the doubt document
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
    call.document = doubt.data();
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
// clean pencil mark (45), an erasure's residue (190, keeping four fifths of the
// paper's light) and light marks (150 to 165) on paper of about 238.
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
    // A light mark beside a clean one may be the first answer, erased.
    {"cleanMarkBesideAPaleOne", "1001", {{3, 165}}, true},
    // Light but even, and alike: what the student meant.
    {"twoSimilarLightMarks", "0101", {{1, 150}, {3, 155}}, false},
    {"loneLightMark", "0010", {{2, 150}}, false},
    {"cleanMarkAgain", "1000", {}, false},
};

TEST(DoubtExport, DoubtsResiduesAndPaleSecondMarksButNotLightOnes) {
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

// On a page the scanner turned and moved, the boxes of the document sit where
// the marks are in the image file, not where the template puts them.
TEST(DoubtExport, BoxesAreWhereTheMarksAreOnATiltedPage) {
    ScratchFolder folder;
    DrawnSheet sheet;
    sheet.absent = false;
    sheet.items = {"0100", "1001", "0000", "1010"};
    sheet.optionGrey[{3, 2}] = 165;  // a light mark beside a clean one: item 4 is doubtful
    sheet.rotation = 2.2;
    sheet.shift = {9, -7};
    const std::string page = folder.file("page.png");
    bubblis::testing::writeImage(page, sheet.page());
    const DoubtCall call = readWithDoubt(page, sheet.templateText());
    ASSERT_EQ(call.result, 1);
    ASSERT_EQ(call.items, std::set<int>{4}) << call.document << "\n" << call.reading;

    // Where the drawing put an option's centre after the scanner's move.
    cv::Mat move = cv::getRotationMatrix2D(cv::Point2f(600.0f, 800.0f), 2.2, 1.0);
    auto expected = [&](int item, int option) {
        const cv::Point2d centre(220 + option * 50 + 13.0, 620 + item * 40 + 9.0);
        return cv::Point2d(move.at<double>(0, 0) * centre.x + move.at<double>(0, 1) * centre.y +
                               move.at<double>(0, 2) + sheet.shift.x,
                           move.at<double>(1, 0) * centre.x + move.at<double>(1, 1) * centre.y +
                               move.at<double>(1, 2) + sheet.shift.y);
    };
    auto centreOf = [](const cJSON* box) {
        const double x = cJSON_GetArrayItem(box, 0)->valuedouble;
        const double y = cJSON_GetArrayItem(box, 1)->valuedouble;
        return cv::Point2d(x + cJSON_GetArrayItem(box, 2)->valuedouble / 2.0,
                           y + cJSON_GetArrayItem(box, 3)->valuedouble / 2.0);
    };
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(call.document.c_str()), cJSON_Delete);
    ASSERT_TRUE(root);
    int marks = 0;
    const cJSON* mark = nullptr;
    cJSON_ArrayForEach(mark, cJSON_GetObjectItem(root.get(), "marks")) {
        ASSERT_EQ(cJSON_GetObjectItem(mark, "item")->valueint, 4);
        const int option = cJSON_GetObjectItem(mark, "option")->valueint;
        const cv::Point2d off = centreOf(cJSON_GetObjectItem(mark, "box")) - expected(3, option);
        EXPECT_LT(std::hypot(off.x, off.y), 2.5) << "option " << option;
        EXPECT_EQ(cJSON_GetObjectItem(mark, "read")->valueint, option % 2 == 0 ? 1 : 0);
        const double level = cJSON_GetObjectItem(mark, "level")->valuedouble;
        const double least[] = {0.8, -0.05, 0.2, -0.05};
        const double most[] = {1.2, 0.05, 0.5, 0.05};
        EXPECT_TRUE(level >= least[option] && level <= most[option]) << option << ": " << level;
        ++marks;
    }
    EXPECT_EQ(marks, 4);
    int items = 0;
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, cJSON_GetObjectItem(root.get(), "item_Boxes")) {
        const int item = cJSON_GetArrayItem(entry, 0)->valueint - 1;
        const cv::Rect box(
            cJSON_GetArrayItem(entry, 2)->valueint, cJSON_GetArrayItem(entry, 3)->valueint,
            cJSON_GetArrayItem(entry, 4)->valueint, cJSON_GetArrayItem(entry, 5)->valueint);
        for (int option = 0; option < 4; ++option) {
            EXPECT_TRUE(box.contains(cv::Point(expected(item, option)))) << item << "/" << option;
        }
        ++items;
    }
    EXPECT_EQ(items, 4);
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
