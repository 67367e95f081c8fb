// The single-page recogniser: its point grammar, mapping, bubble search and
// group rules as functions, and RecognizePage1 through the shared library on
// pages drawn here.
#include "corvex.h"

#include "drawn_pages.h"
#include "imaging/image_io.h"
#include "shared_library.h"
#include "single_page_recognizer.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace corvex::single_page;

namespace {

// ---------------------------------------------------------------------------
// Point grammar

std::string digitGroupText(int firstX, int points = 10) {
    // Builds `points` entries of "x,y" joined by ';', all at x = firstX with y running 100, 130,
    // 160 and so on; for example digitGroupText(5, 2) gives "5,100;5,130".
    std::string text;
    for (int k = 0; k < points; ++k) {
        text += (k ? ";" : "") + std::to_string(firstX) + "," + std::to_string(100 + 30 * k);
    }
    return text;
}

// One table row: `count` is the number of groups the parser is asked for, and `groupSizes` is
// compared only when `parses` is true.
struct GrammarCase {
    const char* name;
    std::string text;
    int count;
    bool parses;
    std::vector<int> groupSizes;  // when it parses
};

// Lets the test name print the case by its name instead of raw bytes.
void PrintTo(const GrammarCase& c, std::ostream* os) {
    *os << c.name;
}

// The text parses exactly when the case says so, into groups of its sizes.
void expectGroups(const std::optional<PointGroups>& groups, const GrammarCase& c) {
    // ASSERT returns from this helper on a mismatch, so the dereferences below are reached only
    // when presence agrees with the case.
    ASSERT_EQ(groups.has_value(), c.parses) << c.text;
    if (!groups) {
        return;
    }
    // The group count must match first, since the loop indexes `groupSizes` by the parsed group
    // index.
    ASSERT_EQ(groups->size(), c.groupSizes.size());
    for (std::size_t g = 0; g < groups->size(); ++g) {
        EXPECT_EQ((*groups)[g].size(), static_cast<std::size_t>(c.groupSizes[g]));
    }
}

class SinglePageDigitGrammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(SinglePageDigitGrammar, ParsesOrFails) {
    const GrammarCase& c = GetParam();
    // The count passed in is the number of '|'-separated groups the parser must find.
    expectGroups(parseDigitGroups(c.text, c.count), c);
}

// Digit groups need exactly ten points each; each coordinate may have at most four digits, so
// "00001" fails although its value is 1 (digitGroupText(5).substr(2) drops the leading "5," so the
// text starts "00001,100;"). Once `count` groups are read, anything after them, even malformed, is
// ignored. A count of zero with empty text parses to no groups, while a negative count fails.
INSTANTIATE_TEST_SUITE_P(
    Table, SinglePageDigitGrammar,
    ::testing::Values(
        GrammarCase{"TenPointsNoBar", digitGroupText(5), 1, true, {10}},
        GrammarCase{"TwoGroups", digitGroupText(5) + "|" + digitGroupText(40), 2, true, {10, 10}},
        GrammarCase{"TrailingBarIgnored", digitGroupText(5) + "|", 1, true, {10}},
        GrammarCase{"RestAfterLastGroupIgnored", digitGroupText(5) + ";7,7;x", 1, true, {10}},
        GrammarCase{"FourDigitNumbers", digitGroupText(9999), 1, true, {10}},
        GrammarCase{"NoGroups", "", 0, true, {}},
        GrammarCase{"NinePoints", digitGroupText(5, 9), 1, false, {}},
        GrammarCase{
            "NinePointsThenBar", digitGroupText(5, 9) + "|" + digitGroupText(40), 2, false, {}},
        GrammarCase{"FiveDigitNumber", digitGroupText(10000), 1, false, {}},
        GrammarCase{"FiveDigitLeadingZeros", "00001," + digitGroupText(5).substr(2), 1, false, {}},
        GrammarCase{"MissingBar", digitGroupText(5) + ";" + digitGroupText(40), 2, false, {}},
        GrammarCase{"ElevenPointsInFirstGroup",
                    digitGroupText(5, 11) + "|" + digitGroupText(40),
                    2,
                    false,
                    {}},
        GrammarCase{"FewerGroupsThanCount", digitGroupText(5), 2, false, {}},
        GrammarCase{"LetterInNumber", "1a,2;" + digitGroupText(5, 9), 1, false, {}},
        GrammarCase{"SpaceBeforeNumber", " 1,2;" + digitGroupText(5, 9), 1, false, {}},
        GrammarCase{"NegativeNumber", "-1,2;" + digitGroupText(5, 9), 1, false, {}},
        GrammarCase{"MissingNumber", ",2;" + digitGroupText(5, 9), 1, false, {}},
        GrammarCase{"MissingComma", "12;" + digitGroupText(5, 9), 1, false, {}},
        GrammarCase{"NegativeCount", "", -1, false, {}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The option grammar accepts groups of one to ten points rather than exactly ten.
class SinglePageOptionGrammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(SinglePageOptionGrammar, ParsesOrFails) {
    const GrammarCase& c = GetParam();
    expectGroups(parseOptionGroups(c.text, c.count), c);
}

// "1,2;3,4;5,6;7,8|9,10" splits into groups of four and one point. With count 2, a third group is
// never read. An empty group between two bars fails, and so does empty text when one group is
// required.
INSTANTIATE_TEST_SUITE_P(
    Table, SinglePageOptionGrammar,
    ::testing::Values(GrammarCase{"GroupsOfOneToFour", "1,2;3,4;5,6;7,8|9,10", 2, true, {4, 1}},
                      GrammarCase{"TenPoints", digitGroupText(5), 1, true, {10}},
                      GrammarCase{"TrailingBarIgnored", "1,2;3,4|", 1, true, {2}},
                      GrammarCase{"FurtherGroupsIgnored", "1,2|3,4|5,6", 2, true, {1, 1}},
                      GrammarCase{"ElevenPoints", digitGroupText(5, 11), 1, false, {}},
                      GrammarCase{"FewerGroupsThanCount", "1,2;3,4", 2, false, {}},
                      GrammarCase{"EmptyGroup", "1,2||3,4", 3, false, {}},
                      GrammarCase{"FiveDigitNumber", "1,2;12345,4", 1, false, {}},
                      GrammarCase{"OtherSeparator", "1,2:3,4", 1, false, {}},
                      GrammarCase{"EmptyText", "", 1, false, {}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The tenth point of digitGroupText(345) has y = 100 + 30 * 9 = 370, so order within and across
// groups is preserved.
TEST(SinglePageGrammar, KeepsTheNumbersInOrder) {
    const auto digits = parseDigitGroups(digitGroupText(12) + "|" + digitGroupText(345), 2);
    ASSERT_TRUE(digits);
    EXPECT_EQ((*digits)[0][0], cv::Point(12, 100));
    EXPECT_EQ((*digits)[1][9], cv::Point(345, 370));
    const auto options = parseOptionGroups("0,0;9999,8|7,6", 2);
    ASSERT_TRUE(options);
    EXPECT_EQ((*options)[0][1], cv::Point(9999, 8));
    EXPECT_EQ((*options)[1][0], cv::Point(7, 6));
}

// ---------------------------------------------------------------------------
// Mapping

TEST(SinglePageMapping, WithoutAngleOnlyMovesByTheAnchorAndOne) {
    // At angle zero a point moves by the difference of the last two arguments plus one per axis:
    // 300 + 130 - 100 + 1 = 331 and 500 + 95 - 100 + 1 = 496.
    const PageMapping mapping = PageMapping::make(0.0, {500, 700}, {130, 95}, {100, 100});
    EXPECT_EQ(mapping.map({300, 500}), cv::Point(331, 496));
    // 3 + 30 + 1 = 34 and 4 - 5 + 1 = 0, so a coordinate that lands on zero is kept as zero and
    // not shifted.
    EXPECT_EQ(mapping.map({3, 4}), cv::Point(34, 0));  // no pixel lost to truncation
    // With no angle, the box starts at the mapped corner and keeps the bubble size unchanged.
    EXPECT_EQ(mapping.bubbleBox({331, 496}, {24, 16}), cv::Rect(331, 496, 24, 16));
}

TEST(SinglePageMapping, TurnsPositionsAboutTheCentre) {
    // A positive angle turns clockwise as displayed (y grows downwards); with
    // 3.1416 for pi a quarter turn ends a hair short, and truncation shows it.
    EXPECT_EQ(turnPoint({600, 700}, {500, 700}, 90.0), cv::Point(499, 799));
    // Half a turn would ideally give (400, 700); the y coordinate again loses one pixel.
    EXPECT_EQ(turnPoint({600, 700}, {500, 700}, 180.0), cv::Point(400, 699));
    // Upside down, a bubble's first corner is its bottom right on the page,
    // so its box reaches left and up from the mapped point.
    const PageMapping upsideDown = PageMapping::make(178.0, {500, 700}, {100, 100}, {100, 100});
    const cv::Rect box = upsideDown.bubbleBox({700, 900}, {24, 16});
    // The box should reach roughly 23 pixels left and 15 up from the mapped point, at most a pixel
    // or two larger than the bubble.
    EXPECT_LE(box.x, 700 - 23);
    EXPECT_LE(box.y, 900 - 15);
    EXPECT_GE(box.br().x, 700);
    EXPECT_GE(box.br().y, 899);
    EXPECT_LE(box.width, 26);
    EXPECT_LE(box.height, 18);
}

// ---------------------------------------------------------------------------
// Bubble measurement

TEST(SinglePageMeasure, FindsAMarkNearItsExpectedPlace) {
    // A uniform grey-245 page, well above the 200 threshold, so only the painted block counts as
    // dark.
    cv::Mat grey = drawn::blankPage(245, 200, 200);
    grey(cv::Rect(108, 94, 24, 16)).setTo(cv::Scalar(40));  // 8 right, 6 up of expected
    // Threshold 200 and ratio 0.7; the reported mean is that of the window where the mark was
    // found, hence exactly 40.
    const BubbleReading mark = measureBubble(grey, {100, 100, 24, 16}, 200, 0.7);
    EXPECT_TRUE(mark.filled);
    EXPECT_EQ(mark.position, cv::Point(108, 94));
    EXPECT_DOUBLE_EQ(mark.mean, 40.0);

    // When nothing is filled, the expected position is reported and the mean is that of plain
    // paper.
    const BubbleReading empty = measureBubble(grey, {20, 150, 24, 16}, 200, 0.7);
    EXPECT_FALSE(empty.filled);
    EXPECT_EQ(empty.position, cv::Point(20, 150));
    EXPECT_DOUBLE_EQ(empty.mean, 245.0);

    // A box hanging over the page edge is clipped, not read outside the image.
    const BubbleReading edge = measureBubble(grey, {190, 190, 24, 16}, 200, 0.7);
    EXPECT_FALSE(edge.filled);
    EXPECT_EQ(edge.position, cv::Point(190, 190));
}

TEST(SinglePageMeasure, OddRowsAreSearchedRightToLeft) {
    // Box (20, 20, 10, 10): search area (15, 15) to (35, 35), 11 by 11 window
    // places. Two 6 by 10 blobs at the area's far left and far right give the
    // same best count only in window row 1, which is visited right to left.
    cv::Mat grey = drawn::blankPage(245, 60, 60);
    // The left blob covers x 15..20 and the right blob x 29..34, both over rows 16..25. A window
    // at x 15 or x 25 holds all 60 dark pixels of one blob only when it starts at row 16; at row
    // 15 it holds 54.
    grey(cv::Rect(15, 16, 6, 10)).setTo(cv::Scalar(0));
    // Grey 100 is still below the 200 threshold, so both blobs count equally as dark.
    grey(cv::Rect(29, 16, 6, 10)).setTo(cv::Scalar(100));
    const BubbleReading reading = measureBubble(grey, {20, 20, 10, 10}, 200, 0.5);
    EXPECT_TRUE(reading.filled);
    // Visiting row 16 from the right reaches x 25 first, and a later equal count does not replace
    // it.
    EXPECT_EQ(reading.position, cv::Point(25, 16));

    // In row 0 (left to right) the first of two equal windows wins.
    cv::Mat evenRow = drawn::blankPage(245, 60, 60);
    // Here the blobs cover rows 15..24, so the full count of 60 falls in window row 0, which is
    // scanned from the left.
    evenRow(cv::Rect(15, 15, 6, 10)).setTo(cv::Scalar(0));
    evenRow(cv::Rect(29, 15, 6, 10)).setTo(cv::Scalar(100));
    EXPECT_EQ(measureBubble(evenRow, {20, 20, 10, 10}, 200, 0.5).position, cv::Point(15, 15));
}

// ---------------------------------------------------------------------------
// Group rules

struct Bubble {
    bool filled;
    double mean;
};

// Turns test bubbles into a pass, leaving each reading's position default-constructed.
Pass passOf(const std::vector<Bubble>& bubbles) {
    Pass pass;
    for (const Bubble& b : bubbles) {
        pass.push_back({b.filled, b.mean, {}});
    }
    return pass;
}

// n unfilled bubbles at mean 240, the look of untouched paper.
std::vector<Bubble> plain(int n) {
    return std::vector<Bubble>(static_cast<std::size_t>(n), Bubble{false, 240.0});
}

// Overwrites the listed indexes of a copy; the indexes are used as given.
std::vector<Bubble> with(std::vector<Bubble> bubbles, std::map<int, Bubble> changes) {
    for (const auto& [i, b] : changes) {
        bubbles[static_cast<std::size_t>(i)] = b;
    }
    return bubbles;
}

// t1 = 230 and t2 = 210, so pass B reads at the lower, darker threshold.
constexpr PageThresholds kThresholds{230, 210};

struct RuleCase {
    const char* name;
    std::vector<Bubble> a;  // pass A (t1, 0.7)
    std::vector<Bubble> b;  // pass B (t2, 0.7)
    std::vector<Bubble> c;  // pass C (t1, 0.5)
    std::string expected;   // digit ("" for none) or option text
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.name;
}

// Serves the further passes and checks they are asked for with the designed
// (threshold, ratio) pairs.
PassRunner fakeRunner(const RuleCase& c) {
    // Captures the case by reference, so the runner must not outlive it. Any request other than
    // (t2, 0.7) is answered with pass C after checking it is (t1, 0.5). An empty b or c list
    // yields an empty pass if that pass is requested.
    return [&c](int threshold, double ratio) {
        if (threshold == kThresholds.t2 && ratio == 0.7) {
            return passOf(c.b);
        }
        EXPECT_EQ(threshold, kThresholds.t1);
        EXPECT_EQ(ratio, 0.5);
        return passOf(c.c);
    };
}

class SinglePageDigitRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(SinglePageDigitRules, Decide) {
    const RuleCase& c = GetParam();
    // '\0' means no digit; it is mapped to "" so the table can hold plain strings.
    const char digit = decideDigitGroup(passOf(c.a), fakeRunner(c), kThresholds);
    EXPECT_EQ(digit == '\0' ? std::string() : std::string(1, digit), c.expected);
}

// All three count as filled; only the mean tells them apart, and a lone filled mark at 210 is
// rejected as too light.
const Bubble kDark{true, 40.0};
const Bubble kDark2{true, 60.0};
const Bubble kLight{true, 210.0};

// A single dark mark gives its index, and two marks equal in passes A and B give "*". When pass B
// shows one mark much lighter (120 against 40) or unfilled, the other wins. No mark in passes A
// and C also gives "*". A faint mark found only at ratio 0.5 (mean 150) is accepted, and of two
// such marks the darker one (120 against 190) wins.
INSTANTIATE_TEST_SUITE_P(
    Table, SinglePageDigitRules,
    ::testing::Values(
        RuleCase{"OneClearMark", with(plain(10), {{7, kDark}}), {}, {}, "7"},
        RuleCase{"OnlyMarkTooLight", with(plain(10), {{4, kLight}}), {}, {}, ""},
        RuleCase{"TwoEqualMarks",
                 with(plain(10), {{2, kDark}, {5, kDark}}),
                 with(plain(10), {{2, kDark}, {5, kDark}}),
                 {},
                 "*"},
        RuleCase{"TwoMarksOneMuchDarker",
                 with(plain(10), {{2, kDark}, {5, kDark}}),
                 with(plain(10), {{2, {true, 120.0}}, {5, kDark}}),
                 {},
                 "5"},
        RuleCase{"TwoMarksNoneAtDarkerThreshold",
                 with(plain(10), {{2, kDark}, {5, kDark}}),
                 with(plain(10), {{2, {false, 190.0}}, {5, {false, 170.0}}}),
                 {},
                 "5"},
        RuleCase{"TwoMarksOneAtDarkerThreshold",
                 with(plain(10), {{2, kDark}, {5, kDark}}),
                 with(plain(10), {{2, {false, 190.0}}, {5, kDark2}}),
                 {},
                 "5"},
        RuleCase{"NoMarkAtAll", plain(10), {}, plain(10), "*"},
        RuleCase{"FaintMarkAtHalfRatio", plain(10), {}, with(plain(10), {{3, {true, 150.0}}}), "3"},
        RuleCase{"FaintMarkTooLight", plain(10), {}, with(plain(10), {{3, kLight}}), ""},
        RuleCase{"TwoFaintMarksFarApart",
                 plain(10),
                 {},
                 with(plain(10), {{1, {true, 190.0}}, {6, {true, 120.0}}}),
                 "6"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

class SinglePageOptionRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(SinglePageOptionRules, Decide) {
    const RuleCase& c = GetParam();
    // The result holds one '1' or '0' per bubble of the group, in bubble order.
    EXPECT_EQ(decideOptionGroup(passOf(c.a), fakeRunner(c), kThresholds), c.expected);
}

// Two dark marks in both passes keep both. A second mark at 120 in pass B is dropped, while pass B
// at 230 and 206 drops both. With neither filled in pass B, only the darker (180 against 200)
// stays. A mark found only at ratio 0.5 is kept, and ten bubbles give ten characters.
INSTANTIATE_TEST_SUITE_P(
    Table, SinglePageOptionRules,
    ::testing::Values(
        RuleCase{"FirstAndThird",
                 with(plain(4), {{0, kDark}, {2, kDark2}}),
                 with(plain(4), {{0, kDark}, {2, kDark2}}),
                 {},
                 "1010"},
        RuleCase{"SecondFarLighter",
                 with(plain(4), {{0, kDark}, {1, kDark}}),
                 with(plain(4), {{0, kDark}, {1, {true, 120.0}}}),
                 {},
                 "1000"},
        RuleCase{"OneAtDarkerThresholdTooLight",
                 with(plain(4), {{0, kDark}, {1, kDark}}),
                 with(plain(4), {{0, {false, 230.0}}, {1, {true, 206.0}}}),
                 {},
                 "0000"},
        RuleCase{"NoneAtDarkerThreshold",
                 with(plain(4), {{1, kDark}, {3, kDark}}),
                 with(plain(4), {{1, {false, 180.0}}, {3, {false, 200.0}}}),
                 {},
                 "0100"},
        RuleCase{"OneTooLight", with(plain(4), {{2, kLight}}), {}, {}, "0000"},
        RuleCase{"NoMark", plain(4), {}, plain(4), "0000"},
        RuleCase{
            "FaintMarkAtHalfRatio", plain(4), {}, with(plain(4), {{3, {true, 150.0}}}), "0001"},
        RuleCase{"TenOptions", with(plain(10), {{9, kDark}}), {}, {}, "0000000001"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// ---------------------------------------------------------------------------
// RecognizePage1 through the shared library

using RecognizePage1Fn = unsigned char (*)(int, int, const int*, int, int, int, const char*, int,
                                           int, int, const char*, char*, int, const char*, char*,
                                           char*, char*, char*, int*);

// Opens the library at CORVEX_LIBRARY_PATH and looks up the exported entry; the fixture's SetUp
// fails the test when this yields null.
RecognizePage1Fn recognizePage1() {
    return test_support::SharedLibrary::opened(CORVEX_LIBRARY_PATH)
        .entry<RecognizePage1Fn>("RecognizePage1");
}

// A page of 1000 by 1400: page code at the top left, three digit groups (the
// last one marked too lightly), three option groups of four and a printed rule
// across the middle.
constexpr int kWidth = 1000;
// Together with kWidth, these are the page size given to drawn::blankPage and the centre used for
// turning.
constexpr int kHeight = 1400;
// One bubble size serves both the digit and the option groups.
const cv::Size kBubble(24, 16);
// The code's place; without a code, a frame is drawn along these lines instead.
const cv::Rect kCodeFrame(100, 100, 150, 150);

cv::Point digitCorner(int group, int digit) {
    // Groups sit 50 pixels apart across and digits 30 pixels apart down, so the last bubble (group
    // 2, digit 9) starts at (400, 670) and ends above the rule at y 700.
    return {300 + 50 * group, 400 + 30 * digit};
}
cv::Point optionCorner(int group, int option) {
    // Options run 40 pixels across and groups 40 pixels down from y 900, all below the rule.
    return {300 + 40 * option, 900 + 40 * group};
}

// The colour page to write, plus the code box the entry is given as its four-number box.
struct DrawnPage {
    cv::Mat colour;
    cv::Rect codeBox;
};

DrawnPage drawPage(bool withCode) {
    cv::Mat grey = drawn::blankPage(245, kWidth, kHeight);
    DrawnPage page;
    if (withCode) {
        // The returned box is where the code was actually drawn, and the entry receives it.
        page.codeBox = drawn::placePageCode(grey, {100, 100}, 0.0, "PAGE-0042", 6);
    } else {
        // Without a code the corner comes from the lines printed around its place.
        page.codeBox = kCodeFrame;
        drawn::drawFrame(grey, kCodeFrame);
    }
    // A dark 3-pixel rule from x 100 to 899 at y 700, between the digit and option areas.
    grey(cv::Rect(100, 700, 800, 3)).setTo(cv::Scalar(30));
    // Group 0 marks 7 and group 1 marks 2. Group 2 gets a fill of only 215, so it yields no digit
    // and the digit text is "72".
    const std::pair<int, int> digitMarks[] = {{0, 7}, {1, 2}};
    for (const auto& [g, d] : digitMarks) {
        drawn::fillBubble(grey, cv::Rect(digitCorner(g, d), kBubble), 40);
    }
    drawn::fillBubble(grey, cv::Rect(digitCorner(2, 5), kBubble), 215);
    // These fills make the option text "1010|0100|0000".
    const std::pair<int, int> optionMarks[] = {{0, 0}, {0, 2}, {1, 1}};
    for (const auto& [g, o] : optionMarks) {
        drawn::fillBubble(grey, cv::Rect(optionCorner(g, o), kBubble), 40);
    }
    // The file is written in colour, as a scan would be.
    cv::cvtColor(grey, page.colour, cv::COLOR_GRAY2BGR);
    return page;
}

// The corners of `groups` groups of `count` bubbles as the entry takes them:
// "x,y" joined by ';' within a group, groups joined by '|'.
std::string cornerText(int groups, int count, cv::Point (*corner)(int group, int index)) {
    // For example, cornerText(1, 2, optionCorner) gives "300,900;340,900".
    std::string text;
    for (int g = 0; g < groups; ++g) {
        text += g ? "|" : "";
        for (int i = 0; i < count; ++i) {
            const cv::Point p = corner(g, i);
            text += (i ? ";" : "") + std::to_string(p.x) + "," + std::to_string(p.y);
        }
    }
    return text;
}

std::string digitPoints() {
    return cornerText(3, 10, digitCorner);
}

std::string optionPoints() {
    return cornerText(3, 4, optionCorner);
}

// The page turned by 180 degrees about its centre.
cv::Mat turnedHalfWay(const cv::Mat& source) {
    // For the 1000 by 1400 page the centre is (500, 700), using integer halves.
    return drawn::turnedHalfWay(source, {source.cols / 2, source.rows / 2});
}

// Splits on ';' and then on '|', so a boundary entry such as "x,y|x,y" yields two points. All
// groups come out as one flat list in reading order.
std::vector<cv::Point> positionsOf(const std::string& text) {
    std::vector<cv::Point> points;
    std::stringstream in(text);
    std::string entry;
    while (std::getline(in, entry, ';')) {
        std::stringstream group(entry);
        std::string piece;
        while (std::getline(group, piece, '|')) {
            cv::Point p;
            char comma = 0;
            std::stringstream(piece) >> p.x >> comma >> p.y;
            points.push_back(p);
        }
    }
    return points;
}

// Reads the whole file as raw bytes so a test can show the entry left it unchanged.
std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every output buffer starts filled with this byte, so any byte still equal to it was not written.
constexpr char kCanary = 0x5A;

class SinglePageEntry : public ::testing::Test {
  protected:
    // An ASSERT in SetUp stops the test before the body runs, so `call` is never null in a test.
    void SetUp() override {
        call = recognizePage1();
        ASSERT_NE(call, nullptr) << "RecognizePage1 is not exported";
        ASSERT_TRUE(temp_.valid());
        folder = temp_.path();
        for (char* buffer : {code, digits, digitPos, options, optionPos}) {
            std::memset(buffer, kCanary, kBufferSize);
        }
    }
    // Each call overwrites the same page.png in the test's temporary folder.
    std::string write(const cv::Mat& image) {
        const fs::path path = folder / "page.png";
        EXPECT_TRUE(cv::imwrite(path.string(), image));
        return path.string();
    }

    unsigned char run(const std::string& path, const cv::Rect& codeBox,
                      const std::string& digitText, const std::string& optionText) {
        // Left, top, right and bottom, where right and bottom are one past the box (Rect::br).
        const int box[4] = {codeBox.x, codeBox.y, codeBox.br().x, codeBox.br().y};
        // Three digit groups and three option groups, each with the bubble size. The orientation
        // is passed by address, and the tests show it is both read on entry and reported back.
        return call(0, 0, box, 3, kBubble.width, kBubble.height, digitText.c_str(), 3,
                    kBubble.width, kBubble.height, optionText.c_str(), code, 0, path.c_str(),
                    digits, digitPos, options, optionPos, &orientation);
    }

    // The texts the drawn page must give, read through whatever mapping.
    void expectDrawnReading() {
        // The digit text has one character per decided group; the too-light group 2 adds nothing.
        EXPECT_STREQ(digits, "72");
        EXPECT_STREQ(options, "1010|0100|0000");
    }

    static constexpr std::size_t kBufferSize = 1024;
    RecognizePage1Fn call = nullptr;
    test_support::TempFolder temp_{"corvex-page1"};
    fs::path folder;
    char code[kBufferSize];
    char digits[kBufferSize];
    char digitPos[kBufferSize];
    char options[kBufferSize];
    char optionPos[kBufferSize];
    // Zero on entry unless a test sets it; the entry reports 180 for a page it turned.
    int orientation = 0;
};

TEST_F(SinglePageEntry, ReadsAnUprightPage) {
    const DrawnPage page = drawPage(true);
    const std::string path = write(page.colour);
    const std::string before = fileBytes(path);

    // The entry returns 1 when it reads a page code.
    EXPECT_EQ(run(path, page.codeBox, digitPoints(), optionPoints()), 1);
    EXPECT_STREQ(code, "PAGE-0042");
    expectDrawnReading();
    EXPECT_EQ(orientation, 0);
    // The file is compared byte for byte with its content before the call.
    EXPECT_EQ(fileBytes(path), before) << "an upright page is not rewritten";

    // Ten entries per digit group, four per option group; a mark reports where
    // it was found, an empty bubble where it was expected.
    const std::vector<cv::Point> digitFound = positionsOf(digitPos);
    // positionsOf also splits at '|', so three groups of ten give 30 points.
    ASSERT_EQ(digitFound.size(), 30u);
    // Two bars separate the three digit groups in the position text.
    EXPECT_EQ(std::count(digitPos, digitPos + std::strlen(digitPos), '|'), 2);
    // Index 7 is group 0, digit 7, and index 12 is group 1, digit 2; both marks are reported
    // exactly at their drawn corners.
    EXPECT_EQ(digitFound[7], digitCorner(0, 7));
    EXPECT_EQ(digitFound[12], digitCorner(1, 2));
    for (int g = 0; g < 3; ++g) {
        for (int d = 0; d < 10; ++d) {
            const cv::Point off =
                digitFound[static_cast<std::size_t>(10 * g + d)] - digitCorner(g, d);
            // Every bubble, including the lightly filled one in group 2, must report a place
            // within 6 pixels (summed over x and y) of its corner.
            EXPECT_LE(std::abs(off.x) + std::abs(off.y), 6)
                << "digit group " << g << " bubble " << d;
        }
    }
    const std::vector<cv::Point> optionFound = positionsOf(optionPos);
    ASSERT_EQ(optionFound.size(), 12u);
    EXPECT_EQ(optionFound[2], optionCorner(0, 2));
    // The byte just past the terminating zero must still hold the canary.
    EXPECT_EQ(optionPos[std::strlen(optionPos) + 1], kCanary) << "wrote past the zero";
}

class SinglePageUpsideDown : public SinglePageEntry,
                             public ::testing::WithParamInterface<double> {};

// A code whose top edge measures 178 degrees, or 182 (reported as -178).
TEST_P(SinglePageUpsideDown, CodeSetsTheOrientationAndTurnsTheFile) {
    const DrawnPage page = drawPage(true);
    // Turning by minus the parameter gives a page tilted that many degrees clockwise as displayed.
    const cv::Mat scanned =
        imaging::rotateKeepingSize(page.colour, cv::Point2f(kWidth / 2, kHeight / 2), -GetParam());
    const std::string path = write(scanned);

    EXPECT_EQ(run(path, page.codeBox, digitPoints(), optionPoints()), 1);
    EXPECT_EQ(orientation, 180);
    EXPECT_STREQ(code, "PAGE-0042");
    // Read from the page as scanned, through the mapping's angle.
    expectDrawnReading();
    const cv::Mat written = cv::imread(path, cv::IMREAD_COLOR);
    // The rewritten file must match the scan turned by half: fewer than 1,400 pixels may differ
    // beyond a tolerance of 2.
    EXPECT_LT(drawn::differingPixels(written, turnedHalfWay(scanned), 2), kWidth * kHeight / 1000);
}

INSTANTIATE_TEST_SUITE_P(Angles, SinglePageUpsideDown, ::testing::Values(178.0, 182.0),
                         [](const auto& paramInfo) {
                             // Names the cases "178" and "182".
                             return std::to_string(int(paramInfo.param));
                         });

TEST_F(SinglePageEntry, OrientationOnEntryTurnsTheFileFirst) {
    const DrawnPage page = drawPage(true);
    const cv::Mat scanned = turnedHalfWay(page.colour);
    const std::string path = write(scanned);
    // Asks the entry to treat the file as already known to be upside down.
    orientation = 180;

    EXPECT_EQ(run(path, page.codeBox, digitPoints(), optionPoints()), 1);
    EXPECT_EQ(orientation, 180);
    expectDrawnReading();
    const cv::Mat written = cv::imread(path, cv::IMREAD_COLOR);
    EXPECT_LT(drawn::differingPixels(written, turnedHalfWay(scanned), 2), kWidth * kHeight / 1000);
    // After being turned back, the file must be close to the upright original, within about one
    // row and one column of pixels (2,410).
    EXPECT_LT(drawn::differingPixels(written, page.colour, 2), kWidth + kHeight + 10);
}

TEST_F(SinglePageEntry, WithoutCodeFindsTheCornerFromThePrintedLines) {
    const DrawnPage page = drawPage(false);
    const std::string path = write(page.colour);
    const std::string before = fileBytes(path);

    // With no code the entry returns 0 but still reads the marks through the frame's corner.
    EXPECT_EQ(run(path, page.codeBox, digitPoints(), optionPoints()), 0);
    EXPECT_STREQ(code, "");
    expectDrawnReading();
    EXPECT_EQ(positionsOf(digitPos)[7], digitCorner(0, 7));
    EXPECT_EQ(orientation, 0);
    EXPECT_EQ(fileBytes(path), before);
}

TEST_F(SinglePageEntry, BadPointsOrImageTouchNothing) {
    const DrawnPage page = drawPage(true);
    const std::string path = write(page.colour);
    const std::string before = fileBytes(path);
    orientation = 180;
    // Cuts the last point of the last digit group, leaving it nine points.
    const std::string nineDigits = digitPoints().substr(0, digitPoints().rfind(';'));

    EXPECT_EQ(run(path, page.codeBox, nineDigits, optionPoints()), 0);
    // An empty entry between ';' makes the option text fail to parse.
    EXPECT_EQ(run(path, page.codeBox, digitPoints(), "300,900;;340,900"), 0);
    EXPECT_EQ(run((folder / "missing.png").string(), page.codeBox, digitPoints(), optionPoints()),
              0);
    // After each failure the orientation, the file and the first byte of every buffer stay as they
    // were.
    EXPECT_EQ(orientation, 180);
    EXPECT_EQ(fileBytes(path), before);
    for (const char* buffer : {code, digits, digitPos, options, optionPos}) {
        EXPECT_EQ(buffer[0], kCanary);
    }
    // A null box also makes the entry return 0.
    EXPECT_EQ(
        call(0, 0, nullptr, 3, 24, 16, digitPoints().c_str(), 3, 24, 16, optionPoints().c_str(),
             code, 0, path.c_str(), digits, digitPos, options, optionPos, &orientation),
        0);
}

struct TiltCase {
    const char* name;
    bool withCode;
    double tilt;  // degrees, clockwise as displayed
};

void PrintTo(const TiltCase& c, std::ostream* os) {
    *os << c.name;
}

// Rotates about the page centre, with the sign turned so that positive means clockwise as
// displayed.
cv::Mat tilted(const cv::Mat& page, double clockwiseDegrees) {
    return imaging::rotateKeepingSize(page, cv::Point2f(kWidth / 2, kHeight / 2),
                                      -clockwiseDegrees);
}

class SinglePageTilt : public SinglePageEntry, public ::testing::WithParamInterface<TiltCase> {};

// The search finds the page's tilt with the sign of a code's top-edge angle;
// ties go to the earliest trial, so it errs towards the negative side.
TEST_P(SinglePageTilt, AngleSearchFindsTheTilt) {
    const TiltCase& c = GetParam();
    const cv::Mat grey = imaging::toGrey(tilted(drawPage(c.withCode).colour, c.tilt));
    // The code frame grown by 30 and then by 50, clipped to the page: (20, 20, 310, 310) when
    // upright.
    const cv::Rect widened = grownBox(grownBox(kCodeFrame, 30, grey.size()), 50, grey.size());
    // The ink threshold is 20 below the region's mean grey, truncated to an int.
    const int ink = static_cast<int>(imaging::meanOf(grey(widened)) - 20.0);
    // The found angle must lie within 0.45 degrees of the drawn tilt.
    EXPECT_NEAR(searchSkewAngle(grey, ink), c.tilt, 0.45);
}

// Tilted pages read right with or without a code: without one, the corner of
// the printed lines is turned back like a code's corner before the mapping
// turns it again.
TEST_P(SinglePageTilt, ReadsTheMarks) {
    const TiltCase& c = GetParam();
    const DrawnPage page = drawPage(c.withCode);
    const std::string path = write(tilted(page.colour, c.tilt));
    // The return value follows whether a code was drawn, but the marks must read the same either
    // way.
    EXPECT_EQ(run(path, page.codeBox, digitPoints(), optionPoints()), c.withCode ? 1 : 0);
    expectDrawnReading();
}

INSTANTIATE_TEST_SUITE_P(Pages, SinglePageTilt,
                         ::testing::Values(TiltCase{"CodeMinus2", true, -2.0},
                                           TiltCase{"CodePlus2", true, 2.0},
                                           TiltCase{"NoCodeMinus2", false, -2.0},
                                           TiltCase{"NoCodePlus1", false, 1.0},
                                           TiltCase{"NoCodePlus2", false, 2.0}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(SinglePageLines, CornerOfTheFrameAroundTheCodeBox) {
    cv::Mat grey = drawn::blankPage(245, 600, 600);
    drawn::drawFrame(grey, kCodeFrame);
    const cv::Rect widened = grownBox(grownBox(kCodeFrame, 30, grey.size()), 50, grey.size());
    // 100 - 30 - 50 = 20, and 150 + 2 * 80 = 310.
    EXPECT_EQ(widened, cv::Rect(20, 20, 310, 310));
    const int ink = static_cast<int>(imaging::meanOf(grey(widened)) - 20.0);
    // The lines' meeting point is the frame's top-left corner.
    EXPECT_EQ(findLineCorner(grey, widened, ink), kCodeFrame.tl());
    // Without lines the corner stays at the region's far end.
    const cv::Mat plainPage = drawn::blankPage(245, 600, 600);
    // On a blank page, with no dark pixels at 225, the result is the region's bottom-right point
    // (330, 330).
    EXPECT_EQ(findLineCorner(plainPage, widened, 225), widened.br());
    // Clipped to the page, right and bottom at most width - 1 and height - 1.
    EXPECT_EQ(grownBox({550, 580, 40, 10}, 30, {600, 600}), cv::Rect(520, 550, 79, 49));
}

TEST(SinglePageCodeSearch, TriesFurtherThresholdsForAPaleCode) {
    // Modules of grey 150 on paper of 245: white at the first threshold
    // int(mean - 100), read at a higher one.
    cv::Mat grey = drawn::blankPage(245, 500, 500);
    drawn::placePageCode(grey, {100, 100}, 0.0, "PALE-CODE", 6);
    // Every pixel darker than 128, that is the code's modules, is lightened to 150.
    grey.setTo(cv::Scalar(150), grey < 128);
    const double mean = imaging::meanOf(grey);
    ASSERT_LT(mean - 100.0, 150.0);
    // The result carries whether a code was read, its text, its angle and its first corner.
    const CodeSearch pale = searchPageCode(grey, mean);
    EXPECT_TRUE(pale.found);
    EXPECT_EQ(pale.text, "PALE-CODE");
    EXPECT_NEAR(pale.angle, 0.0, 1.0);
    EXPECT_NEAR(pale.corner0.x, 100, 3);
    EXPECT_NEAR(pale.corner0.y, 100, 3);

    const cv::Mat plainPage = drawn::blankPage(245, 500, 500);
    // A blank page yields not found and empty text.
    const CodeSearch none = searchPageCode(plainPage, imaging::meanOf(plainPage));
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.text, "");
}

}  // namespace
