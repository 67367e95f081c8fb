// RecognizePaper_Json end to end: generated sheets of a built-in layout read
// against their truth, the skew rules on the image files, the failure
// returns, the placement rules of groups and absent marks, the trace files and
// calls from several threads.
#include "alignment.h"
#include "corvex.h"
#include "recognize_pipeline.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "documents.h"
#include "drawn_pages.h"
#include "layout.h"
#include "marks.h"
#include "paper_sheets.h"
#include "rng.h"
#include "scan.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

using test_support::TempFolder;

// --- Generated sheets -------------------------------------------------------

using paper_sheets::fileBytes;
using paper_sheets::layoutOne;
using paper_sheets::layoutTemplate;
using paper_sheets::Placement;
using paper_sheets::ReadingDoc;
using paper_sheets::readJson;
using paper_sheets::Sheet;
using paper_sheets::writeSheet;

// This file's sheets are a series of their own.
Sheet generatedSheet(int index, Placement placement = {},
                     const std::function<void(sheetgen::SheetPlan&)>& adjust = {}) {
    return paper_sheets::makeSheet(index, placement, adjust, 20261214);
}

// d_Answer as the truth gives it: side by side, groups ascending, numbers
// ascending; `skip` leaves out the groups (side, group number) not expected.
std::string expectedAnswer(const sheetgen::SheetPlan& plan,
                           const std::vector<std::pair<int, int>>& skip = {}) {
    std::vector<sheetgen::ItemTruth> items = plan.items;
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return std::tie(a.side, a.group, a.number) < std::tie(b.side, b.group, b.number);
    });
    std::string out;
    for (const auto& item : items) {
        if (std::find(skip.begin(), skip.end(), std::make_pair(item.side, item.group)) !=
            skip.end()) {
            continue;
        }
        if (!out.empty()) {
            out += ',';
        }
        out += std::to_string(item.number) + "." + item.intended;
    }
    return out;
}

cJSON* sideOf(cJSON* root, int side);

// Edits the template's JSON tree.
std::string editedTemplate(const std::function<void(cJSON* root)>& edit,
                           const std::string& base = layoutTemplate()) {
    cJSON* root = cJSON_Parse(base.c_str());
    edit(root);
    char* text = cJSON_PrintUnformatted(root);
    std::string result(text);
    cJSON_free(text);
    cJSON_Delete(root);
    return result;
}

cJSON* sideOf(cJSON* root, int side) {
    return cJSON_GetArrayItem(cJSON_GetObjectItem(root, "s_Infos"), side);
}

// The layout's template without the front page code. The decoder reports the
// code's corners to the pixel, so on this 100-pixel code a level sheet often
// measures 0.6 degrees and is turned; the admission block's offset then no
// longer fits the far corners of the page. Tests of placement by offset use
// this template so that they see the offset alone.
std::string levelTemplate() {
    return editedTemplate([](cJSON* root) {
        cJSON_ReplaceItemInObject(sideOf(root, 0), "page_Code_R", cJSON_CreateString("0,0&0,0"));
    });
}

// Paints paper over the printed numbers of one group of a side.
void eraseNumbers(cv::Mat& page, const sheetgen::GroupGeom& group, cv::Point2d shift) {
    for (const auto& item : group.items) {
        cv::Rect box = item.numberBox + cv::Point(cvRound(shift.x), cvRound(shift.y));
        box -= cv::Point(3, 3);
        box += cv::Size(6, 6);
        page(box & cv::Rect(0, 0, page.cols, page.rows)).setTo(cv::Scalar(236));
    }
}

