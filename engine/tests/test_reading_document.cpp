#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "reading_document.h"
#include "temp_folder.h"
#include "template_document.h"

namespace corvex {
namespace {

std::string printed(const Reading& reading) {
    char* text = printReading(reading);
    if (text == nullptr) {
        ADD_FAILURE() << "no reading printed";
        return {};
    }
    std::string copy(text);
    cJSON_free(text);
    return copy;
}

TEST(ReadingDocument, PrintedByteForByte) {
    struct Row {
        const char* name;
        Reading reading;
        std::string expected;
    };
    // "无" is the UTF-8 bytes E6 97 A0.
    const std::string head = "{\"d_Code\":1,\"d_Info\":\"\xE6\x97\xA0\",";
    const Row rows[] = {
        {"example",
         {"12*4*6", "1.0100,2.1001", 1},
         head + "\"d_Zkz\":\"12*4*6\",\"d_Answer\":\"1.0100,2.1001\",\"d_miss\":1,"
                "\"d_breach\":0,\"d_Type\":1}"},
        {"empty",
         {"", "", 0},
         head + "\"d_Zkz\":\"\",\"d_Answer\":\"\",\"d_miss\":0,\"d_breach\":0,\"d_Type\":1}"},
        {"escapes",
         {"a\"b\\c/d", "\n\r\t\b\f\x01\x1f\x7f", 0},
         head + "\"d_Zkz\":\"a\\\"b\\\\c/d\",\"d_Answer\":\"\\n\\r\\t\\b\\f\\u0001\\u001f\x7f\","
                "\"d_miss\":0,\"d_breach\":0,\"d_Type\":1}"},
        {"high bytes copied",
         {"\xCE\xDE\x80\xFF", "\xE6\x97\xA0", 0},
         head + "\"d_Zkz\":\"\xCE\xDE\x80\xFF\",\"d_Answer\":\"\xE6\x97\xA0\",\"d_miss\":0,"
                "\"d_breach\":0,\"d_Type\":1}"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(printed(row.reading), row.expected) << row.name;
    }
}

class ReadingLog : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.valid());
        dir_ = temp_.path();
    }
    test_support::TempFolder temp_{"corvex-reading"};
    std::filesystem::path dir_;
};

TEST_F(ReadingLog, IndentedCopyAppendedWithLineBreak) {
    const std::string indented =
        "{\n"
        "\t\"d_Code\":\t1,\n"
        "\t\"d_Info\":\t\"\xE6\x97\xA0\",\n"
        "\t\"d_Zkz\":\t\"12*4*6\",\n"
        "\t\"d_Answer\":\t\"1.0100\",\n"
        "\t\"d_miss\":\t1,\n"
        "\t\"d_breach\":\t0,\n"
        "\t\"d_Type\":\t1\n"
        "}";
    const Reading reading{"12*4*6", "1.0100", 1};
    EXPECT_EQ(printReadingIndented(reading), indented);

    const TraceLog log(dir_);
    logReading(reading, &log);
    logReading(reading, &log);
    logReading(reading, nullptr);
    logReading(reading, std::make_unique<TraceLog>().get());  // disabled: writes nothing
    std::ifstream in(dir_ / TraceLog::kReadingLogName, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), indented + "\n" + indented + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / TraceLog::kTemplateLogName));
}

ItemRecord answered(int number, const char* text) {
    ItemRecord item;
    item.number = number;
    item.text = text;
    return item;
}

TEST(ReadingDocument, AnswerText) {
    struct Row {
        const char* name;
        std::vector<ItemRecord> front;
        std::vector<ItemRecord> back;
        const char* expected;
    };
    const Row rows[] = {
        {"no items", {}, {}, ""},
        {"one item", {answered(7, "0100")}, {}, "7.0100"},
        {"in list order", {answered(2, "1001"), answered(1, "0100")}, {}, "2.1001,1.0100"},
        {"blank and multiple", {answered(1, "0000"), answered(2, "1101")}, {}, "1.0000,2.1101"},
        {"back only", {}, {answered(31, "10"), answered(32, "01")}, "31.10,32.01"},
        {"front then back", {answered(1, "1")}, {answered(2, "0")}, "1.1,2.0"},
        {"negative number", {answered(-3, "01")}, {}, "-3.01"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(formatAnswer(row.front, row.back), row.expected) << row.name;
        if (row.back.empty()) {
            EXPECT_EQ(formatAnswer(row.front), row.expected) << row.name;
        }
    }
}

// The question number of a template item given as the JSON string 7 prints
// as "7." in the answer.
TEST(ReadingDocument, QuestionNumberFromTemplate) {
    const char* text =
        R"({"h_PID":"P","h_PName_1":"","h_PName_2":"","h_PName_R2":"","s_Infos":[{)"
        R"("s_Flag":1,"loc_Rs":"","check_Rs":"","page_Code_R":"","miss_Style":1,"miss_R":"",)"
        R"("sub_Infos":[{"sub_Index":1,"sub_R":"","sub_P_Layout":1,"sub_P_Style":1,)"
        R"("sub_P_W":10,"sub_P_H":10,"sub_Items":[{"sub_Item_Num":"7","sub_Item_R":"1,2&3,4",)"
        R"("sub_Item_Type":1,"sub_Item_Ps":"A:1,1;B:2,2;C:3,3;D:4,4"}]}]}]})";
    TemplateResult parsed = parseTemplate(text, nullptr);
    ASSERT_EQ(parsed.status, TemplateStatus::Ok) << parsed.error;
    ASSERT_EQ(parsed.front.items.size(), 1u);
    parsed.front.items[0].text = "0100";
    EXPECT_EQ(formatAnswer(parsed.front.items, parsed.back.items), "7.0100");
}

}  // namespace
}  // namespace corvex
