/*
 * End-to-end tests of BubblisDoubleJson, which reads a front page image and an optional back page
 * image against a JSON template held in the caller's buffer. It writes the reading JSON over that
 * same buffer. DrawnSheet draws the pages, which are saved in a scratch folder. recognise wraps
 * every call, checking the guard bytes after the buffer and, on a 0 result, that the buffer is
 * unchanged. The cases cover shifted and turned pages, template edits that give error readings yet
 * return 1, refused documents, title matching, a back side, and concurrent calls.
 */
#include "bubblis.h"

#include "drawn_sheet.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using bubblis::testing::DrawnSheet;
using bubblis::testing::ScratchFolder;

// Bytes placed right after the template's zero; any write past the template text changes them.
const std::string kGuard = "GUARD";

struct Call {
    int32_t result = 0;
    std::string document;  // the buffer's text after the call
};

// Calls the export with the template in a buffer of exactly its length plus the
// zero, followed by guard bytes that must never change.
Call recognise(const std::string& front, const std::string& back, const std::string& text) {
    // The buffer has no spare room, so a reading longer than the template could only be written by
    // running into the guard.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    buffer.insert(buffer.end(), kGuard.begin(), kGuard.end());
    Call call;
    call.result = BubblisDoubleJson(front.c_str(), back.c_str(), buffer.data());
    EXPECT_EQ(std::string(buffer.end() - kGuard.size(), buffer.end()), kGuard);
    // data() stops at the first zero, so only the written reading, or the untouched template, is
    // kept.
    call.document = buffer.data();
    if (call.result == 0) {
        EXPECT_EQ(call.document, text) << "a failed call changed the buffer";
    }
    return call;
}

// Edits one member of the first side object of a template text.
std::string withSideMember(const std::string& text, const char* key, cJSON* value, int side = 0) {
    // The unique_ptr makes cJSON_Delete free the parsed tree on return.
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(text.c_str()), cJSON_Delete);
    cJSON* sideObject = cJSON_GetArrayItem(cJSON_GetObjectItem(root.get(), "s_Infos"), side);
    if (cJSON_GetObjectItem(sideObject, key) != nullptr) {
        // Replacing keeps the member in its place and adding puts it last; either call takes
        // ownership of value, so callers pass a newly created item.
        cJSON_ReplaceItemInObject(sideObject, key, value);
    } else {
        cJSON_AddItemToObject(sideObject, key, value);
    }
    char* printed = cJSON_PrintUnformatted(root.get());
    std::string result(printed);
    cJSON_free(printed);
    return result;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // When the text is not found, it comes back unchanged after the failed expectation, so the
    // case still runs.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string reading(const char* code, const char* info, const char* rate, const char* zkz,
                    const char* answer, const char* miss, const char* breach) {
    // Builds the expected reading in the export's member order; a null zkz leaves out d_Zkz, and
    // d_Type is always 3.
    std::string text = std::string(R"({"d_Code":)") + code + R"(,"d_Info":")" + info +
                       R"(","d_SubjectMatchingRate":")" + rate + '"';
    if (zkz != nullptr) {
        text += std::string(R"(,"d_Zkz":")") + zkz + '"';
    }
    return text + R"(,"d_Answer":")" + answer + R"(","d_miss":")" + miss + R"(","d_breach":")" +
           breach + R"(","d_Type":3})";
}

class DrawnSheetRecognition : public ::testing::Test {
  protected:
    std::string writePage(const DrawnSheet& sheet, const std::string& name = "front.png") {
        const std::string path = folder_.file(name);
        bubblis::testing::writeImage(path, sheet.page());
        return path;
    }
    ScratchFolder folder_;
};

TEST_F(DrawnSheetRecognition, ReadsStraightShiftedAndTurnedPages) {
    struct Case {
        const char* name;
        double rotation;
        cv::Point shift;
    };
    // Every case expects the same reading as the straight page: admission 2705, four items, absent
    // marked and breach not.
    const std::string expected = reading("1", "正常", "", "2705", "0100;1001;0000;0010", "1", "0");
    for (const Case& c : {Case{"Straight", 0.0, {0, 0}}, Case{"Shifted", 0.0, {11, -8}},
                          Case{"Turned", 0.9, {-5, 6}}, Case{"TurnedBack", -1.2, {3, 3}}}) {
        SCOPED_TRACE(c.name);
        DrawnSheet sheet;
        sheet.rotation = c.rotation;
        sheet.shift = c.shift;
        const Call call = recognise(writePage(sheet), "", sheet.templateText());
        EXPECT_EQ(call.result, 1);
        EXPECT_EQ(call.document, expected);
    }
}