TEST(RecognizeGenerated, ReadsClearSheetsLikeTheirTruth) {
    struct Row {
        const char* name;
        int index;
        Placement placement;
        bool codeLabel;
        bool backChecked;
    };
    // The back of the sheet turned by -1.6 degrees is checked apart, with
    // the other back tilts (BackReadByItsOwnTilt).
    const Row rows[] = {
        {"in place", 1, {}, false, true},
        {"shifted", 2, {0.0, {14, -9}}, false, true},
        {"turned 0.8 degrees", 3, {0.8, {-6, 5}}, false, true},
        {"turned -1.6 degrees", 5, {-1.6, {3, 8}}, false, false},
        {"admission code label", 4, {0.0, {5, 5}}, true, true},
    };
    for (const Row& row : rows) {
        TempFolder folder;
        const Sheet sheet =
            generatedSheet(row.index, row.placement,
                           [&](sheetgen::SheetPlan& plan) { plan.codeLabel = row.codeLabel; });
        writeSheet(sheet, folder.file("front.jpg"), folder.file("back.jpg"));
        const ReadingDoc doc =
            readJson(folder.file("front.jpg"), folder.file("back.jpg"), layoutTemplate());
        ASSERT_TRUE(doc.present) << row.name;
        EXPECT_EQ(doc.zkz, sheet.plan.admission) << row.name;
        EXPECT_EQ(doc.miss, 0) << row.name;
        if (row.backChecked) {
            EXPECT_EQ(doc.answer, expectedAnswer(sheet.plan)) << row.name;
        } else {
            const std::string front = expectedAnswer(sheet.plan, {{1, 1}, {1, 2}});
            EXPECT_EQ(doc.answer.substr(0, front.size()), front) << row.name;
        }
    }
}

// A duplex scanner sees the back from behind, tilted against the front; a
// scanner that turns its back images delivers it tilted like the front. Each
// back is turned by its own tilt, measured on its anchors, or without them by
// the front's reversed.
TEST(RecognizeGenerated, BackReadByItsOwnTilt) {
    struct Row {
        const char* name;
        Placement placement;
        bool anchorsPainted;
        corvex::BackSkewSource source;
    };
    const Row rows[] = {
        {"back against the front", {-1.6, {3, 8}, false}, false, corvex::BackSkewSource::Anchors},
        {"back like the front", {-1.6, {3, 8}, true}, false, corvex::BackSkewSource::Anchors},
        {"back against the front, 2.7",
         {2.7, {-5, 2}, false},
         false,
         corvex::BackSkewSource::Anchors},
        {"back like the front, 2.7", {2.7, {-5, 2}, true}, false, corvex::BackSkewSource::Anchors},
        {"back against the front without anchors",
         {-1.6, {3, 8}, false},
         true,
         corvex::BackSkewSource::FrontSide},
    };
    for (const Row& row : rows) {
        TempFolder folder;
        Sheet sheet = generatedSheet(5, row.placement);
        if (row.anchorsPainted) {
            for (const cv::Rect& anchor : layoutOne().back.anchors) {
                cv::Rect around(anchor.x - 60, anchor.y - 60, anchor.width + 120,
                                anchor.height + 120);
                sheet.back(around & cv::Rect(0, 0, sheet.back.cols, sheet.back.rows))
                    .setTo(cv::Scalar(236));
            }
        }
        writeSheet(sheet, folder.file("front.jpg"), folder.file("back.jpg"));
        const std::string tpl = layoutTemplate();
        const corvex::RecognitionRun run = corvex::recognizeSheet(
            folder.file("front.jpg"), folder.file("back.jpg"), tpl.c_str(), corvex::TraceLog());
        ASSERT_EQ(run.outcome, corvex::RecognitionOutcome::Read) << row.name;
        EXPECT_EQ(run.backSkew.source, row.source) << row.name;
        const double backCcw =
            row.placement.backTiltedLikeFront ? row.placement.angle : -row.placement.angle;
        ASSERT_TRUE(run.backSkew.degrees.has_value()) << row.name;
        EXPECT_NEAR(*run.backSkew.degrees, -backCcw, 0.1) << row.name;
        EXPECT_EQ(run.reading.answer, expectedAnswer(sheet.plan)) << row.name;
        EXPECT_TRUE(run.frontRewritten) << row.name;
        EXPECT_TRUE(run.backRewritten) << row.name;
    }
}

