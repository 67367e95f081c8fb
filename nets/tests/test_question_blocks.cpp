/*
 * Tests the question-block stage from the text of a number to whole blocks. The cases cover
 * reading a number from OCR text, putting boxes in order, joining boxes into runs, and grouping
 * runs into items of a number and its options. They also run detection on drawn pages and on the
 * blank sample sheets. Most tests pass in a NumberReader that looks numbers up in a table or works
 * them out from position, so grouping is checked without OCR. The sample-sheet suite passes no
 * reader, so there the stage reads the numbers itself.
 */
#include "question_blocks.h"

#include "sample_sheets.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using lattor::BlockKind;
using lattor::BlockLayout;
using lattor::Item;

// ---- OCR text to question number ------------------------------------------

TEST(QuestionNumberText, LeadingDigitsOnly) {
    // The number comes from the digits at the start of the text after leading spaces: " 3" gives
    // 3, while "a7", "B" and "" give 0 because no digit comes first.
    const std::pair<const char*, int> cases[] = {
        {"7a", 7}, {"a7", 0}, {"12\n", 12}, {" 3", 3}, {"", 0}, {"B", 0}, {"250", 250},
    };
    for (const auto& [text, expected] : cases) {
        // Streaming the text in quotes makes a failure name the case, including the empty one.
        EXPECT_EQ(lattor::leadingQuestionNumber(text), expected) << '"' << text << '"';
    }
}

// ---- Ordering and runs ------------------------------------------------------

TEST(BoxOrder, RowsFirstAndColumnsFirst) {
    // Two rows of two boxes, the second row's tops a little uneven.
    const std::vector<cv::Rect> boxes = {
        {100, 52, 20, 20}, {10, 10, 20, 20}, {10, 50, 20, 20}, {100, 12, 20, 20}};
    // With 1 the tops 10 and 12 count as one row despite the 2 px difference, so that row is
    // ordered left to right before the row at 50 and 52.
    std::vector<cv::Rect> rows = boxes;
    lattor::orderBoxes(rows, 1);
    EXPECT_EQ(rows, (std::vector<cv::Rect>{
                        {10, 10, 20, 20}, {100, 12, 20, 20}, {10, 50, 20, 20}, {100, 52, 20, 20}}));
    std::vector<cv::Rect> columns = boxes;
    // With 2 the boxes at x 10 come first, top to bottom, then those at x 100.
    lattor::orderBoxes(columns, 2);
    EXPECT_EQ(columns,
              (std::vector<cv::Rect>{
                  {10, 10, 20, 20}, {10, 50, 20, 20}, {100, 12, 20, 20}, {100, 52, 20, 20}}));
}

// One joinRuns case: the style to pass, boxes already in order, and the runs expected back;
// PrintTo makes gtest show the name instead of raw bytes.
struct RunCase {
    std::string name;
    int style;
    std::vector<cv::Rect> ordered;
    std::vector<cv::Rect> expected;
    friend void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }
};

// The fixture exists only to carry a RunCase to each instantiated test.
class RunJoining : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunJoining, JoinsNeighbouringBoxes) {
    // joinRuns is handed the boxes as given, so each case lists them already ordered.
    EXPECT_EQ(lattor::joinRuns(GetParam().ordered, GetParam().style), GetParam().expected);
}

