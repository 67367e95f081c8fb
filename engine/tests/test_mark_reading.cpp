// The fill test, the brightness classes and the decision rules of items,
// grid columns and absent marks, on drawn bubbles of known darkness.
#include "absent_mark.h"
#include "mark_reading.h"

#include <imaging/code_decoder.h>
#include <imaging/image_io.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawn_pages.h"

namespace {

using corvex::BrightnessClass;

TEST(BrightnessClass, ThreeClassesOfPage) {
    struct Row {
        double f;
        int t1, t2;
        double ratio, itemDark, gridDark, gridGap;
    };
    const Row rows[] = {
        {180.7, 160, 140, 0.65, 140, 100, 20}, {199.9, 179, 159, 0.65, 140, 100, 20},
        {200.0, 190, 170, 0.7, 205, 205, 30},  {219.5, 209, 189, 0.7, 205, 205, 30},
        {220.0, 170, 140, 0.7, 205, 205, 30},  {230.4, 180, 150, 0.7, 205, 205, 30},
    };
    for (const Row& row : rows) {
        const BrightnessClass b = corvex::brightnessClassOf(row.f);
        EXPECT_EQ(b.firstThreshold, row.t1) << row.f;
        EXPECT_EQ(b.secondThreshold, row.t2) << row.f;
        EXPECT_DOUBLE_EQ(b.ratio, row.ratio) << row.f;
        EXPECT_DOUBLE_EQ(b.itemDarkLimit, row.itemDark) << row.f;
        EXPECT_DOUBLE_EQ(b.gridDarkLimit, row.gridDark) << row.f;
        EXPECT_DOUBLE_EQ(b.gridGap, row.gridGap) << row.f;
    }
}

TEST(FillTest, CountsDarkPixelsAndClipsToThePage) {
    cv::Mat page = drawn::blankPage(250, 200, 100);
    drawn::fillBubble(page, {10, 10, 20, 10}, 100, 0.7);  // 70 % at 100
    drawn::fillBubble(page, {190, 90, 10, 10}, 50);       // in the corner
    struct Row {
        const char* name;
        cv::Rect bubble;
        double ratio;
        bool filled;
        double mean;
    };
    const Row rows[] = {
        {"70 percent above 0.65", {10, 10, 20, 10}, 0.65, true, 145.0},
        {"70 percent not above 0.7", {10, 10, 20, 10}, 0.7, false, 145.0},
        // Half of the rectangle lies off the page: only the on-page half counts.
        {"clipped", {190, 90, 20, 20}, 0.9, true, 50.0},
        {"wholly outside", {300, 300, 20, 20}, 0.0, false, 255.0},
        {"negative corner", {-40, -40, 20, 20}, 0.0, false, 255.0},
    };
    for (const Row& row : rows) {
        const corvex::FillResult r = corvex::fillTest(page, row.bubble, 120, row.ratio);
        EXPECT_EQ(r.filled, row.filled) << row.name;
        EXPECT_NEAR(r.mean, row.mean, 0.01) << row.name;
    }
}

// A bubble drawn on the page: grey `level` over `fraction` of its rows.
struct Fill {
    int level;
    double fraction = 1.0;
};

const cv::Size kBubble(30, 20);

// An item of four options in a row at y = 100, with the given fills (level 0
// means untouched paper) drawn on paper of grey `paper`.
struct ItemCase {
    const char* name;
    int type;
    double pageMean;  // F, given directly
    int paper;
    std::vector<Fill> fills;
    const char* expected;
};

std::string readDrawnItem(const ItemCase& c) {
    cv::Mat page = drawn::blankPage(c.paper, 400, 200);
    std::vector<cv::Point> options;
    for (std::size_t i = 0; i < c.fills.size(); ++i) {
        const cv::Point corner(20 + 50 * static_cast<int>(i), 100);
        options.push_back(corner);
        if (c.fills[i].level > 0) {
            drawn::fillBubble(page, cv::Rect(corner, kBubble), c.fills[i].level,
                              c.fills[i].fraction);
        }
    }
    corvex::ItemRecord item = drawn::makeItem(1, {0, 100, 15, 20}, options, kBubble, c.type);
    item.state = 1;
    corvex::readItem(page, item, corvex::brightnessClassOf(c.pageMean));
    EXPECT_EQ(item.state, 2) << c.name;
    return item.text;
}

TEST(ReadItem, DecisionRulesByType) {
    // Light page F = 230: T1 180, T2 150, R 0.7, dark limit 205.
    // Dark page F = 180: T1 160, T2 140, R 0.65, dark limit 140.
    const ItemCase cases[] = {
        {"type 1 single dark mark", 1, 230, 240, {{0}, {60}, {0}, {0}}, "0100"},
        {"type 1 two marks within 30", 1, 230, 240, {{60}, {70}, {0}, {0}}, "1100"},
        {"type 1 two marks 50 apart", 1, 230, 240, {{60}, {110}, {0}, {0}}, "1000"},
        // Both pass the first threshold, neither the second: only the darkest.
        {"type 1 two light marks", 1, 230, 240, {{160}, {170}, {0}, {0}}, "1000"},
        // 60 % of the bubble dark fails ratio 0.7 but passes the weak 0.55.
        {"type 1 faint mark", 1, 230, 240, {{0}, {0}, {100, 0.6}, {0}}, "0010"},
        // The weak pass finds a 60 % fill at 180 on white paper, but its mean
        // of 210 is above the limit.
        {"type 1 faint mark too light", 1, 230, 255, {{0}, {0}, {180, 0.6}, {0}}, "0000"},
        {"type 1 blank", 1, 230, 240, {{0}, {0}, {0}, {0}}, "0000"},
        {"type 2 three marks", 2, 230, 240, {{60}, {0}, {80}, {110}}, "1011"},
        // On a very light page (T1 200) a bubble 75 % at 200 passes the first
        // pass with a mean of 214: brighter than 205, so it is cleared.
        {"type 2 one mark too light", 2, 250, 255, {{60}, {200, 0.75}, {60}, {0}}, "1010"},
        {"type 2 single mark", 2, 230, 240, {{0}, {0}, {0}, {70}}, "0001"},
        {"type 2 two faint marks", 2, 230, 240, {{100, 0.6}, {0}, {100, 0.6}, {0}}, "1010"},
        {"type 3 two marks far apart", 3, 230, 240, {{60}, {150}, {0}, {0}}, "1100"},
        // Weak pass: means 156 and 192, more than 30 apart.
        {"type 3 faint marks", 3, 230, 240, {{100, 0.6}, {0}, {0}, {160, 0.6}}, "1000"},
        // Dark page: a mark of mean 120 is dark enough for items (limit 140).
        {"dark page item", 1, 180, 190, {{0}, {120}, {0}, {0}}, "0100"},
        {"dark page item too light", 1, 180, 190, {{0}, {150}, {0}, {0}}, "0000"},
    };
    for (const ItemCase& c : cases) {
        EXPECT_EQ(readDrawnItem(c), c.expected) << c.name;
    }
}

TEST(ReadItem, OnlyPlacedItemsAreRead) {
    cv::Mat page = drawn::blankPage(240, 200, 100);
    corvex::ItemRecord item = drawn::makeItem(1, {}, {{10, 10}, {50, 10}}, kBubble);
    item.state = 0;
    corvex::readItem(page, item, corvex::brightnessClassOf(230));
    EXPECT_EQ(item.state, 0);
    EXPECT_TRUE(item.text.empty());
}

// A grid of `digits.size()` columns; in each column the listed digits are
// filled at the given level.
struct GridCase {
    const char* name;
    double pageMean;
    int paper;
    std::vector<std::vector<std::pair<int, Fill>>> columns;
    const char* expected;
};

corvex::AdmissionGrid drawGrid(cv::Mat& page, const GridCase& c) {
    corvex::AdmissionGrid grid;
    grid.present = true;
    grid.type = 1;
    grid.columns = static_cast<int>(c.columns.size());
    grid.bubbleTotal = 10 * grid.columns;
    grid.marks.width = kBubble.width;
    grid.marks.height = kBubble.height;
    grid.box = grid.templateBox = cv::Rect(10, 10, 50 * grid.columns + 20, 280);
    for (int col = 0; col < grid.columns; ++col) {
        for (int d = 0; d < 10; ++d) {
            grid.marks.corners.emplace_back(20 + 50 * col, 20 + 25 * d);
        }
        for (const auto& [digit, fill] : c.columns[static_cast<std::size_t>(col)]) {
            const cv::Point corner = grid.marks.corners[static_cast<std::size_t>(col * 10 + digit)];
            drawn::fillBubble(page, cv::Rect(corner, kBubble), fill.level, fill.fraction);
        }
    }
    return grid;
}

TEST(ReadAdmissionNumber, ColumnRules) {
    const GridCase cases[] = {
        {"one per column, two and none give *",
         230,
         240,
         {{{1, {60}}}, {{2, {60}}}, {{3, {60}}, {7, {60}}}, {{4, {60}}}, {}, {{6, {60}}}},
         "12*4*6"},
        {"two marks 50 apart keep the darker", 230, 240, {{{2, {60}}, {8, {110}}}}, "2"},
        {"two equal marks", 230, 240, {{{2, {60}}, {8, {60}}}}, "*"},
        // Both pass T1 180 but not T2 150: the darkest alone is the digit.
        {"two light marks", 230, 240, {{{5, {170}}, {9, {160}}}}, "9"},
        {"faint single mark", 230, 240, {{{3, {100, 0.6}}}}, "3"},
        // Dark page: the grid's limit is 100, so a mark of mean 120 is not
        // enough, where an item would read it.
        {"dark page mark too light", 180, 190, {{{4, {120}}}}, "*"},
        {"dark page dark mark", 180, 190, {{{4, {60}}}}, "4"},
    };
    for (const GridCase& c : cases) {
        cv::Mat page = drawn::blankPage(c.paper, 400, 320);
        corvex::AdmissionGrid grid = drawGrid(page, c);
        EXPECT_EQ(corvex::readAdmissionNumber(page, grid, c.pageMean), c.expected) << c.name;
        EXPECT_EQ(grid.text, c.expected) << c.name;
        EXPECT_EQ(grid.state, 2) << c.name;
    }
}

TEST(ReadAdmissionNumber, PrintedCodeWinsOverBubbles) {
    const GridCase c{"code", 230, 245, {{{1, {60}}}, {{2, {60}}}, {}}, ""};
    cv::Mat page = drawn::blankPage(c.paper, 700, 420);
    corvex::AdmissionGrid grid = drawGrid(page, c);
    grid.box = cv::Rect(5, 5, 680, 400);
    const cv::Mat label = sheetgen::drawCode128("20261234567", 60, 2, 10);
    label.copyTo(page(cv::Rect(cv::Point(180, 300), label.size())));
    EXPECT_EQ(corvex::readAdmissionNumber(page, grid, 230), "20261234567");
}

// A grey label blurred by the scan: at the designed threshold its narrow
// spaces fill in and nothing decodes; 50 below the block's mean they open
// again, and the label's number wins over the bubbles as before.
TEST(ReadAdmissionNumber, BlurredCodeAtTheDarkerThreshold) {
    const GridCase c{"code", 230, 245, {{{1, {60}}}, {{2, {60}}}, {}}, ""};
    cv::Mat page = drawn::blankPage(c.paper, 700, 420);
    corvex::AdmissionGrid grid = drawGrid(page, c);
    grid.box = cv::Rect(5, 5, 680, 400);
    const cv::Mat label = sheetgen::drawCode128("20261234567", 60, 2, 10);
    cv::Mat grey;
    label.convertTo(grey, CV_8U, (245.0 - 100.0) / 255.0, 100.0);
    grey.copyTo(page(cv::Rect(cv::Point(180, 300), label.size())));
    cv::GaussianBlur(page, page, cv::Size(0, 0), 1.1);

    const cv::Mat block = page(grid.box);
    const double mean = cv::mean(block)[0];
    ASSERT_TRUE(imaging::decodeSymbols(imaging::binaryThreshold(block, static_cast<int>(mean - 30)))
                    .empty())
        << "the designed threshold alone reads the label";
    EXPECT_EQ(corvex::readAdmissionNumber(page, grid, 230), "20261234567");
    EXPECT_TRUE(grid.fromCode);
}

TEST(ReadAdmissionNumber, NoColumnsGiveAnEmptyNumber) {
    cv::Mat page = drawn::blankPage(240, 200, 200);
    corvex::AdmissionGrid grid;
    grid.present = true;
    grid.type = 1;
    grid.box = cv::Rect(10, 10, 100, 100);
    EXPECT_EQ(corvex::readAdmissionNumber(page, grid, 230), "");
    EXPECT_EQ(grid.state, 2);
}

TEST(AbsentMark, ThresholdAndDarkLimitFollowThePage) {
    struct Row {
        const char* name;
        double pageMean;
        int boxLevel;
        double fraction;
        const char* expected;
    };
    // Paper 255 around the box. Light page: threshold 240, limit 160.
    const Row rows[] = {
        {"light page, box of mean 150", 230, 150, 1.0, "1"},
        {"light page, box of mean 170", 230, 170, 1.0, "0"},
        // 85 % at 120 and the rest white: mean 140, more than 80 % dark.
        {"light page, mostly filled", 230, 120, 0.85, "1"},
        // 75 % at 100: mean 139, but not more than 80 % dark.
        {"light page, three quarters", 230, 100, 0.75, "0"},
        // Between 200 and 220 the threshold is e + 30.
        {"middle page, box of mean 150", 210, 150, 1.0, "1"},
        // Dark page: threshold 180, limit 80.
        {"dark page, box of mean 70", 180, 70, 1.0, "1"},
        {"dark page, box of mean 90", 180, 90, 1.0, "0"},
    };
    for (const Row& row : rows) {
        cv::Mat page = drawn::blankPage(255, 300, 200);
        drawn::fillBubble(page, {100, 50, 60, 40}, row.boxLevel, row.fraction);
        corvex::SideRecord side;
        corvex::MarkBlock mark;
        mark.count = 1;
        mark.width = 60;
        mark.height = 40;
        mark.corners = {{90, 45}};
        side.absentMarks.push_back(mark);
        corvex::positionAbsentMarks(side, {10, 5});
        EXPECT_EQ(side.absentMarks[0].corners[0], cv::Point(100, 50));
        EXPECT_EQ(side.absentMarks[0].state, 1);
        corvex::readAbsentMarks(side, page, row.pageMean);
        EXPECT_EQ(side.absentMarks[0].text, row.expected) << row.name;
        EXPECT_EQ(corvex::absentFlag(side), row.expected[0] - '0') << row.name;
    }
}

TEST(AbsentMark, UnpositionedOrTooManyAreNotRead) {
    cv::Mat page = drawn::blankPage(255, 300, 200);
    drawn::fillBubble(page, {100, 50, 60, 40}, 30);
    corvex::MarkBlock mark;
    mark.count = 1;
    mark.width = 60;
    mark.height = 40;
    mark.corners = {{100, 50}};

    corvex::SideRecord notPositioned;
    notPositioned.absentMarks.push_back(mark);
    corvex::readAbsentMarks(notPositioned, page, 230);
    EXPECT_EQ(corvex::absentFlag(notPositioned), 0);

    corvex::SideRecord fifty;
    fifty.absentMarks.assign(50, mark);
    corvex::positionAbsentMarks(fifty, {0, 0});
    corvex::readAbsentMarks(fifty, page, 230);
    EXPECT_EQ(fifty.absentMarks[0].state, 0);
    EXPECT_EQ(corvex::absentFlag(fifty), 0);

    corvex::SideRecord none;
    EXPECT_EQ(corvex::absentFlag(none), 0);
}

}  // namespace