TEST(RecognizeGenerated, GroupsWithoutReadableNumbers) {
    const sheetgen::Layout& layout = layoutOne();
    const Placement placement{0.0, {6, -4}};
    TempFolder folder;
    Sheet sheet = generatedSheet(6, placement);
    // Front group 2 and back group 1 lose their printed numbers.
    eraseNumbers(sheet.front, layout.front.groups[1], placement.shift);
    eraseNumbers(sheet.back, layout.back.groups[0], {-placement.shift.x, placement.shift.y});
    writeSheet(sheet, folder.file("front.jpg"), folder.file("back.jpg"));
    const std::string tpl = levelTemplate();
    const ReadingDoc doc = readJson(folder.file("front.jpg"), folder.file("back.jpg"), tpl);
    ASSERT_TRUE(doc.present);
    // The front group is read where the template puts it, moved by the
    // admission block's offset; the back group is left out.
    EXPECT_EQ(doc.answer, expectedAnswer(sheet.plan, {{1, 1}}));

    const corvex::RecognitionRun run = corvex::recognizeSheet(
        folder.file("front.jpg"), folder.file("back.jpg"), tpl.c_str(), corvex::TraceLog());
    EXPECT_EQ(run.blockStatus, 1);  // a front group was not located
    EXPECT_TRUE(run.numberRead);
}

TEST(RecognizeGenerated, AbsentMarkNeedsFrontGroupOne) {
    TempFolder folder;
    const Sheet sheet = generatedSheet(7, {0.0, {-4, 3}}, [](sheetgen::SheetPlan& plan) {
        plan.absent = true;
        plan.admissionFilled = false;
    });
    writeSheet(sheet, folder.file("front.jpg"), folder.file("back.jpg"));
    const std::string front = folder.file("front.jpg");
    const std::string back = folder.file("back.jpg");

    const ReadingDoc withGroupOne = readJson(front, back, levelTemplate());
    EXPECT_EQ(withGroupOne.miss, 1);
    EXPECT_EQ(withGroupOne.answer, expectedAnswer(sheet.plan));
    const std::string withoutGroupOne = editedTemplate(
        [](cJSON* root) {
            cJSON* groups = cJSON_GetObjectItem(sideOf(root, 0), "sub_Infos");
            cJSON_DeleteItemFromArray(groups, 0);
        },
        levelTemplate());
    const ReadingDoc doc = readJson(front, back, withoutGroupOne);
    ASSERT_TRUE(doc.present);
    EXPECT_EQ(doc.miss, 0);
}

TEST(RecognizeGenerated, AdmissionTypeZeroUsesACodeOnlyForTheWindows) {
    const std::string typeZero = editedTemplate([](cJSON* root) {
        cJSON* block = cJSON_GetObjectItem(sideOf(root, 0), "zkz_Info");
        cJSON_ReplaceItemInObject(block, "zkz_Type", cJSON_CreateNumber(0));
    });
    struct Row {
        const char* name;
        bool codeLabel;
        bool numberRead;
        int blockStatus;
    };
    const Row rows[] = {{"no code in the block", false, false, 1},
                        {"code in the block", true, true, 2}};
    for (const Row& row : rows) {
        TempFolder folder;
        const Sheet sheet = generatedSheet(
            8, {0.0, {4, 4}}, [&](sheetgen::SheetPlan& p) { p.codeLabel = row.codeLabel; });
        writeSheet(sheet, folder.file("front.jpg"), folder.file("back.jpg"));
        const corvex::RecognitionRun run =
            corvex::recognizeSheet(folder.file("front.jpg"), folder.file("back.jpg"),
                                   typeZero.c_str(), corvex::TraceLog());
        ASSERT_EQ(run.outcome, corvex::RecognitionOutcome::Read) << row.name;
        EXPECT_EQ(run.reading.zkz, "") << row.name;
        EXPECT_EQ(run.numberRead, row.numberRead) << row.name;
        EXPECT_EQ(run.blockStatus, row.blockStatus) << row.name;
        EXPECT_EQ(run.reading.answer, expectedAnswer(sheet.plan)) << row.name;
    }
}

