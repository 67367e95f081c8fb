/*
 * Tests the grid and anchor detection behind the exports from the bottom up. Synthetic projection
 * profiles feed findRules and bandsOf. Drawn images of framed bubbles feed detectBands. Crops of
 * the rendered sample sheets feed detectAdmissionGrid and findAnchor, each checked against the
 * layout the sheet was generated from. Detection works on crops and reports boxes relative to
 * them, so the tests add the region's top-left or pass it as an offset to compare in page
 * coordinates.
 */
#include "grid_detection.h"

#include "sample_sheets.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace {

using lattor::Band;

// ---- Rule search -----------------------------------------------------------

struct RuleCase {
    std::string name;
    // counts gives one entry per line; its own baseline value of 3 is set by profileWith.
    std::vector<int> counts;  // per line
    int span;                 // length of the other profile, content across all of it
    lattor::RuleLimits limits;
    std::vector<int> expected;
    friend void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }
};

// Every entry is 3 except the listed lines. For example, profileWith(5, {{1, 9}}) is {3, 9, 3, 3,
// 3}.
std::vector<int> profileWith(int length, std::vector<std::pair<int, int>> lines) {
    std::vector<int> profile(static_cast<std::size_t>(length), 3);
    for (const auto& [at, count] : lines) {
        profile[static_cast<std::size_t>(at)] = count;
    }
    return profile;
}

