/*
 * Tests the functions that move template coordinate texts by an affine transform. Each move
 * function takes a key, a value text and a transform, and returns the moved text, or an empty text
 * when the value does not parse. One table drives every kind through a single loop. Separate tests
 * cover an option list that fails to pair, which throws ETemplateMove, and the bubble size,
 * rectangle parsing and printing.
 */
#include "review/template_moves.h"

#include <gtest/gtest.h>

namespace tallisk {
namespace {

// x' = x + 10, y' = y + 5.
const TTransform kShift = {1, 0, 10, 0, 1, 5};
// A quarter turn: x' = 1000 - y, y' = x.
const TTransform kTurn = {0, -1, 1000, 1, 0, 0};

using TMoveText = QString (*)(const QString&, const QString&, const TTransform&);

// All move functions share one signature, so a function pointer lets every kind run through the
// same loop. The transform is held by reference because kShift and kTurn are namespace constants
// that outlive the table.
TEST(TemplateMoves, EachKindOnATableOfValues) {
    const struct {
        const char* kind;
        TMoveText move;
        // Worked kTurn rect case: the origin (0,0) goes to (1000 - 0, 0) = (1000,0), and the size
        // (100,50) turns without the offset into (-50,100), giving "1000,0&-50,100".
        const TTransform& transform;
        const char* value;
        const char* moved;
    } cases[] = {
        {"point", MovePointText, kShift, "1,2", "11,7"},
        {"point", MovePointText, kShift, " 3 , -4 ", "13,1"},
        {"point", MovePointText, kShift, "1,2,3", ""},
        {"point", MovePointText, kShift, "1", ""},
        {"point", MovePointText, kShift, "a,b", ""},
        {"point", MovePointText, kShift, "", ""},
        {"rect", MoveRectText, kShift, "1,2&30,40", "11,7&30,40"},
        {"rect", MoveRectText, kTurn, "0,0&100,50", "1000,0&-50,100"},
        {"rect", MoveRectText, kShift, "1,2&30", ""},
        {"rect", MoveRectText, kShift, "1,2&30,40&5", ""},
        {"rect", MoveRectText, kShift, "1,x&30,40", ""},
        {"rect", MoveRectText, kShift, "", ""},
        {"rect list", MoveRectListText, kShift, "1,2&3,4;5,6&7,8", "11,7&3,4;15,11&7,8"},
        {"rect list", MoveRectListText, kShift, "1,2&3,4;", "11,7&3,4"},
        {"rect list", MoveRectListText, kShift, "1,2&3,4;bad", "11,7&3,4"},
        {"rect list", MoveRectListText, kShift, "", ""},
        {"point list", MovePointListText, kShift, "1,2;3,4", "11,7;13,9"},
        {"point list", MovePointListText, kShift, "1,2;3", "11,7"},
        {"options", MoveOptionListText, kShift, "A:1,2;B:3,4", "A:11,7;B:13,9"},
        {"options", MoveOptionListText, kShift, "T:1,2;F:3,4;", "T:11,7;F:13,9"},
        {"options", MoveOptionListText, kShift, "A:1,2;B:3", "A:11,7;B:"},
        {"options", MoveOptionListText, kShift, "", ""},
        {"block", MoveBlockText, kShift, "100,200&30,40", "110,205&30,40"},
        // A turned block is the box around its four turned corners.
        {"block", MoveBlockText, kTurn, "0,0&100,50", "950,0&50,100"},
        {"block", MoveBlockText, kShift, "100,200&30", ""},
    };
    for (const auto& c : cases) {
        // The key is always "k"; the streamed kind and value identify a failing row. For the
        // turned block, the corners (0,0), (100,0), (0,50) and (100,50) go to (1000,0),
        // (1000,100), (950,0) and (950,100), whose box is "950,0&50,100".
        EXPECT_EQ(c.move(QStringLiteral("k"), QString::fromUtf8(c.value), c.transform),
                  QString::fromUtf8(c.moved))
            << c.kind << " " << c.value;
    }
}

TEST(TemplateMoves, OptionListThatDoesNotPairStops) {
    // In both values an option name stands with no colon. In the table, "A:1,2;B:3" yields "B:"
    // without throwing, so a missing colon is what throws here.
    for (const char* value : {"A:1,2;B", "A:1,2;B:3,4;C"}) {
        try {
            MoveOptionListText(QStringLiteral("sub_Item_Ps"), QString::fromUtf8(value), kShift);
            // Reached only when the call returned instead of throwing.
            ADD_FAILURE() << value;
        } catch (const ETemplateMove& error) {
            // The message embeds the key and the raw value into fixed text.
            EXPECT_EQ(error.Message(),
                      QStringLiteral("计算【sub_Item_Ps】【%1】不成功,数据格式异常").arg(value));
        }
    }
}

TEST(TemplateMoves, BubbleSizeIsTheMovedRectangle) {
    const TTransform scale = {2, 0, 7, 0, 3, 9};
    // A pure shift leaves a size unchanged. The scale gives 2*32 = 64 and 3*18 = 54, and the
    // quarter turn gives (-18, 32) with no clipping to positive sizes. An empty point text gives
    // nullopt.
    EXPECT_EQ(MoveBubbleSize("w", "10,10", QSize(32, 18), kShift), QSize(32, 18));
    EXPECT_EQ(MoveBubbleSize("w", "10,10", QSize(32, 18), scale), QSize(64, 54));
    EXPECT_EQ(MoveBubbleSize("w", "10,10", QSize(32, 18), kTurn), QSize(-18, 32));
    EXPECT_EQ(MoveBubbleSize("w", "", QSize(32, 18), kShift), std::nullopt);
}

TEST(TemplateMoves, RectTextRoundTrip) {
    // Rectangle text is "x,y&w,h"; a missing part or an empty text gives nullopt, and RectText
    // prints negative numbers with a minus sign.
    EXPECT_EQ(ParseRectText("70,70&30,30"), QRect(70, 70, 30, 30));
    EXPECT_EQ(RectText(QRect(-3, 4, 5, 6)), QStringLiteral("-3,4&5,6"));
    EXPECT_EQ(ParseRectText("70,70&30"), std::nullopt);
    EXPECT_EQ(ParseRectText(""), std::nullopt);
}

}  // namespace
}  // namespace tallisk