TEST(RecognizeGenerated, AdmissionBlockOffsetSetsTheBlockStatus) {
    TempFolder folder;
    const Sheet sheet = generatedSheet(9, {0.0, {5, -3}});
    writeSheet(sheet, folder.file("front.jpg"), folder.file("back.jpg"));
    // The template's block box moved left by `dx`: the printed frame is found
    // that far right of it.
    const cv::Rect frame = layoutOne().front.admission->frame;
    for (int dx : {0, 250}) {
        const std::string moved = editedTemplate(
            [&](cJSON* root) {
                cJSON* block = cJSON_GetObjectItem(sideOf(root, 0), "zkz_Info");
                const std::string box =
                    std::to_string(frame.x - dx) + "," + std::to_string(frame.y) + "&" +
                    std::to_string(frame.width) + "," + std::to_string(frame.height);
                cJSON_ReplaceItemInObject(block, "zkz_R", cJSON_CreateString(box.c_str()));
            },
            levelTemplate());
        const corvex::RecognitionRun run = corvex::recognizeSheet(
            folder.file("front.jpg"), folder.file("back.jpg"), moved.c_str(), corvex::TraceLog());
        ASSERT_EQ(run.outcome, corvex::RecognitionOutcome::Read) << dx;
        // The offset is taken against the box as the frame scale left it, so
        // it carries that step's few pixels besides the sheet's shift.
        EXPECT_NEAR(run.frontOffset.x, dx + 5, 6) << dx;
        EXPECT_NEAR(run.frontOffset.y, -3, 6) << dx;
        EXPECT_EQ(run.blockStatus, dx >= 200 ? 1 : 2) << dx;
        EXPECT_TRUE(run.numberRead) << dx;
    }
}

// --- Skew rules on the files -------------------------------------------------

// A page with a large page code (so that its corners measure the turn to a
// tenth of a degree) and nothing else, turned by `ccwDegrees` as a scan of
// a tilted sheet would be.
cv::Mat tiltedCodePage(double ccwDegrees, cv::Rect& codeBox) {
    cv::Mat page = drawn::blankPage(240);
    codeBox = drawn::placePageCode(page, {1200, 150}, 0.0, "PAGE-0001", 12);
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(827, 1169), ccwDegrees, 1.0);
    cv::Mat turned;
    cv::warpAffine(page, turned, m, page.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar(240));
    return turned;
}

std::string codeOnlyTemplate(const cv::Rect& code) {
    const std::string side = R"({"s_Flag":"1","loc_Rs":"","check_Rs":"","page_Code_R":")" +
                             std::to_string(code.x) + "," + std::to_string(code.y) + "&" +
                             std::to_string(code.width) + "," + std::to_string(code.height) +
                             R"(","miss_Style":1,"miss_R":"0,0&0,0"})";
    return R"({"h_PID":"p","h_PName_1":"","h_PName_2":"","h_PName_R2":"","s_Infos":[)" + side +
           "," + side + "]}";
}

