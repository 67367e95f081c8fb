/*
 * Tests the bubble reading steps one at a time. readUnit reads a row of drawn frames, and
 * locateFrame snaps a box onto a printed frame. readAdmission reads the digit grid or a printed
 * code, readSingleMark reads the absent and breach marks, and readGroup and groupBounds handle
 * groups of items. Each sheet test first fills a WorkRecord from the sheet's template text through
 * readTemplate. It then edits the record's fields to reach its case and reads against the page
 * image drawn by the same sheet.
 */
#include "admission.h"
#include "frame_location.h"
#include "marks.h"
#include "template_reading.h"

#include "code_drawing.h"
#include "drawn_sheet.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <string>

namespace bubblis {
namespace {

using testing::DrawnSheet;

// Width and height of one printed bubble frame, shared by the row builder, the reader and the
// frame location checks.
constexpr int kW = 26;
constexpr int kH = 18;

// One row of printed bubble frames on paper; `fills` gives the grey of each
// bubble's inside (paper when 0).
cv::Mat bubbleRow(const std::vector<int>& fills, std::vector<Corner>& corners) {
    // Paper grey 236 with a 20-pixel margin and a 50-pixel pitch: two bubbles give a region 60
    // high and 140 wide, with frames starting at x 20 and 70.
    cv::Mat region(60, 40 + 50 * static_cast<int>(fills.size()), CV_8UC1, cv::Scalar(236));
    corners.clear();
    for (std::size_t k = 0; k < fills.size(); ++k) {
        const cv::Point corner(20 + 50 * static_cast<int>(k), 20);
        cv::rectangle(region, cv::Rect(corner, cv::Size(kW, kH)), cv::Scalar(90), 1);
        if (fills[k] > 0) {
            // The fill is inset by 3 pixels, so the frame line stays visible around it.
            cv::rectangle(region, cv::Rect(corner.x + 3, corner.y + 3, kW - 6, kH - 6),
                          cv::Scalar(fills[k]), cv::FILLED);
        }
        corners.push_back({corner.x, corner.y});
    }
    return region;
}

std::string readRow(const cv::Mat& region, const std::vector<Corner>& corners, cv::Point nudge) {
    std::vector<Corner> given = corners;
    for (Corner& c : given) {
        c.x += nudge.x;
        c.y += nudge.y;
    }
    // The threshold is 86% of the paper grey: 0.86 × 236 = 202.96, cast down to 202.
    const cv::Mat binary = binarise(region, static_cast<int>(0.86 * 236));
    // readUnit gets the nudged corners, so with a nonzero nudge the given corners no longer sit on
    // the printed frames.
    const UnitReading unit =
        readUnit(binary, region, {0, 0}, given.data(), static_cast<int>(given.size()), {kW, kH});
    EXPECT_TRUE(unit.measured);
    std::string text;
    for (int k = 0; k < unit.count; ++k) {
        // One character per bubble, '1' for dark, so four bubbles give text such as 0100.
        text += unit.dark[k] ? '1' : '0';
    }
    return text;
}

struct UnitCase {
    const char* name;
    std::vector<int> fills;
    cv::Point nudge;  // template corners off the printed frames by this much
    const char* expected;
};

class UnitReadingTest : public ::testing::TestWithParam<UnitCase> {};

TEST_P(UnitReadingTest, ReadsDarkBubbles) {
    std::vector<Corner> corners;
    const cv::Mat region = bubbleRow(GetParam().fills, corners);
    EXPECT_EQ(readRow(region, corners, GetParam().nudge), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Units, UnitReadingTest,
    ::testing::Values(UnitCase{"Single", {0, 40, 0, 0}, {0, 0}, "0100"},
                      UnitCase{"Double", {50, 0, 0, 45}, {0, 0}, "1001"},
                      UnitCase{"Blank", {0, 0, 0, 0}, {0, 0}, "0000"},
                      UnitCase{"AllMarked", {40, 45, 50, 42}, {0, 0}, "1111"},
                      UnitCase{"TemplateOffTheFrames", {0, 0, 45, 0}, {4, -3}, "0010"},
                      UnitCase{"MuchLighterSecondMarkIsNotDark", {40, 0, 150, 0}, {0, 0}, "1000"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(FrameLocation, FindsThePrintedFrameAroundAMisplacedBox) {
    std::vector<Corner> corners;
    const cv::Mat region = bubbleRow({0}, corners);
    const cv::Mat binary = binarise(region, 200);
    for (const cv::Point nudge : {cv::Point(0, 0), cv::Point(5, -4), cv::Point(-6, 7)}) {
        SCOPED_TRACE(nudge);
        // The box starts away from the frame by the nudge, up to 7 pixels, and has the frame's own
        // size.
        cv::Rect box(corners[0].x + nudge.x, corners[0].y + nudge.y, kW, kH);
        ASSERT_TRUE(locateFrame(binary, region, box));
        // The box ends on the frame, at most trimmed inside its line.
        EXPECT_GE(box.x, 20);
        EXPECT_LE(box.x, 22);
        EXPECT_GE(box.y, 20);
        EXPECT_LE(box.y, 22);
        // The right edge may be trimmed by at most 3 pixels, which keeps the box inside the frame
        // line.
        EXPECT_LE(box.br().x, 20 + kW);
        EXPECT_GE(box.br().x, 20 + kW - 3);
    }
}

TEST(FrameLocation, LeavesTheBoxWithoutAFrameOrWhenTooLarge) {
    const cv::Mat paper(60, 140, CV_8UC1, cv::Scalar(236));
    const cv::Mat binary = binarise(paper, 200);
    for (const cv::Rect start :
         {cv::Rect(20, 20, kW, kH), cv::Rect(10, 10, 81, kH), cv::Rect(10, 10, kW, 57)}) {
        cv::Rect box = start;
        EXPECT_FALSE(locateFrame(binary, paper, box));
        EXPECT_EQ(box, start);
    }
}

std::unique_ptr<WorkRecord> recordFor(const DrawnSheet& sheet) {
    auto record = std::make_unique<WorkRecord>();
    // Each case starts from a freshly read template, so edits made for one case never carry into
    // the next.
    EXPECT_EQ(readTemplate(sheet.templateText().c_str(), *record), TemplateResult::Read);
    return record;
}

struct AdmissionCase {
    const char* name;
    std::string digits;
    // Extra marks as pairs; {1, 3} adds a second mark to column 1, which then reads '?'.
    std::vector<std::pair<int, int>> extra;
    const char* expected;
};

class AdmissionGridTest : public ::testing::TestWithParam<AdmissionCase> {};

TEST_P(AdmissionGridTest, ReadsOneDigitPerColumn) {
    DrawnSheet sheet;
    sheet.admission = GetParam().digits;
    sheet.extraAdmissionMarks = GetParam().extra;
    auto record = recordFor(sheet);
    // Columns with no digit still have their printed bubbles.
    ASSERT_TRUE(readAdmission(record->sides[0], sheet.page()));
    EXPECT_EQ(record->sides[0].admission.gridText.view(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Columns, AdmissionGridTest,
                         ::testing::Values(AdmissionCase{"Clear", "2705", {}, "2705"},
                                           AdmissionCase{"NoMarkInAColumn", "2/05", {}, "2?05"},
                                           AdmissionCase{
                                               "TwoMarksInAColumn", "2705", {{1, 3}}, "2?05"},
                                           AdmissionCase{"NineAndZero", "9000", {}, "9000"}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(AdmissionBlock, PrintedCodeTakesPrecedenceAndIsCutToItsText) {
    struct Case {
        const char* name;
        int type;
        std::string code;
        const char* grid;
        const char* codeText;
    };
    // 24 sevens: on a grid-type block the grid text keeps only 19 of them, as the expected value
    // shows.
    const std::string longCode(24, '7');
    for (const Case& c : {Case{"GridType", 1, "ZKZ-123", "ZKZ-123", ""},
                          Case{"CodeType", 2, "ZKZ-123", "", "ZKZ-123"},
                          Case{"LongCodeOnGrid", 1, longCode, "7777777777777777777", ""}}) {
        SCOPED_TRACE(c.name);
        DrawnSheet sheet;
        sheet.admission = "////";  // no marks
        cv::Mat page = sheet.page();
        const cv::Rect block = sheet.admissionBox();
        // Painting the block with paper grey wipes out its bubbles, so only the code placed next
        // is left to read.
        page(block).setTo(236);
        sheetgen::placeCode(page, sheetgen::drawQrCode(c.code, 3, 2),
                            block.tl() + cv::Point(10, 10));
        auto record = recordFor(sheet);
        // Per the expected values, type 1 puts the decoded code into gridText and type 2 puts it
        // into codeText.
        record->sides[0].admission.type = c.type;
        ASSERT_TRUE(readAdmission(record->sides[0], page));
        EXPECT_EQ(record->sides[0].admission.gridText.view(), c.grid);
        EXPECT_EQ(record->sides[0].admission.codeText.view(), c.codeText);
    }
}

TEST(AdmissionBlock, CodeTypeWithoutCodeReadsEmpty) {
    DrawnSheet sheet;
    auto record = recordFor(sheet);
    record->sides[0].admission.type = 3;
    EXPECT_TRUE(readAdmission(record->sides[0], sheet.page()));
    EXPECT_TRUE(record->sides[0].admission.codeText.empty());
}

TEST(AdmissionBlock, FailsWithoutRoomForTheWhiteStripsOrABubbleSize) {
    DrawnSheet sheet;
    const cv::Mat page = sheet.page();
    {
        auto record = recordFor(sheet);
        record->sides[0].admission.box.x = 50;  // left strip would start off the page
        EXPECT_FALSE(readAdmission(record->sides[0], page));
    }
    {
        auto record = recordFor(sheet);
        // With a bubble width of zero there is no bubble size to read with, and the block is
        // refused.
        record->sides[0].admission.column[0].bubbleW = 0;
        EXPECT_FALSE(readAdmission(record->sides[0], page));
    }
}

TEST(SingleMarks, ReadFilledAndEmptyMarks) {
    for (const bool absent : {true, false}) {
        DrawnSheet sheet;
        sheet.absent = absent;
        // absent and breach are always opposite, so each pass checks one filled mark and one empty
        // mark.
        sheet.breach = !absent;
        const cv::Mat page = sheet.page();
        auto record = recordFor(sheet);
        SideRecord& side = record->sides[0];
        ASSERT_TRUE(readSingleMark(side, side.absent, page));
        ASSERT_TRUE(readSingleMark(side, side.breach, page));
        EXPECT_EQ(side.absent.text.view(), absent ? "1" : "0");
        EXPECT_EQ(side.breach.text.view(), absent ? "0" : "1");
    }
}

TEST(Groups, ReadEveryItemOfAGroup) {
    DrawnSheet sheet;
    sheet.items = {"0100", "1001", "0000", "0010", "1111"};
    auto record = recordFor(sheet);
    SideRecord& side = record->sides[0];
    ASSERT_TRUE(readGroup(side, 0, sheet.page()));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(side.groups[0].items[i].text.view(), sheet.items[i]) << i;
    }
}

TEST(Groups, GroupTooNearTheTopEdgeIsNotRead) {
    DrawnSheet sheet;
    auto record = recordFor(sheet);
    SideRecord& side = record->sides[0];
    // Move the whole group up to 60 pixels from the top: no room for its top strip.
    const int lift = static_cast<int>(groupBounds(side.groups[0]).y) - 60;
    for (int i = 0; i < side.groups[0].itemCount; ++i) {
        Item& item = side.groups[0].items[i];
        item.box.y -= lift;
        for (int k = 0; k < item.optionCount; ++k) {
            item.corners[k].y -= lift;
        }
    }
    EXPECT_EQ(groupBounds(side.groups[0]).y, 60);
    EXPECT_FALSE(readGroup(side, 0, sheet.page()));
    // A refused group leaves its item texts untouched, so the first item stays empty.
    EXPECT_TRUE(side.groups[0].items[0].text.empty());
}

TEST(Groups, BoundsHoldItemBoxesAndBubbles) {
    Group group;
    group.itemCount = 2;
    group.items[0].box = {100, 200, 50, 20};
    group.items[0].optionCount = 1;
    group.items[0].optionW = 30;
    group.items[0].optionH = 10;
    group.items[0].corners[0] = {140, 190};  // reaches past the item box
    group.items[1].box = {90, 230, 20, 20};
    // x runs from 90 (second box) to 170 (corner 140 + width 30), and y from 190 (the corner) to
    // 250 (second box 230 + 20), giving (90, 190, 80, 60).
    EXPECT_EQ(groupBounds(group), cv::Rect(90, 190, 80, 60));
}

}  // namespace
}  // namespace bubblis
