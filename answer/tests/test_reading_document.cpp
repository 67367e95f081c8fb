/*
 * Tests printReading, which turns a WorkRecord into the reading JSON, and writeOverTemplate, which
 * copies that text over the caller's template buffer. The reading members come in a fixed order.
 * d_Zkz is present only for some front admission types, and answers from both sides are joined by
 * semicolons. The matching rate comes only from the front side's first title. writeOverTemplate
 * writes only when the reading fits within the template's length.
 */
#include "reading_document.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace bubblis {
namespace {

std::string printed(const WorkRecord& record) {
    const auto text = printReading(record);
    EXPECT_TRUE(text.has_value());
    // Gives an empty text when printReading has no value, so the comparisons fail rather than
    // throw.
    return text.value_or("");
}

void addItems(SideRecord& side, std::initializer_list<const char*> texts) {
    // Each call appends a new group to the side and adds its item texts in order.
    Group& group = side.groups[side.groupCount++];
    for (const char* text : texts) {
        group.items[group.itemCount++].text.assign(text);
    }
}

TEST(ReadingDocument, EmptyRecordPrintsEveryMemberInOrder) {
    const auto record = std::make_unique<WorkRecord>();
    // An empty record prints d_Code 1, empty strings and d_Type 3, with no d_Zkz member.
    EXPECT_EQ(printed(*record),
              R"({"d_Code":1,"d_Info":"正常","d_SubjectMatchingRate":"","d_Answer":"",)"
              R"("d_miss":"","d_breach":"","d_Type":3})");
}

TEST(ReadingDocument, AdmissionMemberDependsOnTheFrontType) {
    struct Case {
        int type;
        const char* expected;  // null: no d_Zkz member
    };
    // Types 0 and 4 give no member, type 1 gives the grid text, and types 2 and 3 give the code
    // text; the member sits between the matching rate and d_Answer.
    for (const Case& c :
         {Case{0, nullptr}, Case{1, R"("d_Zkz":"12?4")"}, Case{2, R"("d_Zkz":"CODE-7")"},
          Case{3, R"("d_Zkz":"CODE-7")"}, Case{4, nullptr}}) {
        SCOPED_TRACE(c.type);
        auto record = std::make_unique<WorkRecord>();
        record->sides[0].admission.type = c.type;
        record->sides[0].admission.gridText.assign("12?4");
        record->sides[0].admission.codeText.assign("CODE-7");
        record->sides[1].admission.type = 1;  // the back side's block never reaches the reading
        const std::string text = printed(*record);
        if (c.expected == nullptr) {
            EXPECT_EQ(text.find("d_Zkz"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find(std::string(R"("d_SubjectMatchingRate":"",)") + c.expected +
                                R"(,"d_Answer")"),
                      std::string::npos)
                << text;
        }
    }
}

TEST(ReadingDocument, AnswersJoinBothSidesKeepingEmptyItems) {
    auto record = std::make_unique<WorkRecord>();
    addItems(record->sides[0], {"0100", ""});
    addItems(record->sides[0], {"1"});
    addItems(record->sides[1], {"1001", ""});
    record->sides[0].absent.text.assign("1");
    record->sides[0].breach.text.assign("0");
    record->sides[1].absent.text.assign("0");
    // fail sets d_Code to 2 and d_Info to the given text, while the rest of the reading is still
    // printed.
    record->fail("准考证区域异常");
    EXPECT_EQ(printed(*record),
              R"({"d_Code":2,"d_Info":"准考证区域异常","d_SubjectMatchingRate":"",)"
              R"("d_Answer":"0100;;1;1001;","d_miss":"1","d_breach":"0","d_Type":3})");
}

TEST(ReadingDocument, MatchingRateIsTheFrontFirstTitleOnly) {
    auto record = std::make_unique<WorkRecord>();
    SideRecord& front = record->sides[0];
    front.titleCount = 2;
    front.titles[1].hasImage = true;
    front.titles[1].score = 0.25f;
    // A score on the second title alone is ignored: the rate stays empty while title 0 has no
    // image.
    EXPECT_NE(printed(*record).find(R"("d_SubjectMatchingRate":"")"), std::string::npos);

    front.titles[0].hasImage = true;
    front.titles[0].score = 0.8125f;
    // The score is printed with six decimals, so 0.8125 becomes 0.812500.
    EXPECT_NE(printed(*record).find(R"("d_SubjectMatchingRate":"0.812500")"), std::string::npos);
}

TEST(ReadingDocument, WritesOnlyWithinTheTemplateText) {
    const std::string reading = "0123456789";
    struct Case {
        std::size_t templateLength;
        bool written;
    };
    // The 10-character reading fits a template of 10 or 40 characters but not one of 9.
    for (const Case& c : {Case{9, false}, Case{10, true}, Case{40, true}}) {
        SCOPED_TRACE(c.templateLength);
        std::string buffer(c.templateLength, 'T');
        buffer += '\0';
        buffer += "guard";
        const std::string before = buffer;
        EXPECT_EQ(writeOverTemplate(reading, buffer.data(), c.templateLength), c.written);
        if (c.written) {
            EXPECT_EQ(std::string(buffer.c_str()), reading);
            // Everything from the template's end onward, its zero and the guard, stays as it was.
            EXPECT_EQ(buffer.substr(c.templateLength), before.substr(c.templateLength));
        } else {
            EXPECT_EQ(buffer, before);
        }
    }
}

}  // namespace
}  // namespace bubblis