TEST(RecognizeSkew, FilesKeptReplacedOrNoReading) {
    struct Row {
        const char* name;
        double ccwDegrees;
        bool present;
        bool replaced;
        int status;
    };
    // A turn of the sheet counter-clockwise lifts the code's right end: the
    // skew measures negative, and its size decides.
    const Row rows[] = {
        {"level", 0.0, true, false, 2},
        {"1.5 degrees", 1.5, true, true, 3},
        {"-1.5 degrees", -1.5, true, true, 3},
        {"3.5 degrees", 3.5, false, false, 4},
    };
    for (const Row& row : rows) {
        TempFolder folder;
        cv::Rect code;
        const cv::Mat page = tiltedCodePage(row.ccwDegrees, code);
        cv::Mat back = drawn::blankPage(230, 1500, 2100);
        cv::rectangle(back, cv::Rect(700, 1000, 100, 100), cv::Scalar(0), cv::FILLED);
        const std::string frontPath = folder.file("front.jpg");
        const std::string backPath = folder.file("back.png");
        ASSERT_TRUE(cv::imwrite(frontPath, page));
        ASSERT_TRUE(cv::imwrite(backPath, back));
        const std::string frontBefore = fileBytes(frontPath);
        const std::string backBefore = fileBytes(backPath);

        const std::string tpl = codeOnlyTemplate(code);
        const corvex::RecognitionRun run =
            corvex::recognizeSheet(frontPath, backPath, tpl.c_str(), corvex::TraceLog());
        EXPECT_EQ(run.rotationStatus, row.status) << row.name;
        EXPECT_EQ(run.front.rotationStatus, row.status) << row.name;
        EXPECT_EQ(run.back.rotationStatus, row.status) << row.name;
        ASSERT_TRUE(run.skewDegrees.has_value()) << row.name;
        // The decoder gives corners to the pixel or two: a quarter of a degree
        // on this code.
        EXPECT_NEAR(*run.skewDegrees, -row.ccwDegrees, 0.25) << row.name;
        EXPECT_EQ(run.outcome == corvex::RecognitionOutcome::Read, row.present) << row.name;

        if (!row.replaced) {
            EXPECT_TRUE(fileBytes(frontPath) == frontBefore) << row.name;
            EXPECT_TRUE(fileBytes(backPath) == backBefore) << row.name;
            continue;
        }
        const cv::Mat frontAfter = cv::imread(frontPath, cv::IMREAD_GRAYSCALE);
        const cv::Mat backAfter = cv::imread(backPath, cv::IMREAD_GRAYSCALE);
        ASSERT_EQ(frontAfter.size(), page.size()) << row.name;
        ASSERT_EQ(backAfter.size(), back.size()) << row.name;
        // Both turned about the front centre: black corners, and the page
        // code now lies level.
        for (const cv::Mat* image : {&frontAfter, &backAfter}) {
            const int corners[] = {image->at<uchar>(0, 0), image->at<uchar>(0, image->cols - 1),
                                   image->at<uchar>(image->rows - 1, 0),
                                   image->at<uchar>(image->rows - 1, image->cols - 1)};
            EXPECT_LT(*std::min_element(std::begin(corners), std::end(corners)), 10) << row.name;
        }
        corvex::SideRecord front;
        front.pageCodeBox = code;
        const auto level = corvex::measureSkew(front, frontAfter);
        ASSERT_TRUE(level.has_value()) << row.name;
        EXPECT_LT(std::abs(*level), 0.3) << row.name;
        // The back moved like the front: its square turned about (827, 1169).
        cv::Mat dark;
        cv::threshold(backAfter, dark, 100, 255, cv::THRESH_BINARY_INV);
        const cv::Rect square = cv::boundingRect(dark(cv::Rect(600, 900, 300, 300)));
        EXPECT_GT(square.width, 100) << row.name;  // a turned square is wider
    }
}

TEST(RecognizeSkew, NoPageCodeMeansNoMeasurement) {
    TempFolder folder;
    cv::Rect code;
    const cv::Mat page = tiltedCodePage(1.5, code);
    ASSERT_TRUE(cv::imwrite(folder.file("front.png"), page));
    ASSERT_TRUE(cv::imwrite(folder.file("back.png"), page));
    const std::string before = fileBytes(folder.file("front.png"));
    for (int height : {49, 0}) {
        cv::Rect low = code;
        low.height = height;
        const ReadingDoc doc =
            readJson(folder.file("front.png"), folder.file("back.png"), codeOnlyTemplate(low));
        EXPECT_TRUE(doc.present) << height;
        EXPECT_TRUE(fileBytes(folder.file("front.png")) == before) << height;
    }
}

// --- Failure returns and trace files ------------------------------------------

