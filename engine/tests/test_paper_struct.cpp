// RecognizePaper and RecognizePaper_DWD: generated sheets read through the
// binary structure against what RecognizePaper_Json reads from the same
// sheet, the accepted count ranges, the skew refusal, and the copy rules of
// the result buffers.
#include "corvex.h"
#include "corvex_paper.h"
#include "paper_struct_convert.h"
#include "reading_document.h"
#include "template_document.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "paper_sheets.h"

namespace {

using namespace paper_sheets;

// The binary template of one side and the caller's result buffers, laid out
// like it: corner buffers of the same sizes, zero-filled text buffers.
struct PaperBuffers : TemplateLists {
    // Backing storage for paper.anchorCorners. The paper and result structs keep raw pointers into
    // this object's vectors, so buffersFor hands the object out through a unique_ptr and it is
    // never copied.
    std::vector<CorvexPoint> anchors;
    // The reader writes the admission number here. Zero-filling all 64 bytes leaves a terminator
    // after any text shorter than 64, which admission() relies on.
    std::vector<char> gridText = std::vector<char>(64, '\0');
    std::vector<char> codeText = std::vector<char>(64, '\0');

    // paper is the template handed to the entry by value. result is the caller's output struct,
    // whose pointers are aimed at the result buffers.
    CorvexPaper paper{};
    CorvexPaper result{};