TEST_F(DrawnSheetRecognition, ReportsTheLastErrorAndGoesOnWhereDesigned) {
    DrawnSheet sheet;
    const std::string front = writePage(sheet);
    const std::string text = sheet.templateText();
    // The text ends with ';', leaving an empty entry after the four anchors.
    const std::string fiveAnchors = "60,60&30,30;1110,60&30,30;60,1510&30,30;1110,1510&30,30;";
    struct Case {
        const char* name;
        std::string front;
        std::string back;
        std::string text;
        std::string expected;
    };
    // Each error still returns 1, with d_Code 2 and its message. A side that was not read leaves
    // admission, miss and breach empty, with one empty answer per template item (';;;' for four).
    // One anchor is enough, and an option far off the page blanks only the answers while the code
    // stays 1.
    const Case cases[] = {
        {"EmptyFrontPathSkipsTheSide", "", front, text,
         reading("1", "正常", "", "", ";;;", "", "")},
        {"UnreadableImage", folder_.file("missing.png"), front, text,
         reading("2", "读取图像文件失败", "", "", ";;;", "", "")},
        {"AnchorOfWidthZero", front, "",
         withSideMember(text, "loc_Rs", cJSON_CreateString(fiveAnchors.c_str())),
         reading("2", "试卷过于倾斜，重扫描", "", "", ";;;", "", "")},
        {"OneAnchor", front, "",
         withSideMember(text, "loc_Rs", cJSON_CreateString("1110,1510&30,30")),
         reading("1", "正常", "", "2705", "0100;1001;0000;0010", "1", "0")},
        {"AnchorFarOffThePage", front, "",
         withSideMember(text, "loc_Rs",
                        cJSON_CreateString("2147483647,-2147483648&2147483647,2147483647")),
         reading("2", "试卷过于倾斜，重扫描", "", "", ";;;", "", "")},
        {"OptionFarOffThePage", front, "", replaced(text, "A:220,620", "A:2147483647,-99999999999"),
         reading("1", "正常", "", "2705", ";;;", "1", "0")},
        {"NoAnchors", front, "", withSideMember(text, "loc_Rs", cJSON_CreateString("")),
         reading("2", "试卷过于倾斜，重扫描", "", "", ";;;", "", "")},
        {"MissingTitleImage", front, "",
         withSideMember(
             text, "s_Titles",
             cJSON_Parse(R"([{"title_R":"560,300&320,90","title_Image":"/nonexistent.png"}])")),
         reading("2", "找不到科目模板,需要人工确定", "0.000000", "2705", "0100;1001;0000;0010", "1",
                 "0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Call call = recognise(c.front, c.back, c.text);
        EXPECT_EQ(call.result, 1);
        EXPECT_EQ(call.document, c.expected);
    }
}

TEST_F(DrawnSheetRecognition, MatchesTheTitleAgainstItsImage) {
    DrawnSheet sheet;
    const cv::Mat page = sheet.page();
    const cv::Rect box = sheet.titleBox();
    const std::string titlePath = folder_.file("title.png");
    bubblis::testing::writeImage(
        titlePath, page(cv::Rect(box.x + 10, box.y + 10, box.width - 20, box.height - 20)));
    sheet.titleImage = titlePath;
    sheet.rotation = 0.4;
    const Call call = recognise(writePage(sheet), "", sheet.templateText());
    ASSERT_EQ(call.result, 1);
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(call.document.c_str()), cJSON_Delete);
    const char* rate =
        cJSON_GetStringValue(cJSON_GetObjectItem(root.get(), "d_SubjectMatchingRate"));
    ASSERT_NE(rate, nullptr);
    EXPECT_GT(std::stod(rate), 0.9) << rate;
    EXPECT_EQ(std::string(rate).size(), 8u);  // "%f": six decimals
}

TEST_F(DrawnSheetRecognition, BackSideAddsItsItemsAfterTheFront) {
    DrawnSheet front;
    DrawnSheet back;
    back.items = {"0001", "0110"};
    std::string text = front.templateText();
    // The back template is the front one without its admission block.
    std::unique_ptr<cJSON, void (*)(cJSON*)> backRoot(cJSON_Parse(back.templateText().c_str()),
                                                      cJSON_Delete);
    // Detaching moves the side out of backRoot; once it is added to root, only root's deleter
    // frees it.
    cJSON* backSide = cJSON_DetachItemFromArray(cJSON_GetObjectItem(backRoot.get(), "s_Infos"), 0);
    cJSON_DeleteItemFromObject(backSide, "zkz_Info");
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(text.c_str()), cJSON_Delete);
    cJSON_AddItemToArray(cJSON_GetObjectItem(root.get(), "s_Infos"), backSide);
    char* printed = cJSON_PrintUnformatted(root.get());
    text = printed;
    cJSON_free(printed);

    const Call call = recognise(writePage(front), writePage(back, "back.png"), text);
    EXPECT_EQ(call.result, 1);
    // The back's items follow the front's four, while d_Zkz, d_miss and d_breach come from the
    // front.
    EXPECT_EQ(call.document,
              reading("1", "正常", "", "2705", "0100;1001;0000;0010;0001;0110", "1", "0"));
}

