// Question group location: windows, candidate order and merge, placement from
// read numbers (with a scripted reader), and the whole search with OCR on a
// drawn group.
#include "group_location.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "drawn_pages.h"
#include "text.h"

namespace {

using corvex::ItemRecord;

const cv::Size kBubble(30, 20);

// Five items in template order 5, 3, 4, 1, 2; item q's number box at
// (100, 200 + 40 q), its four options 40 pixels apart to the right.
std::vector<ItemRecord> fiveItems() {
    std::vector<ItemRecord> group;
    for (int q : {5, 3, 4, 1, 2}) {
        const int y = 200 + 40 * q;
        std::vector<cv::Point> options;
        for (int k = 0; k < 4; ++k) {
            options.emplace_back(140 + 40 * k, y);
        }
        group.push_back(drawn::makeItem(q, {100, y, 20, 18}, options, kBubble));
    }
    return group;
}

cv::Point templatePlace(int q) {
    return {100, 200 + 40 * q};
}

TEST(SearchWindow, WideTightAndClamped) {
    const std::vector<ItemRecord> group = fiveItems();
    // Options span x 140..260, y 240..400; bubble 30 by 20.
    EXPECT_EQ(corvex::searchWindow(group, {0, 0}, false), cv::Rect(40, 165, 350, 330));
    EXPECT_EQ(corvex::searchWindow(group, {10, -5}, true), cv::Rect(75, 185, 300, 280));
    // Offsets pushing the corner below zero clamp to 1.
    EXPECT_EQ(corvex::searchWindow(group, {-200, -300}, true), cv::Rect(1, 1, 300, 280));
}

TEST(OrderCandidates, RowsForLayoutOneElseColumns) {
    // Two rows of three, slightly uneven, given shuffled.
    const std::vector<cv::Rect> shuffled = {{300, 104, 20, 20}, {100, 100, 20, 20},
                                            {200, 150, 20, 20}, {200, 98, 20, 20},
                                            {100, 153, 20, 20}, {300, 149, 20, 20}};
    std::vector<cv::Rect> rows = shuffled;
    corvex::orderCandidates(rows, 1);
    const std::vector<cv::Point> byRows = {{100, 100}, {200, 98},  {300, 104},
                                           {100, 153}, {200, 150}, {300, 149}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].tl(), byRows[i]) << "row order " << i;
    }
    std::vector<cv::Rect> columns = shuffled;
    corvex::orderCandidates(columns, 2);
    const std::vector<cv::Point> byColumns = {{100, 100}, {100, 153}, {200, 98},
                                              {200, 150}, {300, 104}, {300, 149}};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(columns[i].tl(), byColumns[i]) << "column order " << i;
    }
}