// Worked example: in StyleOneDigitsJoin the boxes spanning x 10..20 and 22..32, y 10..30 and
// 12..32 become {10, 10, 22, 22}. OtherStyleChain joins gaps of 8 px into {10, 10, 52, 21}, and
// OtherStyleGapTooWide keeps a 10 px gap apart. In the height filters, heights 8, 15, 35 and 50
// drop out and 20 stays.
INSTANTIATE_TEST_SUITE_P(
    Boxes, RunJoining,
    ::testing::Values(
        // Two digits whose corners lie close together make one run.
        RunCase{"StyleOneDigitsJoin",
                1,
                {{10, 10, 10, 20}, {22, 12, 10, 20}, {60, 10, 36, 20}},
                {{10, 10, 22, 22}, {60, 10, 36, 20}}},
        RunCase{"StyleOneHeightFilter",
                1,
                {{10, 10, 10, 8}, {60, 10, 36, 35}, {120, 10, 36, 20}},
                {{120, 10, 36, 20}}},
        // Other styles chain pieces that continue a run to the right.
        RunCase{"OtherStyleChain",
                2,
                {{10, 10, 12, 20}, {30, 10, 12, 20}, {50, 11, 12, 20}},
                {{10, 10, 52, 21}}},
        RunCase{"OtherStyleGapTooWide",
                2,
                {{10, 10, 12, 20}, {32, 10, 12, 20}},
                {{10, 10, 12, 20}, {32, 10, 12, 20}}},
        RunCase{"OtherStyleHeightFilter", 2, {{10, 10, 12, 15}, {60, 10, 12, 50}}, {}},
        // The last two boxes joined still close into a run of their own.
        RunCase{"LastTwoJoinedAreKept",
                1,
                {{10, 10, 36, 20}, {100, 10, 10, 20}, {105, 11, 10, 20}},
                {{10, 10, 36, 20}, {100, 10, 15, 21}}}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

// ---- Grouping ---------------------------------------------------------------

// Reads the numbers from a table keyed by the run's corner, as OCR would.
lattor::NumberReader numbersAt(std::map<std::pair<int, int>, int> numbers) {
    // The image and the last argument are ignored, and a run missing from the table reads as 0,
    // which the grouping cases treat as an option run rather than a number.
    return [numbers](const cv::Mat&, const cv::Rect& run, int) {
        const auto it = numbers.find({run.x, run.y});
        return it == numbers.end() ? 0 : it->second;
    };
}

// One groupWithNumbers case: the block kind and layout, the runs in order, and the numbers the
// reader gives at given run corners.
struct GroupCase {
    std::string name;
    BlockKind kind;
    BlockLayout block;
    std::vector<cv::Rect> runs;
    std::map<std::pair<int, int>, int> numbers;
    std::vector<std::pair<int, std::size_t>> expected;  // number, option count
    friend void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }
};

class Grouping : public ::testing::TestWithParam<GroupCase> {};

TEST_P(Grouping, ClosesItemsByTheRulesOfItsStyle) {
    const GroupCase& c = GetParam();
    // The injected reader never looks at pixels, so a small blank image only fills the parameter.
    const cv::Mat grey(10, 10, CV_8UC1, cv::Scalar(255));
    const std::vector<Item> items =
        lattor::groupWithNumbers(c.runs, grey, c.kind, c.block, numbersAt(c.numbers));
    // Each item shrinks to its number and option count so that a mismatch prints briefly.
    std::vector<std::pair<int, std::size_t>> got;
    for (const Item& item : items) {
        got.emplace_back(item.number, item.options.size());
    }
    EXPECT_EQ(got, c.expected);
}

// A 40×24 box, the option size used by most cases; number runs are made narrower by passing a
// smaller width.
cv::Rect at(int x, int y, int w = 40, int h = 24) {
    return cv::Rect(x, y, w, h);
}

// Worked example: in RowsCloseOnWideStep number 4 takes the runs at 30, 80 and 130, each 50 apart.
// The run at 200 is 70 on and closes the item; it and 250 follow no new number, so the result is
// {4, 3}. In ColumnsCloseOnDrop item 1 takes (0, 32) and (0, 66), (0, 138) closes it, and (80, 66)
// closes item 2 after one option. Items with no options, such as 199 in StyleOneTakesAnyNumber,
// are still returned here.
INSTANTIATE_TEST_SUITE_P(
    Runs, Grouping,
    ::testing::Values(
        // Rows: options 50 apart join; a run 70 further right ends the item.
        GroupCase{"RowsCloseOnWideStep",
                  BlockKind::Questions,
                  {1, 1, 0},
                  {at(0, 0, 16), at(30, 0), at(80, 0), at(130, 0), at(200, 0), at(250, 0)},
                  {{{0, 0}, 4}},
                  {{4, 3}}},
        // Columns: a run 72 lower, or 30 to the side, ends the item.
        GroupCase{
            "ColumnsCloseOnDrop",
            BlockKind::Questions,
            {2, 1, 0},
            {at(0, 0, 16), at(0, 32), at(0, 66), at(0, 138), at(50, 0, 16), at(50, 32), at(80, 66)},
            {{{0, 0}, 1}, {{50, 0}, 2}},
            {{1, 2}, {2, 1}}},
        // A new number always closes the open item.
        GroupCase{"NumberClosesItem",
                  BlockKind::Questions,
                  {1, 1, 0},
                  {at(0, 0, 16), at(30, 0), at(0, 36, 16), at(30, 36), at(80, 36)},
                  {{{0, 0}, 3}, {{0, 36}, 9}},
                  {{3, 1}, {9, 2}}},
        // Other styles: 199 is the last number; 250 is an option run.
        GroupCase{"OtherStyleNumberRange",
                  BlockKind::Questions,
                  {1, 2, 0},
                  {at(0, 0, 30), at(40, 0), at(90, 0)},
                  {{{0, 0}, 199}, {{40, 0}, 250}},
                  {{199, 2}}},
        GroupCase{"StyleOneTakesAnyNumber",
                  BlockKind::Questions,
                  {1, 1, 0},
                  {at(0, 0, 30), at(40, 0), at(90, 0)},
                  {{{0, 0}, 199}, {{40, 0}, 250}},
                  {{199, 0}, {250, 1}}},
        // Other styles: a narrow run ends an objective item, not an optional one.
        GroupCase{"NarrowRunClosesObjective",
                  BlockKind::Questions,
                  {1, 2, 0},
                  {at(0, 0, 30), at(40, 0), at(90, 0, 20), at(120, 0)},
                  {{{0, 0}, 5}},
                  {{5, 1}}},
        GroupCase{"NarrowRunJoinsOptional",
                  BlockKind::Optionals,
                  {1, 2, 0},
                  {at(0, 0, 30), at(40, 0), at(90, 0, 20), at(120, 0)},
                  {{{0, 0}, 5}},
                  {{5, 3}}},
        // Other styles: a step of 90 ends an objective item but not an optional one.
        GroupCase{"WideStepObjective",
                  BlockKind::Questions,
                  {1, 2, 0},
                  {at(0, 0, 30), at(40, 0), at(130, 0)},
                  {{{0, 0}, 5}},
                  {{5, 1}}},
        GroupCase{"WideStepOptional",
                  BlockKind::Optionals,
                  {1, 2, 0},
                  {at(0, 0, 30), at(40, 0), at(130, 0)},
                  {{{0, 0}, 5}},
                  {{5, 2}}},
        // Runs before the first number belong to no item.
        GroupCase{"RunsBeforeFirstNumberIgnored",
                  BlockKind::Questions,
                  {1, 1, 0},
                  {at(0, 0), at(50, 0), at(100, 0, 16), at(130, 0)},
                  {{{100, 0}, 8}},
                  {{8, 1}}}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

// An option is the run's corner moved by 3 in each direction, so (30, 5) gives (33, 8) and (80, 6)
// gives (83, 9). The size is the run's less 4 each way, so the last run, 44×27, gives 40×23.
TEST(Grouping, OptionCornerAndSizeComeFromTheRun) {
    const cv::Mat grey(10, 10, CV_8UC1, cv::Scalar(255));
    const std::vector<Item> items =
        lattor::groupWithNumbers({at(0, 0, 16), at(30, 5, 42, 26), at(80, 6, 44, 27)}, grey,
                                 BlockKind::Questions, {1, 1, 0}, numbersAt({{{0, 0}, 1}}));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].numberBox, at(0, 0, 16));
    EXPECT_EQ(items[0].options, (std::vector<cv::Point>{{33, 8}, {83, 9}}));
    // The last option added sets the size.
    EXPECT_EQ(items[0].optionSize, cv::Size(40, 23));
}

TEST(Grouping, WithoutNumbers) {
    const std::vector<cv::Rect> runs = {at(0, 0, 16), at(30, 0), at(80, 0)};
    // For RegetQuestions the first run becomes the number box with number 0, and the other runs
    // give options at their corner plus 3.
    const auto reget = lattor::groupWithoutNumbers(runs, BlockKind::RegetQuestions);
    ASSERT_EQ(reget.size(), 1u);
    EXPECT_EQ(reget[0].number, 0);
    EXPECT_EQ(reget[0].numberBox, runs[0]);
    EXPECT_EQ(reget[0].options, (std::vector<cv::Point>{{33, 3}, {83, 3}}));

    // For Optionals every run, the first as well, counts as an option.
    const auto inside = lattor::groupWithoutNumbers(runs, BlockKind::Optionals);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].options.size(), 3u);
    // No runs give no items rather than an empty item.
    EXPECT_TRUE(lattor::groupWithoutNumbers({}, BlockKind::RegetQuestions).empty());
}