TEST(DocumentRefusals, LeaveTheBufferUnchanged) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::string padding(200, 'p');
    // Each of these is refused with 0 and an unchanged buffer. They are empty text, broken JSON,
    // three sides, eleven groups on one side, and two texts too short for their readings. The
    // 200-byte padding leaves enough room that length cannot cause the first refusals.
    const Case cases[] = {
        {"Empty", ""},
        {"NotJson", "{\"s_Infos\": [" + padding},
        {"ThreeSides", R"({"s_Infos":[{},{},{}],"h_PID":")" + padding + "\"}"},
        {"ElevenGroups",
         R"({"s_Infos":[{"sub_Infos":[{},{},{},{},{},{},{},{},{},{},{}]}],"h_PID":")" + padding +
             "\"}"},
        {"ReadingLongerThanTheTemplate", "{}"},
        {"ReadingOneByteLonger",
         R"({"h_PID":"123456789012345678901234567890123456789012345678901234567890123456"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recognise("", "", c.text).result, 0);
    }
    // A null buffer is refused as well.
    EXPECT_EQ(BubblisDoubleJson("", "", nullptr), 0);
}

TEST(DocumentRefusals, ReadingThatJustFitsIsWritten) {
    const std::string empty = reading("1", "正常", "", nullptr, "", "", "");
    // A template text exactly as long as the reading it gives.
    std::string text = R"({"h_PID":")";
    // Pads h_PID so the whole text has the reading's length; the - 2 leaves room for the closing
    // quote and brace.
    text += std::string(empty.size() - text.size() - 2, 'x') + "\"}";
    ASSERT_EQ(text.size(), empty.size());
    const Call call = recognise("", "", text);
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.document, empty);
}

TEST_F(DrawnSheetRecognition, ConcurrentCallsReadAsSequentialOnes) {
    std::vector<std::string> fronts;
    std::vector<std::string> texts;
    std::vector<std::string> sequential;
    for (int i = 0; i < 4; ++i) {
        DrawnSheet sheet;
        // Shifts and item patterns differ per sheet, so results mixed up between threads would not
        // match.
        sheet.shift = {i * 3 - 4, 5 - i * 2};
        sheet.items = {i % 2 ? "1000" : "0001", "0110", i % 3 ? "0000" : "1111", "0100"};
        fronts.push_back(writePage(sheet, "front" + std::to_string(i) + ".png"));
        texts.push_back(sheet.templateText());
        // The results read one call at a time are the reference for the threaded calls.
        sequential.push_back(recognise(fronts.back(), "", texts.back()).document);
    }
    std::vector<std::string> concurrent(12);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                // In any given round the four threads read four different sheets, since (t +
                // round) % 4 differs for each t.
                const int sheet = (t + round) % 4;
                // A fresh copy for each call, since the export overwrites the template in the
                // buffer.
                std::string buffer = texts[sheet];
                BubblisDoubleJson(fronts[sheet].c_str(), "", buffer.data());
                // Each thread writes only its own slots t * 3 to t * 3 + 2, so no two threads
                // share one.
                concurrent[t * 3 + round] = buffer.c_str();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < 4; ++t) {
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(concurrent[t * 3 + round], sequential[(t + round) % 4]);
        }
    }
}

}  // namespace