class RuleSearch : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleSearch, FindsTheRulesOfAProfile) {
    const RuleCase& c = GetParam();
    // The across profile is 100 at every position, so the content spans all of span. With span
    // 200, a rule needs at least 0.85 × 200 = 170.
    const std::vector<int> across(static_cast<std::size_t>(c.span), 100);
    EXPECT_EQ(lattor::findRules(c.counts, across, c.limits), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, RuleSearch,
    ::testing::Values(
        // A two-line rule lies at the integer mean of its lines.
        RuleCase{"TwoLineRuleAtItsMean",
                 profileWith(60, {{10, 200}, {11, 200}, {40, 198}}),
                 200,
                 lattor::kHorizontalRuleLimits,
                 {10, 40}},
        // A band of rule-long lines as thick as a filled block is no rule.
        RuleCase{
            "ThickRunIsNoRule",
            profileWith(
                60, {{20, 200}, {21, 200}, {22, 200}, {23, 200}, {24, 200}, {25, 200}, {50, 200}}),
            200,
            lattor::kHorizontalRuleLimits,
            {50}},
        // Lines shorter than 0.85 of the span are text, not rules.
        RuleCase{"ShortLineIsText",
                 profileWith(60, {{10, 160}, {30, 200}}),
                 200,
                 lattor::kHorizontalRuleLimits,
                 {30}},
        // Rules that differ by more than 15 lose the ones below the weakest plus 10.
        RuleCase{"WeakRuleRemoved",
                 profileWith(60, {{10, 172}, {30, 200}, {50, 195}}),
                 200,
                 lattor::kHorizontalRuleLimits,
                 {30, 50}},
        RuleCase{"CloseRulesAllKept",
                 profileWith(60, {{10, 186}, {30, 200}, {50, 195}}),
                 200,
                 lattor::kHorizontalRuleLimits,
                 {10, 30, 50}},
        // Vertical rules: the spread ignores the first and the last rule.
        RuleCase{"VerticalSpreadWithoutEnds",
                 profileWith(80, {{5, 172}, {30, 200}, {50, 198}, {75, 172}}),
                 200,
                 lattor::kVerticalRuleLimits,
                 {5, 30, 50, 75}},
        RuleCase{"VerticalWeakInnerRuleRemoved",
                 profileWith(80, {{5, 200}, {30, 176}, {50, 199}, {75, 200}}),
                 200,
                 lattor::kVerticalRuleLimits,
                 {5, 50, 75}}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

// The content is 100 columns wide, so 90 reaches 0.85 × 100 = 85. Against the full 200 columns, 90
// is below 170 and gives no rule.
TEST(RuleSearch, SpanStartsWhereTheContentDoes) {
    // Content covers columns 50..149 of 200: a line of 90 counts is a rule there.
    std::vector<int> across(200, 0);
    for (int c = 50; c < 150; ++c) {
        across[static_cast<std::size_t>(c)] = 100;
    }
    EXPECT_EQ(lattor::findRules(profileWith(60, {{20, 90}}), across, lattor::kHorizontalRuleLimits),
              std::vector<int>{20});
    const std::vector<int> full(200, 100);
    EXPECT_TRUE(lattor::findRules(profileWith(60, {{20, 90}}), full, lattor::kHorizontalRuleLimits)
                    .empty());
}

// ---- Bands -----------------------------------------------------------------

struct BandCase {
    std::string name;
    std::vector<int> profile;
    std::vector<Band> expected;
    friend void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }
};

// A profile of 0 that is 50 over each band, both ends inclusive.
std::vector<int> stretches(int length, std::vector<Band> high) {
    std::vector<int> profile(static_cast<std::size_t>(length), 0);
    for (const Band& b : high) {
        for (int i = b.first; i <= b.last; ++i) {
            profile[static_cast<std::size_t>(i)] = 50;
        }
    }
    return profile;
}

class BandWalk : public ::testing::TestWithParam<BandCase> {};

// Each expected result holds only bands at least ten entries long that fall and rise within the
// profile.
TEST_P(BandWalk, FindsBandsOfTenOrMore) {
    EXPECT_EQ(lattor::bandsOf(GetParam().profile, 20), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, BandWalk,
    ::testing::Values(
        BandCase{"TwoBands", stretches(100, {{5, 20}, {40, 49}}), {{5, 20}, {40, 49}}},
        BandCase{"NineWideDropped", stretches(100, {{5, 13}, {40, 60}}), {{40, 60}}},
        BandCase{"OpenAtStartNotABand", stretches(100, {{0, 20}, {40, 60}}), {{40, 60}}},
        BandCase{"OpenAtEndNotABand", stretches(100, {{10, 30}, {80, 99}}), {{10, 30}}}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

// ---- Drawn grids ------------------------------------------------------------

// A white region with a grid of framed bubbles, optionally inside a frame.
cv::Mat drawnGrid(int columns, int rows, cv::Size bubble, cv::Size pitch, bool framed) {
    const int margin = 30;
    cv::Mat page(2 * margin + rows * pitch.height, 2 * margin + columns * pitch.width, CV_8UC1,
                 cv::Scalar(250));
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            const cv::Rect b(margin + c * pitch.width, margin + r * pitch.height, bubble.width,
                             bubble.height);
            cv::rectangle(page, b, cv::Scalar(40), 2);
        }
    }
    if (framed) {
        cv::rectangle(page, cv::Rect(8, 8, page.cols - 16, page.rows - 16), cv::Scalar(30), 2);
    }
    return page;
}

TEST(BandDetection, FramedGridGivesOneBandPerColumnAndRow) {
    const cv::Mat grid = drawnGrid(7, 10, cv::Size(30, 18), cv::Size(60, 34), true);
    const lattor::BandSet bands = lattor::detectBands(grid);
    EXPECT_EQ(bands.columns.size(), 7u);
    EXPECT_EQ(bands.rows.size(), 10u);
}

// The 28 drawn columns come back as 25, and droppedColumns counts the three cut.
TEST(BandDetection, MoreThanTwentyFiveColumnsAreCutToTwentyFive) {
    const cv::Mat grid = drawnGrid(28, 4, cv::Size(24, 18), cv::Size(40, 34), false);
    const lattor::BandSet bands = lattor::detectBands(grid);
    EXPECT_EQ(bands.columns.size(), 25u);
    EXPECT_EQ(bands.droppedColumns, 3);
    EXPECT_EQ(bands.rows.size(), 4u);
}

TEST(BandDetection, EmptyRegionHasNoGrid) {
    const cv::Mat white(200, 300, CV_8UC1, cv::Scalar(250));
    EXPECT_FALSE(lattor::detectAdmissionGrid(white, cv::Point(0, 0)).has_value());
}

// ---- Sample sheets ----------------------------------------------------------

class AdmissionBlock : public ::testing::TestWithParam<int> {};

// The template maker selects the bubble rows of the block: below the write-in
// row, down to the block's frame.
cv::Rect bubbleRowsOf(const sheetgen::AdmissionGeom& a) {
    // The separator rule above the bubbles lies at 8 px, the region starts below it.
    const int top = a.bubbles.front().front().y - 7;
    return cv::Rect(a.frame.x - 10, top, a.frame.width + 20, a.frame.br().y + 10 - top);
}

TEST_P(AdmissionBlock, BubbleRowsGiveEveryColumnAndBubble) {
    const auto& sheet = samples::sampleSheet(GetParam());
    const sheetgen::AdmissionGeom& a = *sheet.layout.front.admission;
    const cv::Rect region = bubbleRowsOf(a);
    // blankFront(region) is the crop, and region.tl() lets the grid report corners in page
    // coordinates.
    const auto grid = lattor::detectAdmissionGrid(sheet.layout.blankFront(region), region.tl());
    ASSERT_TRUE(grid.has_value());
    ASSERT_EQ(grid->corners.size(), static_cast<std::size_t>(a.columns));
    // The bands are measured on the dilated ink, so each bubble box written
    // encloses its printed bubble with a few pixels to spare.
    for (int c = 0; c < a.columns; ++c) {
        ASSERT_EQ(grid->corners[c].size(), 10u) << "column " << c;
        for (int d = 0; d < 10; ++d) {
            const cv::Rect printed = a.bubbles[c][d];
            const cv::Rect written(grid->corners[c][d], grid->bubble);
            // The intersection equals the printed box only if the written box contains it; it may
            // start at most 5 px before it and be at most 12 px larger.
            EXPECT_EQ(written & printed, printed) << "column " << c << " digit " << d;
            EXPECT_LE(printed.x - written.x, 5) << "column " << c << " digit " << d;
            EXPECT_LE(printed.y - written.y, 5) << "column " << c << " digit " << d;
        }
    }
    EXPECT_LE(grid->bubble.width - a.bubble.width, 12);
    EXPECT_LE(grid->bubble.height - a.bubble.height, 12);
}

TEST_P(AdmissionBlock, WholeBlockGivesItsFrameAndColumns) {
    const auto& sheet = samples::sampleSheet(GetParam());
    const sheetgen::AdmissionGeom& a = *sheet.layout.front.admission;
    // The whole block grown by 20 must give the frame within 2 px on every side.
    const cv::Rect region = samples::grown(a.frame, 20);
    const auto grid = lattor::detectAdmissionGrid(sheet.layout.blankFront(region), region.tl());
    ASSERT_TRUE(grid.has_value());
    EXPECT_EQ(grid->corners.size(), static_cast<std::size_t>(a.columns));
    EXPECT_NEAR(grid->frame.x, a.frame.x, 2);
    EXPECT_NEAR(grid->frame.y, a.frame.y, 2);
    EXPECT_NEAR(grid->frame.br().x, a.frame.br().x, 2);
    EXPECT_NEAR(grid->frame.br().y, a.frame.br().y, 2);
}

TEST_P(AdmissionBlock, BridgeKeepsNeighbouringColumnsApart) {
    // The columns of the generated grid are 12 px apart, 4 px after the 9 x 9
    // dilation: a bridge that long would merge them into one band.
    const auto& sheet = samples::sampleSheet(GetParam());
    const sheetgen::AdmissionGeom& a = *sheet.layout.front.admission;
    // Ink is any pixel darker than 200. The column profile counts dilated ink per column, and 8 is
    // subtracted from the gap because the 9 × 9 dilation grows each column by 4 px on each side.
    cv::Mat mask = sheet.layout.blankFront(bubbleRowsOf(a)) < 200;
    cv::dilate(mask, mask, cv::Mat::ones(9, 9, CV_8U));
    std::vector<int> profile(static_cast<std::size_t>(mask.cols), 0);
    for (int c = 0; c < mask.cols; ++c) {
        profile[static_cast<std::size_t>(c)] = cv::countNonZero(mask.col(c));
    }
    const int gap = a.bubbles[1][0].x - a.bubbles[0][0].br().x - 8;
    EXPECT_LE(lattor::bridgeLength(profile, mask.rows), gap);
}

// Sample sheets 1 to 3, named Layout1 to Layout3.
INSTANTIATE_TEST_SUITE_P(Layouts, AdmissionBlock, ::testing::Values(1, 2, 3),
                         [](const auto& paramInfo) {
                             return "Layout" + std::to_string(paramInfo.param);
                         });

TEST(Anchor, EachAnchorRegionGivesTheAnchorBox) {
    const auto& sheet = samples::sampleSheet(1);
    for (const auto* side : {&sheet.layout.front, &sheet.layout.back}) {
        const cv::Mat& page =
            side == &sheet.layout.front ? sheet.layout.blankFront : sheet.layout.blankBack;
        for (const cv::Rect& anchor : side->anchors) {
            const cv::Rect region = samples::grown(anchor, 30);
            // findAnchor works on the crop and returns a crop-relative box, so the region's
            // top-left is added back.
            const auto found = lattor::findAnchor(page(region));
            ASSERT_TRUE(found.has_value());
            const cv::Rect box = *found + region.tl();
            // The 5 x 5 dilation grows the mark by 2 px each way.
            EXPECT_EQ(box, samples::grown(anchor, 2));
        }
    }
}

TEST(Anchor, TwoMarksGiveTheOneTheContourSearchReturnsFirst) {
    // The contour search returns the lower mark first.
    cv::Mat page(200, 200, CV_8UC1, cv::Scalar(250));
    cv::rectangle(page, cv::Rect(20, 20, 30, 30), cv::Scalar(20), cv::FILLED);
    cv::rectangle(page, cv::Rect(120, 130, 30, 30), cv::Scalar(20), cv::FILLED);
    const auto found = lattor::findAnchor(page);
    ASSERT_TRUE(found.has_value());
    // The second square grown by 2 each way: 120 − 2 = 118, 130 − 2 = 128, 30 + 4 = 34.
    EXPECT_EQ(*found, cv::Rect(118, 128, 34, 34));
}

TEST(Anchor, WhiteRegionHasNone) {
    EXPECT_FALSE(lattor::findAnchor(cv::Mat(100, 100, CV_8UC1, cv::Scalar(250))).has_value());
}

}  // namespace