// ---- A drawn block through the whole stage ---------------------------------

// Rows of a solid "number" mark followed by framed bubbles, 36 px apart.
cv::Mat drawnRows(const std::vector<int>& optionsPerRow) {
    // The page is light grey and 36 px taller per row. Each row has a solid 12×20 mark at x 20 and
    // 36×20 frames two pixels thick every 50 px from x 60. Eleven options end at x 596, inside the
    // 700 px width.
    cv::Mat page(40 + 36 * static_cast<int>(optionsPerRow.size()), 700, CV_8UC1, cv::Scalar(250));
    for (std::size_t r = 0; r < optionsPerRow.size(); ++r) {
        const int y = 20 + 36 * static_cast<int>(r);
        cv::rectangle(page, cv::Rect(20, y, 12, 20), cv::Scalar(30), cv::FILLED);
        for (int o = 0; o < optionsPerRow[r]; ++o) {
            cv::rectangle(page, cv::Rect(60 + 50 * o, y, 36, 20), cv::Scalar(50), 2);
        }
    }
    return page;
}

// The number of a drawn row from its top, row k numbered by `numbers[k]`.
lattor::NumberReader rowNumbers(std::vector<int> numbers) {
    // Runs wider than 20 are options and read 0. For the rest, the row is (y − 10) / 36: a mark
    // drawn at 20 + 36·r gives (10 + 36·r) / 36 = r, with 10 px of slack if the detected top is
    // slightly off. Rows past the table read 0.
    return [numbers](const cv::Mat&, const cv::Rect& run, int) {
        if (run.width > 20) {
            return 0;
        }
        const std::size_t row = static_cast<std::size_t>((run.y - 10) / 36);
        return row < numbers.size() ? numbers[row] : 0;
    };
}