    std::string admission() const { return gridText.data(); }
    // The whole buffer is copied, and c_str() then cuts it at the first zero: a buffer holding
    // '1', 0, 0 gives "1". A text filling the buffer with no zero is kept whole.
    std::string markText(std::size_t i) const {
        return std::string(resultMarkText[i].begin(), resultMarkText[i].end()).c_str();
    }
    // "number.options" of the result items, in the result's order.
    std::string answer() const {
        // Rebuilds ItemRecords from the result slots and formats them as formatAnswer does, so the
        // struct entry's output can be compared with the JSON entry's answer string.
        std::vector<corvex::ItemRecord> read;
        for (int i = 0; i < result.itemCount; ++i) {
            const CorvexPaperItem& item = resultItems[static_cast<std::size_t>(i)];
            corvex::ItemRecord record;
            record.number = item.number;
            // Result texts carry no terminating zero, so exactly optionCount characters are taken
            // rather than reading up to a zero.
            record.text.assign(item.text, static_cast<std::size_t>(item.optionCount));
            read.push_back(record);
        }
        return corvex::formatAnswer(read);
    }
};

CorvexPoint pointOf(cv::Point p) {
    return CorvexPoint{p.x, p.y};
}

// Builds the binary template and result buffers from the front side of a parsed JSON template.
// anchorsUsed caps how many of the side's anchors are passed, never more than the side has.
std::unique_ptr<PaperBuffers> buffersFor(const std::string& templateText, int anchorsUsed = 3) {
    const corvex::TemplateResult parsed = corvex::parseTemplate(templateText.c_str(), nullptr);
    EXPECT_EQ(parsed.status, corvex::TemplateStatus::Ok) << parsed.error;
    const corvex::SideRecord& side = parsed.front;
    auto b = std::make_unique<PaperBuffers>();
    CorvexPaper& p = b->paper;
    p.side = 1;
    // flags28 and extra[] get recognisable values that no reading produces, so the tests can check
    // that they come back unchanged in the result.
    p.flags28 = 28;
    for (int i = 0; i < 6; ++i) {
        p.extra[i] = 100 + i;
    }
    p.pageCodeX = side.pageCodeBox.x;
    p.pageCodeY = side.pageCodeBox.y;
    p.pageCodeWidth = side.pageCodeBox.width;
    p.pageCodeHeight = side.pageCodeBox.height;

    // With the default of 3 and a side of 4 anchors, only the first 3 corners are copied, and
    // anchorCount reports 3.
    for (int i = 0; i < std::min(anchorsUsed, side.anchorCount); ++i) {
        b->anchors.push_back(pointOf(side.anchorCorners[static_cast<std::size_t>(i)]));
    }
    p.anchorCount = static_cast<int>(b->anchors.size());
    p.anchorWidth = side.anchorWidth;
    p.anchorHeight = side.anchorHeight;
    p.anchorCorners = b->anchors.data();

    // Fills the fields shared by items, absent marks and grid and points both paper and result at
    // the lists; only the extras follow below.
    fillTemplateLists(*b, side, 4, p, b->result);
    // Beyond the shared fields: the marks' kind, style and layout, the grid's
    // style, layout and boxes, the text buffers, and a value passed through
    // with each question.
    for (std::size_t i = 0; i < side.absentMarks.size(); ++i) {
        CorvexPaperMark& element = b->marks[i];
        // 7 is a marker value: the generated-sheet test expects it back in resultMarks[0].kind.
        element.kind = 7;
        element.style = side.absentMarks[i].style;
        element.layout = side.absentMarks[i].layout;
    }
    const corvex::AdmissionGrid& grid = side.grid;
    p.gridStyle = grid.marks.style;
    p.gridLayout = grid.marks.layout;
    // The work and block boxes both start as the grid's own box from the template.
    p.workX = p.blockX = grid.box.x;
    p.workY = p.blockY = grid.box.y;
    p.workWidth = p.blockWidth = grid.box.width;
    p.workHeight = p.blockHeight = grid.box.height;
    b->result.gridText = b->gridText.data();
    b->result.codeText = b->codeText.data();
    for (std::size_t i = 0; i < side.items.size(); ++i) {
        CorvexPaperItem& element = b->items[i];
        // number * 10 ties the passed-through value to its question, so after items are reordered
        // each result slot can be checked against its own number.
        element.extra[0] = side.items[i].number * 10;
        element.style = side.items[i].marks.style;
    }
    return b;
}

using PaperEntry = int (*)(const char*, CorvexPaper, CorvexPaper*);

TEST(PaperStructGenerated, FillsTheSameAnswersAsTheJsonEntry) {
    struct Row {
        const char* name;
        int index;
        Placement placement;
        bool absent;
    };
    const Row rows[] = {
        {"in place", 1, {}, false},
        {"shifted, absent", 2, {0.0, {14, -9}}, true},
        {"turned 0.8 degrees", 3, {0.8, {-6, 5}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        // An absent sheet also gets an empty admission grid, so both flags are set from the same
        // row field.
        const Sheet sheet = makeSheet(row.index, row.placement, [&](sheetgen::SheetPlan& plan) {
            plan.absent = row.absent;
            plan.admissionFilled = !row.absent;
        });
        // Each entry may turn its file: each gets a copy of its own.
        writeSheet(sheet, folder.file("front.jpg"), folder.file("back.jpg"));
        fs::copy_file(folder.file("front.jpg"), folder.file("single.jpg"));
        const std::string tpl = layoutTemplate();
        // The JSON entry reads front and back together; its results are the reference for the
        // struct entry, which reads only the front.
        const ReadingDoc json = readJson(folder.file("front.jpg"), folder.file("back.jpg"), tpl);
        ASSERT_TRUE(json.present);

        auto b = buffersFor(tpl);
        ASSERT_EQ(RecognizePaper(folder.file("single.jpg").c_str(), b->paper, &b->result), 1);
        const std::string answer = b->answer();
        EXPECT_EQ(answer, expectedFrontAnswer(sheet.plan));
        // The JSON answer covers both sides, so only its leading part, as long as the front's
        // answer, is compared.
        EXPECT_EQ(json.answer.substr(0, answer.size()), answer);
        EXPECT_EQ(b->admission(), json.zkz);
        // On an absent sheet no admission bubbles are filled, so only agreement with the JSON
        // entry is required; otherwise the plan's number must come back.
        EXPECT_EQ(b->admission(), row.absent ? std::string(json.zkz) : sheet.plan.admission);
        ASSERT_EQ(b->result.absentCount, 1);
        // The absent mark's text must be the JSON entry's miss value written as a number, for
        // example 1 gives "1".
        EXPECT_EQ(b->markText(0), std::to_string(json.miss));
        EXPECT_EQ(b->resultMarks[0].state, 2);
        EXPECT_EQ(b->resultMarks[0].kind, 7);

        // Passed through and copied back.
        EXPECT_EQ(b->result.side, 1);
        EXPECT_EQ(b->result.flags28, 28);
        EXPECT_EQ(b->result.extra[5], 105);
        EXPECT_EQ(b->result.admissionType, 1);
        EXPECT_EQ(b->result.gridBubbleTotal, b->paper.gridBubbleTotal);
        EXPECT_EQ(b->result.scaleStatus, 2);
        EXPECT_EQ(b->result.blockStatus, 2);
        for (int i = 0; i < b->result.itemCount; ++i) {
            const CorvexPaperItem& item = b->resultItems[static_cast<std::size_t>(i)];
            EXPECT_EQ(item.state, 2);
            EXPECT_EQ(item.extra[0], item.number * 10) << "question " << item.number;
        }
        // The grid was moved with the sheet.
        const cv::Point moved(b->resultGridCorners[0].x - b->gridCorners[0].x,
                              b->resultGridCorners[0].y - b->gridCorners[0].y);
        EXPECT_NEAR(moved.x, row.placement.shift.x, 8);
        EXPECT_NEAR(moved.y, row.placement.shift.y, 8);
        // The last group's displacement is that of the sheet.
        EXPECT_NEAR(b->result.groupOffsetX, row.placement.shift.x, 8);
        EXPECT_NEAR(b->result.groupOffsetY, row.placement.shift.y, 8);
    }
}

TEST(PaperStructGenerated, AnchorVariantReadsAtMappedPositions) {
    struct Row {
        const char* name;
        int index;
        cv::Point2d shift;
    };
    const Row rows[] = {{"in place", 11, {0, 0}}, {"shifted", 12, {13, -8}}};
    const std::string tpl = levelTemplate();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        // No rotation here, only a shift, so every mapped corner should move by about the shift
        // itself.
        const Sheet sheet = makeSheet(row.index, {0.0, row.shift});
        writeSheet(sheet, folder.file("front.jpg"), folder.file("back.jpg"));
        auto b = buffersFor(tpl);
        ASSERT_EQ(RecognizePaper_DWD(folder.file("front.jpg").c_str(), b->paper, &b->result), 1);
        // Items keep the template order: no group location.
        ASSERT_EQ(b->result.itemCount, b->paper.itemCount);
        for (int i = 0; i < b->result.itemCount; ++i) {
            const auto k = static_cast<std::size_t>(i);
            EXPECT_EQ(b->resultItems[k].number, b->items[k].number);
            // Every corner moved by the mapping, rounded down.
            const int dx = b->resultItemCorners[k][0].x - b->itemCorners[k][0].x;
            const int dy = b->resultItemCorners[k][0].y - b->itemCorners[k][0].y;
            EXPECT_NEAR(dx, row.shift.x, 3) << "question " << b->items[k].number;
            EXPECT_NEAR(dy, row.shift.y, 3) << "question " << b->items[k].number;
        }
        std::vector<sheetgen::ItemTruth> front;
        std::copy_if(sheet.plan.items.begin(), sheet.plan.items.end(), std::back_inserter(front),
                     [](const auto& item) { return item.side == 0; });
        // Builds "number.intended" for each front item, joined by commas, in plan order, which
        // this variant keeps.
        std::string expected;
        for (const auto& item : front) {
            expected +=
                (expected.empty() ? "" : ",") + std::to_string(item.number) + "." + item.intended;
        }
        EXPECT_EQ(b->answer(), expected);
        EXPECT_EQ(b->admission(), sheet.plan.admission);
        EXPECT_EQ(b->result.blockStatus, 2);
        EXPECT_EQ(b->result.groupOffsetX, 0) << "no group location in this variant";
    }
}

// Counts outside their accepted ranges leave their lists empty; the result's
// list is not touched then.
TEST(PaperStructRanges, CountsOutsideTheirRangesLeaveListsEmpty) {
    TempFolder folder;
    // One shifted sheet serves every row; only the template counts change between rows.
    const Sheet sheet = makeSheet(21, {0.0, {9, 6}});
    writeSheet(sheet, folder.file("front.jpg"), folder.file("back.jpg"));
    const std::string tpl = levelTemplate();

    struct Row {
        const char* name;
        std::function<void(CorvexPaper&)> set;
        int absentCount;  // expected in the result; -1 means any accepted
        int itemCount;
    };
    const Row rows[] = {
        {"no items", [](CorvexPaper& p) { p.itemCount = 0; }, 1, 0},
        {"200 items", [](CorvexPaper& p) { p.itemCount = 200; }, 1, 0},
        {"no absent marks", [](CorvexPaper& p) { p.absentCount = 0; }, 0, -1},
        {"50 absent marks", [](CorvexPaper& p) { p.absentCount = 50; }, 0, -1},
        {"negative counts",
         [](CorvexPaper& p) {
             p.absentCount = -1;
             p.itemCount = -5;
         },
         0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto b = buffersFor(tpl);
        row.set(b->paper);
        // -77 sentinels show whether the entry wrote a list at all: a refused list must leave them
        // in place.
        b->resultItems[0].number = -77;
        b->resultMarks[0].state = -77;
        ASSERT_EQ(RecognizePaper(folder.file("front.jpg").c_str(), b->paper, &b->result), 1);
        // A refused item count also zeroes result.itemCount. Otherwise the front answer must still
        // be read in full.
        if (row.itemCount == 0) {
            EXPECT_EQ(b->result.itemCount, 0);
            EXPECT_EQ(b->resultItems[0].number, -77) << "an ignored list is not written";
        } else {
            EXPECT_EQ(b->answer(), expectedFrontAnswer(sheet.plan));
        }
        if (row.absentCount == 0) {
            EXPECT_EQ(b->result.absentCount, 0);
            EXPECT_EQ(b->resultMarks[0].state, -77);
        } else {
            EXPECT_EQ(b->result.absentCount, 1);
        }
        // An empty item list still lets the admission number be read.
        EXPECT_EQ(b->admission(), sheet.plan.admission);
    }

    // Anchor counts 0 and 200 leave the anchors unused: nothing is mapped.
    for (int count : {0, 200}) {
        SCOPED_TRACE("anchors " + std::to_string(count));
        auto b = buffersFor(tpl);
        b->paper.anchorCount = count;
        ASSERT_EQ(RecognizePaper_DWD(folder.file("front.jpg").c_str(), b->paper, &b->result), 1);
        EXPECT_EQ(b->result.blockStatus, 1);
        EXPECT_EQ(b->resultItemCorners[0][0].x, b->itemCorners[0][0].x);
        EXPECT_EQ(b->resultItemCorners[0][0].y, b->itemCorners[0][0].y);
    }
}

// From 3 degrees the call returns 0 and copies nothing; a moderate skew is
// turned and written back.
TEST(PaperStructSkew, SkewDecidesBetweenRefusalAndRotation) {
    struct Row {
        const char* name;
        double angle;
        int expected;
    };
    // The two skews past 3 degrees, either way round, are refused. 1.5 degrees is turned and read.
    const Row rows[] = {{"3.5 degrees", 3.5, 0}, {"-4 degrees", -4.0, 0}, {"1.5 degrees", 1.5, 1}};
    const std::pair<const char*, PaperEntry> entries[] = {
        {"RecognizePaper", &RecognizePaper}, {"RecognizePaper_DWD", &RecognizePaper_DWD}};
    for (const Row& row : rows) {
        TempFolder folder;
        const Sheet sheet = makeSheet(31, {row.angle, {0, 0}});
        writeSheet(sheet, folder.file("front.jpg"), folder.file("back.jpg"));
        for (const auto& [name, entry] : entries) {
            SCOPED_TRACE(std::string(row.name) + " " + name);
            const std::string path = folder.file(std::string(name) + ".jpg");
            // Each entry gets its own copy, because an accepted call rewrites the file with the
            // turned image.
            fs::copy_file(folder.file("front.jpg"), path);
            const std::string before = fileBytes(path);
            auto b = buffersFor(layoutTemplate());
            // Filling the result with 0x5A bytes makes any write visible to memcmp. The buffer
            // pointers the memset wiped are set again before the snapshot.
            std::memset(&b->result, 0x5A, sizeof b->result);
            b->result.gridText = b->gridText.data();
            b->result.codeText = b->codeText.data();
            b->result.gridCorners = b->resultGridCorners.data();
            b->result.items = b->resultItems.data();
            b->result.absentMarks = b->resultMarks.data();
            const CorvexPaper untouched = b->result;
            ASSERT_EQ(entry(path.c_str(), b->paper, &b->result), row.expected);
            if (row.expected == 0) {
                EXPECT_EQ(std::memcmp(&b->result, &untouched, sizeof untouched), 0);
                // The item buffer keeps its zero initial state, so no slot was written either.
                EXPECT_EQ(b->resultItems[0].state, 0);
                EXPECT_EQ(b->gridText[0], '\0');
                EXPECT_EQ(fileBytes(path), before) << "the file is left alone";
            } else {
                // rotationStatus 3 marks a sheet that was turned before reading.
                EXPECT_EQ(b->result.rotationStatus, 3);
                EXPECT_NE(fileBytes(path), before) << "the turned image is written back";
                // The written-back image keeps the generated page's size.
                EXPECT_EQ(cv::imread(path).size(), sheet.front.size());
            }
        }
    }
}

// The copy rules on a small fixture: items arrive reordered by group
// location; each result slot keeps the room of its own template element,
// texts carry no zero, and the passed-through fields follow the question.
TEST(PaperStructCopy, ResultSlotsKeepTheirRoomWhenItemsAreReordered) {
    std::vector<CorvexPoint> twoCorners = {{10, 10}, {30, 10}};
    std::vector<CorvexPoint> fourCorners = {{10, 50}, {30, 50}, {50, 50}, {70, 50}};
    // Element 0 is question 9 in group 1 with 2 options; element 1 is question 1 in group 0 with 4
    // options. Group location puts question 1 first.
    CorvexPaperItem templateItems[2] = {};
    templateItems[0].kind = 1;
    templateItems[0].groupIndex = 1;
    templateItems[0].number = 9;
    templateItems[0].optionCount = 2;
    templateItems[0].corners = twoCorners.data();
    templateItems[0].extra[0] = 900;
    templateItems[1].kind = 1;
    templateItems[1].groupIndex = 0;
    templateItems[1].number = 1;
    templateItems[1].optionCount = 4;
    templateItems[1].corners = fourCorners.data();
    templateItems[1].extra[0] = 100;

    corvex::PaperLists kept;
    // kept records each template element's room (its option count), which writeItems uses to size
    // each result slot.
    std::vector<corvex::ItemRecord> items = corvex::itemsFromElements(templateItems, 2, kept);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].marks.corners.size(), 4u);
    // After the swap, record 0 is question 1 with 4 options and record 1 is question 9 with 2.
    std::swap(items[0], items[1]);  // group 0 first, as group location leaves them
    items[0].text = "0100";
    items[1].text = "10";

    // Slot 0 was laid out for two options, with a guard after each buffer.
    std::vector<CorvexPoint> slot0Corners(3, CorvexPoint{-1, -1});
    std::vector<CorvexPoint> slot1Corners(5, CorvexPoint{-1, -1});
    std::vector<char> slot0Text(3, 'x');
    std::vector<char> slot1Text(5, 'x');
    CorvexPaperItem out[2] = {};
    out[0].corners = slot0Corners.data();
    out[0].text = slot0Text.data();
    out[1].corners = slot1Corners.data();
    out[1].text = slot1Text.data();
    // Question 1's text "0100" goes into slot 0 with room 2, so only "01" is written and the guard
    // 'x' survives. Question 9's "10" fills two of slot 1's four characters, leaving "10xxx".
    ASSERT_EQ(corvex::writeItems(items, kept, out), 2);

    EXPECT_EQ(out[0].number, 1);
    // extra[0] follows the question, not the slot: 100 belongs to question 1.
    EXPECT_EQ(out[0].extra[0], 100);
    // The slot reports its own room of 2 options, not the 4 of the question written into it.
    EXPECT_EQ(out[0].optionCount, 2);
    EXPECT_EQ(std::string(slot0Text.begin(), slot0Text.end()), "01x");
    EXPECT_EQ(slot0Corners[1].x, 30);
    // Only 2 corners fit in slot 0, so the guard corner keeps -1.
    EXPECT_EQ(slot0Corners[2].x, -1) << "nothing past the slot's room";
    EXPECT_EQ(out[1].number, 9);
    EXPECT_EQ(out[1].extra[0], 900);
    EXPECT_EQ(std::string(slot1Text.begin(), slot1Text.end()), "10xxx") << "no zero is written";
    // Question 9 has 2 corners, so slot 1's third corner stays untouched.
    EXPECT_EQ(slot1Corners[2].x, -1);

    // A null result array is never written.
    EXPECT_EQ(corvex::writeItems(items, kept, nullptr), 0);
    // Option counts outside 1 to 199 give an item without options.
    templateItems[1].optionCount = 200;
    EXPECT_TRUE(corvex::itemsFromElements(templateItems, 2, kept)[1].marks.corners.empty());
}

// A null path, a missing file and a null result pointer each make both entries return 0.
TEST(PaperStructCopy, NullArgumentsAndUnreadableImagesReturnZero) {
    auto b = buffersFor(layoutTemplate());
    EXPECT_EQ(RecognizePaper(nullptr, b->paper, &b->result), 0);
    EXPECT_EQ(RecognizePaper("/nonexistent/front.jpg", b->paper, &b->result), 0);
    EXPECT_EQ(RecognizePaper_DWD("/nonexistent/front.jpg", b->paper, &b->result), 0);
    TempFolder folder;
    const std::string path = folder.file("front.jpg");
    const Sheet sheet = makeSheet(41);
    writeSheet(sheet, path, folder.file("back.jpg"));
    // The sheet is readable here, so only the null result pointer causes the refusal.
    EXPECT_EQ(RecognizePaper(path.c_str(), b->paper, nullptr), 0);
    EXPECT_EQ(RecognizePaper_DWD(path.c_str(), b->paper, nullptr), 0);
}

}  // namespace