TEST(RecognizeFailures, NullOrEmptyReading) {
    TempFolder folder;
    const cv::Mat page = drawn::blankPage(240, 400, 300);
    ASSERT_TRUE(cv::imwrite(folder.file("page.png"), page));
    std::ofstream(folder.file("broken.jpg")) << "not an image";
    const std::string good = folder.file("page.png");
    const std::string tpl = codeOnlyTemplate({0, 0, 0, 0});
    struct Row {
        const char* name;
        std::string front, back, tpl;
        bool present;
    };
    const Row rows[] = {
        {"missing front file", folder.file("nothing.jpg"), good, tpl, false},
        {"undecodable back", good, folder.file("broken.jpg"), tpl, false},
        {"template lacks miss_R", good, good,
         R"({"s_Infos":[{"s_Flag":"1","loc_Rs":"","check_Rs":"","page_Code_R":"0,0&0,0","miss_Style":1}]})",
         false},
        {"template not JSON", good, good, "{not json", true},
        {"empty template", good, good, "", true},
    };
    for (const Row& row : rows) {
        const ReadingDoc doc = readJson(row.front, row.back, row.tpl);
        EXPECT_EQ(doc.present, row.present) << row.name;
        if (doc.present) {
            EXPECT_EQ(doc.raw,
                      "{\"d_Code\":1,\"d_Info\":\"\xE6\x97\xA0\",\"d_Zkz\":\"\",\"d_Answer\":\"\","
                      "\"d_miss\":0,\"d_breach\":0,\"d_Type\":1}")
                << row.name;
        }
    }
    EXPECT_EQ(RecognizePaper_Json(nullptr, good.c_str(), tpl.c_str()), nullptr);
    // No template at all reads as a template that is not JSON.
    char* untemplated = RecognizePaper_Json(good.c_str(), good.c_str(), nullptr);
    EXPECT_NE(untemplated, nullptr);
    cJSON_free(untemplated);
}

TEST(RecognizeTrace, FilesOnlyUnderTheTraceFolder) {
    TempFolder folder;
    const fs::path traces = folder.path() / "traces";
    fs::create_directories(traces);
    const cv::Mat page = drawn::blankPage(240, 400, 300);
    ASSERT_TRUE(cv::imwrite(folder.file("page.png"), page));
    const std::string tpl = codeOnlyTemplate({0, 0, 0, 0});

    ::unsetenv(corvex::TraceLog::kFolderVariable);
    ASSERT_TRUE(readJson(folder.file("page.png"), folder.file("page.png"), tpl).present);
    EXPECT_TRUE(fs::is_empty(traces));

    ::setenv(corvex::TraceLog::kFolderVariable, traces.c_str(), 1);
    ASSERT_TRUE(readJson(folder.file("page.png"), folder.file("page.png"), tpl).present);
    ::unsetenv(corvex::TraceLog::kFolderVariable);
    const std::string templateLog = fileBytes((traces / "Json_test.txt").string());
    const std::string readingLog = fileBytes((traces / "Json_out.txt").string());
    EXPECT_NE(templateLog.find("page_Code_R: \"0,0&0,0\"\n"), std::string::npos) << templateLog;
    EXPECT_NE(readingLog.find("\"d_Answer\":"), std::string::npos) << readingLog;
    EXPECT_EQ(readingLog.back(), '\n');
}

// --- Threads -----------------------------------------------------------------

TEST(RecognizeThreads, ConcurrentCallsReadAsSequentialOnes) {
    constexpr int kSheets = 4;
    TempFolder folder;
    const std::string tpl = layoutTemplate();
    std::vector<std::pair<std::string, std::string>> paths;
    for (int i = 0; i < kSheets; ++i) {
        const Sheet sheet = generatedSheet(20 + i, {0.0, {3.0 * i, -2.0 * i}});
        paths.emplace_back(folder.file("f" + std::to_string(i) + ".jpg"),
                           folder.file("b" + std::to_string(i) + ".jpg"));
        writeSheet(sheet, paths.back().first, paths.back().second);
    }
    std::vector<std::string> sequential;
    for (const auto& [front, back] : paths) {
        sequential.push_back(readJson(front, back, tpl).raw);
        ASSERT_FALSE(sequential.back().empty());
    }
    // Twice over, in reverse order, so each thread's OCR engine has read
    // other sheets first.
    std::vector<std::string> concurrent(2 * kSheets);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2 * kSheets; ++i) {
        threads.emplace_back([&, i] {
            const auto& [front, back] = paths[static_cast<std::size_t>(kSheets - 1 - i % kSheets)];
            concurrent[static_cast<std::size_t>(i)] = readJson(front, back, tpl).raw;
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int i = 0; i < 2 * kSheets; ++i) {
        EXPECT_EQ(concurrent[static_cast<std::size_t>(i)],
                  sequential[static_cast<std::size_t>(kSheets - 1 - i % kSheets)])
            << "call " << i;
    }
}

}  // namespace