// Reduces found items to (number, option count) pairs in their returned order.
std::vector<std::pair<int, std::size_t>> summary(const lattor::BlockItems& found) {
    std::vector<std::pair<int, std::size_t>> got;
    for (const Item& item : found.items) {
        got.emplace_back(item.number, item.options.size());
    }
    return got;
}

TEST(BlockItems, SortedByNumberWithShortItemsDroppedPerKind) {
    // Rows drawn top to bottom are numbered 9, 5, 3, so the expected order 3, 5, 9 shows that
    // detection sorts by number and not by position.
    const cv::Mat page = drawnRows({4, 1, 4});
    const auto reader = rowNumbers({9, 5, 3});
    const auto questions = lattor::detectBlockItems(page, BlockKind::Questions, {1, 1, 0}, reader);
    // As a question, row 5 with a single option is dropped.
    EXPECT_EQ(summary(questions), (std::vector<std::pair<int, std::size_t>>{{3, 4}, {9, 4}}));
    // An optional question needs one option only.
    const auto optionals = lattor::detectBlockItems(page, BlockKind::Optionals, {1, 1, 0}, reader);
    EXPECT_EQ(summary(optionals),
              (std::vector<std::pair<int, std::size_t>>{{3, 4}, {5, 1}, {9, 4}}));
}