TEST(MergeCandidates, DigitsJoinAndSizesFilter) {
    struct Row {
        const char* name;
        std::vector<cv::Rect> ordered;
        std::vector<cv::Rect> expected;
    };
    const Row rows[] = {
        {"single candidate survives", {{10, 10, 14, 20}}, {{10, 10, 14, 20}}},
        {"two digits join", {{10, 10, 12, 20}, {24, 12, 12, 20}}, {{10, 10, 26, 22}}},
        {"far apart stay apart",
         {{10, 10, 12, 20}, {40, 10, 12, 20}},
         {{10, 10, 12, 20}, {40, 10, 12, 20}}},
        // Bubble frames (34 wide) pass the first filter but not the second;
        // a tall box (h 14) and a thin one (w 7) are dropped at once.
        {"sizes", {{10, 10, 34, 24}, {60, 10, 12, 14}, {90, 10, 7, 20}}, {}},
        // A joined number wider than 32 is dropped after the merge.
        {"too wide after joining", {{10, 10, 18, 20}, {28, 10, 18, 20}}, {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(corvex::mergeCandidates(row.ordered), row.expected) << row.name;
    }
}

// A scripted reader: the number printed at each candidate's top-left.
struct Script {
    std::map<std::pair<int, int>, int> numbers;
    int calls = 0;
    corvex::NumberReader reader() {
        return [this](const cv::Rect& r) {
            ++calls;
            const auto it = numbers.find({r.x, r.y});
            return it == numbers.end() ? 0 : it->second;
        };
    }
};

const cv::Point kRegion(50, 150);  // region's top-left on the page

struct PlacementCase {
    const char* name;
    // Per question 1..5: where its candidate is found relative to the
    // template place, and what is read there.
    std::vector<std::tuple<int, cv::Point, int>> found;  // question, shift, number read
    bool located;
    std::map<int, cv::Point> expectedShift;  // question -> expected displacement
};

TEST(PlaceFromCandidates, ConsistencyAndFillIn) {
    const PlacementCase cases[] = {
        {"all read 12 pixels right",
         {{1, {12, 0}, 1}, {2, {12, 0}, 2}, {3, {12, 0}, 3}, {4, {12, 0}, 4}, {5, {12, 0}, 5}},
         true,
         {{1, {12, 0}}, {2, {12, 0}}, {3, {12, 0}}, {4, {12, 0}}, {5, {12, 0}}}},
        // Question 3 lies as far from 2 as from 4: the later placed (4) wins.
        {"one unreadable among five",
         {{1, {10, 0}, 1}, {2, {12, 0}, 2}, {3, {12, 0}, 0}, {4, {10, 2}, 4}, {5, {16, 0}, 5}},
         true,
         {{1, {10, 0}}, {2, {12, 0}}, {3, {10, 2}}, {4, {10, 2}}, {5, {16, 0}}}},
        {"number read 150 pixels away",
         {{1, {12, 0}, 1}, {2, {12, 0}, 2}, {3, {150, 0}, 3}, {4, {12, 0}, 4}, {5, {12, 0}, 5}},
         true,
         {{3, {12, 0}}}},
        // Mean dx (4 * 12 + 42) / 5 = 18: 42 is 24 off, dropped and filled in.
        {"item 30 pixels off the mean",
         {{1, {12, 0}, 1}, {2, {12, 0}, 2}, {3, {42, 0}, 3}, {4, {12, 0}, 4}, {5, {12, 0}, 5}},
         true,
         {{3, {12, 0}}, {5, {12, 0}}}},
        {"numbers 0 and 250 ignored",
         {{1, {5, 5}, 1}, {2, {5, 5}, 0}, {3, {5, 5}, 250}, {4, {5, 5}, 4}, {5, {5, 5}, 5}},
         true,
         {{2, {5, 5}}, {3, {5, 5}}}},
        {"a number that is no item's",
         {{1, {5, 5}, 1}, {2, {5, 5}, 7}, {3, {5, 5}, 3}, {4, {5, 5}, 4}, {5, {5, 5}, 5}},
         true,
         {{2, {5, 5}}}},
        {"nothing readable",
         {{1, {5, 5}, 0}, {2, {5, 5}, 0}, {3, {5, 5}, 0}, {4, {5, 5}, 0}, {5, {5, 5}, 0}},
         false,
         {}},
        {"only a far number", {{1, {0, 120}, 1}}, false, {}},
    };
    for (const PlacementCase& c : cases) {
        const std::vector<ItemRecord> group = fiveItems();
        Script script;
        std::vector<cv::Rect> candidates;
        for (const auto& [q, shift, read] : c.found) {
            const cv::Point at = templatePlace(q) + shift - kRegion;
            candidates.emplace_back(at, cv::Size(20, 18));
            script.numbers[{at.x, at.y}] = read;
        }
        const corvex::GroupLocation result =
            corvex::placeFromCandidates(group, candidates, kRegion, script.reader());
        EXPECT_EQ(result.located, c.located) << c.name;
        if (!c.located) {
            continue;
        }
        ASSERT_EQ(result.items.size(), 5u) << c.name;
        for (std::size_t i = 0; i < 5; ++i) {
            const ItemRecord& item = result.items[i];
            const int q = static_cast<int>(i) + 1;
            EXPECT_EQ(item.number, q) << c.name << ": sorted by number";
            EXPECT_EQ(item.state, 1) << c.name;
            const auto expected = c.expectedShift.find(q);
            if (expected == c.expectedShift.end()) {
                continue;
            }
            const cv::Point shift = expected->second;
            EXPECT_EQ(item.box.tl(), templatePlace(q) + shift) << c.name << " q" << q;
            EXPECT_EQ(item.marks.corners[0], cv::Point(140, 200 + 40 * q) + shift)
                << c.name << " q" << q;
            EXPECT_EQ(item.marks.corners[3], cv::Point(260, 200 + 40 * q) + shift)
                << c.name << " q" << q;
        }
    }
}

TEST(PlaceFromCandidates, OnlyTheLastNCandidatesAreRead) {
    const std::vector<ItemRecord> group = fiveItems();
    Script script;
    std::vector<cv::Rect> candidates = {{0, 0, 20, 18}, {0, 30, 20, 18}};  // a title, say
    for (int q = 1; q <= 5; ++q) {
        const cv::Point at = templatePlace(q) - kRegion;
        candidates.emplace_back(at, cv::Size(20, 18));
        script.numbers[{at.x, at.y}] = q;
    }
    const auto result = corvex::placeFromCandidates(group, candidates, kRegion, script.reader());
    EXPECT_EQ(script.calls, 5);
    EXPECT_TRUE(result.located);
}

TEST(PlaceFromCandidates, DuplicateNumbersCannotLocate) {
    std::vector<ItemRecord> group = fiveItems();
    group[4].number = 3;  // two items numbered 3
    Script script;
    std::vector<cv::Rect> candidates;
    for (int q = 1; q <= 5; ++q) {
        const cv::Point at = templatePlace(q) - kRegion;
        candidates.emplace_back(at, cv::Size(20, 18));
        script.numbers[{at.x, at.y}] = q;
    }
    EXPECT_FALSE(corvex::placeFromCandidates(group, candidates, kRegion, script.reader()).located);
}

TEST(PlaceByOffset, TemplateOrderCornersMoved) {
    const std::vector<ItemRecord> group = fiveItems();
    const auto placed = corvex::placeByOffset(group, {7, -3});
    ASSERT_EQ(placed.size(), 5u);
    EXPECT_EQ(placed[0].number, 5);
    EXPECT_EQ(placed[1].number, 3);
    EXPECT_EQ(placed[0].state, 1);
    EXPECT_EQ(placed[0].marks.corners[0], cv::Point(147, 397));
}

// A group printed on a page: numbers in a small font (one blob per number
// after the candidate search's dilation) and bubble frames.
cv::Mat printedGroup(const std::vector<ItemRecord>& group, cv::Point shift,
                     const std::vector<int>& unprinted = {}) {
    cv::Mat page = drawn::blankPage(245, 800, 800);
    for (const ItemRecord& item : group) {
        if (std::find(unprinted.begin(), unprinted.end(), item.number) == unprinted.end()) {
            const std::string text = std::to_string(item.number);
            cv::putText(page, text, item.box.tl() + shift + cv::Point(0, 14),
                        cv::FONT_HERSHEY_SIMPLEX, 0.55, cv::Scalar(20), 2, cv::LINE_AA);
        }
        for (const cv::Point& c : item.marks.corners) {
            cv::rectangle(page, cv::Rect(c + shift, kBubble), cv::Scalar(60), 1);
        }
    }
    return page;
}

// Items numbered 11 to 15 in a column at x 100, the numbers' boxes as a
// template would give them.
std::vector<ItemRecord> printedItems() {
    std::vector<ItemRecord> group;
    for (int i = 0; i < 5; ++i) {
        const int y = 200 + 40 * i;
        std::vector<cv::Point> options;
        for (int k = 0; k < 4; ++k) {
            options.emplace_back(150 + 45 * k, y - 3);
        }
        group.push_back(drawn::makeItem(11 + i, {100, y, 24, 16}, options, kBubble, 1, 1));
    }
    return group;
}

TEST(LocateGroup, ReadsPrintedNumbersWithOcr) {
    struct Row {
        const char* name;
        cv::Point shift;
        std::vector<int> unprinted;
        bool located;
    };
    const Row rows[] = {
        {"in place", {0, 0}, {}, true},
        {"12 pixels right", {12, 0}, {}, true},
        {"shifted both ways", {-20, 15}, {}, true},
        {"one number missing", {8, 4}, {13}, true},
        {"no numbers printed", {0, 0}, {11, 12, 13, 14, 15}, false},
    };
    for (const Row& row : rows) {
        const std::vector<ItemRecord> group = printedItems();
        const cv::Mat page = printedGroup(group, row.shift, row.unprinted);
        const cv::Rect window = corvex::searchWindow(group, {0, 0}, false);
        const corvex::GroupLocation result = corvex::locateGroup(group, page, window);
        EXPECT_EQ(result.located, row.located) << row.name;
        if (!result.located) {
            continue;
        }
        ASSERT_EQ(result.items.size(), group.size()) << row.name;
        for (std::size_t i = 0; i < group.size(); ++i) {
            // Options follow the printed block to within the candidate box's
            // slack against the template's number box.
            const cv::Point moved = result.items[i].marks.corners[0] - group[i].marks.corners[0];
            EXPECT_NEAR(moved.x, row.shift.x, 4) << row.name << " item " << i;
            EXPECT_NEAR(moved.y, row.shift.y, 4) << row.name << " item " << i;
        }
    }
}

// Every question number the sheets print (DejaVu Sans Condensed, 20 pixels
// high), scanned lightly blurred and noisy, found by the candidate search and
// read inside its region, or from its own crop as one line where that reads
// no number. What is left is the recogniser's confusion of "1" with "l" now
// and then (letters stay in its character set), which turns the number into
// no number rather than another.
TEST(ReadQuestionNumber, EveryPrintedNumberFromItsCrop) {
    std::vector<int> misread;
    for (int number = 1; number <= 60; ++number) {
        cv::Mat page = drawn::blankPage(255, 160, 90);
        const cv::Mat glyphs = sheetgen::renderQuestionNumber(number);
        sheetgen::stamp(page, glyphs, {40 + number % 5, 30 + number % 3});
        cv::Mat work;
        page.convertTo(work, CV_32F);
        cv::GaussianBlur(work, work, cv::Size(0, 0), 0.5 + 0.05 * (number % 5));
        work = work * ((235.0 - 30.0) / 255.0) + 30.0;
        cv::Mat noise(work.size(), CV_32F);
        cv::RNG(static_cast<std::uint64_t>(number)).fill(noise, cv::RNG::NORMAL, 0.0, 3.0);
        work += noise;
        cv::Mat grey;
        work.convertTo(grey, CV_8U);

        const double mean = cv::mean(grey)[0];
        std::vector<cv::Rect> candidates = corvex::findCandidates(grey, mean);
        corvex::orderCandidates(candidates, 1);
        const std::vector<cv::Rect> merged = corvex::mergeCandidates(candidates);
        ASSERT_EQ(merged.size(), 1u) << number;
        cv::Mat binary;
        cv::threshold(grey, binary, static_cast<int>(mean - 40.0), 255, cv::THRESH_BINARY);
        if (corvex::readQuestionNumber(binary, merged.front()) != number) {
            misread.push_back(number);
        }
    }
    EXPECT_LE(misread.size(), 2u) << ::testing::PrintToString(misread);
}

// A candidate reaching past the region is read from the part inside it, and
// one wholly outside reads as no number.
TEST(ReadQuestionNumber, CandidateClippedToTheRegion) {
    cv::Mat binary(60, 80, CV_8UC1, cv::Scalar(255));
    sheetgen::stamp(binary, sheetgen::renderQuestionNumber(37), {50, 20});
    cv::threshold(binary, binary, 128, 255, cv::THRESH_BINARY);
    EXPECT_EQ(corvex::readQuestionNumber(binary, cv::Rect(46, 16, 60, 30)), 37);
    EXPECT_EQ(corvex::readQuestionNumber(binary, cv::Rect(100, 100, 20, 20)), 0);
}

}  // namespace