TEST(BlockItems, MoreThanTenOptionsAreLeftOut) {
    // The first row has 11 options and the second 10, so only the first goes over the limit.
    const cv::Mat page = drawnRows({11, 10});
    const auto found =
        lattor::detectBlockItems(page, BlockKind::Questions, {1, 1, 0}, rowNumbers({1, 2}));
    EXPECT_EQ(summary(found), (std::vector<std::pair<int, std::size_t>>{{2, 10}}));
    // The left-out row is counted rather than silently lost.
    EXPECT_EQ(found.tooManyOptions, 1);
}

// ---- Sample sheets, numbers read by OCR ------------------------------------

class QuestionGroups : public ::testing::TestWithParam<int> {};

// Checks each group of both sides of every sample layout against the geometry the sheet was
// generated from.
TEST_P(QuestionGroups, EveryGroupGivesItsNumbersAndOptions) {
    const auto& sheet = samples::sampleSheet(GetParam());
    for (int side = 0; side < 2; ++side) {
        const sheetgen::SideGeom& geom = side == 0 ? sheet.layout.front : sheet.layout.back;
        const cv::Mat& page = side == 0 ? sheet.layout.blankFront : sheet.layout.blankBack;
        for (const sheetgen::GroupGeom& group : geom.groups) {
            // Failures inside the loops then name the side and group they come from.
            SCOPED_TRACE("side " + std::to_string(side) + " group " + std::to_string(group.index));
            const cv::Rect region = samples::grown(group.bounds(), 15);
            // Detection runs on a crop of the blank page around the group, with the group's layout
            // code and the stage's own number reading.
            const auto found = lattor::detectBlockItems(page(region), BlockKind::Questions,
                                                        {group.layoutCode, 1, 0});
            // The counts must match before the items are indexed by position below.
            ASSERT_EQ(found.items.size(), group.items.size());
            for (std::size_t i = 0; i < group.items.size(); ++i) {
                const sheetgen::ItemGeom& expected = group.items[i];
                const Item& item = found.items[i];
                EXPECT_EQ(item.number, expected.number);
                // Found positions are relative to the crop, so the crop's corner is added back
                // before comparing within 2 px.
                const cv::Rect numberBox = item.numberBox + region.tl();
                EXPECT_NEAR(numberBox.x, expected.numberBox.x, 2) << "question " << item.number;
                EXPECT_NEAR(numberBox.y, expected.numberBox.y, 2) << "question " << item.number;
                ASSERT_EQ(item.options.size(), expected.options.size());
                for (std::size_t o = 0; o < item.options.size(); ++o) {
                    const cv::Point corner = item.options[o] + region.tl();
                    EXPECT_NEAR(corner.x, expected.options[o].x, 2) << "question " << item.number;
                    EXPECT_NEAR(corner.y, expected.options[o].y, 2) << "question " << item.number;
                }
                // Every option's size must agree with the group's bubble within 2 px.
                EXPECT_NEAR(item.optionSize.width, group.bubble.width, 2);
                EXPECT_NEAR(item.optionSize.height, group.bubble.height, 2);
            }
        }
    }
}

// Each of the three sample layouts runs as its own named test, Layout1 to Layout3.
INSTANTIATE_TEST_SUITE_P(Layouts, QuestionGroups, ::testing::Values(1, 2, 3),
                         [](const auto& paramInfo) {
                             return "Layout" + std::to_string(paramInfo.param);
                         });

}  // namespace
