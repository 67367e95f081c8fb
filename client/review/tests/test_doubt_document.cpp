#include "review/doubt_document.h"

#include <gtest/gtest.h>

namespace tallisk {
namespace {

// Positions 1 and 2 (questions 1 and 2) on the front, 3 and 4 (questions 5
// and 6, the last a true/false item) on the back.
const char* const kTemplate = R"({"s_Infos":[
  {"s_Flag":"1","sub_Infos":[{"sub_Items":[
    {"sub_Item_Num":"1","sub_Item_Ps":"A:10,10;B:30,10;C:50,10;D:70,10"},
    {"sub_Item_Num":"2","sub_Item_Ps":"A:10,40;B:30,40;C:50,40;D:70,40"}]}]},
  {"s_Flag":"2","sub_Infos":[{"sub_Items":[
    {"sub_Item_Num":"5","sub_Item_Ps":"A:10,10;B:30,10;C:50,10;D:70,10"},
    {"sub_Item_Num":"6","sub_Item_Ps":"T:10,40;F:30,40"}]}]}]})";

QString Mark(const char* key, int value, int side, int option, QRect box, double level, int read) {
    return QStringLiteral(
               R"({"%1":%2,"side":%3,"option":%4,"box":[%5,%6,%7,%8],"level":%9,"read":%10})")
        .arg(QLatin1String(key))
        .arg(value)
        .arg(side)
        .arg(option)
        .arg(box.x())
        .arg(box.y())
        .arg(box.width())
        .arg(box.height())
        .arg(level)
        .arg(read);
}

// A document of the answer library (template positions) or of the engine
// (question numbers) doubting question 5 (an erased A, a clear B), question 6
// (unmeasured: located, no marks) and admission column 2 (digit 3 read).
QString Document(const char* itemKey) {
    const bool byPosition = QLatin1String(itemKey) == QLatin1String("position");
    const int five = byPosition ? 3 : 5;
    const int six = byPosition ? 4 : 6;
    QStringList marks;
    const double levels[] = {0.52, 0.97, 0.03, -0.04};
    for (int option = 0; option < 4; ++option) {
        marks << Mark("item", five, 1, option, QRect(412 + 40 * option, 903, 30, 18),
                      levels[option], option == 1 ? 1 : 0);
    }
    for (int digit = 0; digit < 10; ++digit) {
        marks << Mark("column", 2, 0, digit, QRect(120, 300 + 25 * digit, 20, 16),
                      digit == 3 ? 0.61 : 0.0, digit == 3 ? 1 : 0);
    }
    return QStringLiteral(
               R"({"item_Key":"%1","doubt_Items":[%2,%3],"doubt_Columns":[2],"mark_Level":60,)"
               R"("marks":[%4],"item_Boxes":[[1,0,400,200,170,24],[%2,1,405,898,165,28],)"
               R"([%3,1,405,940,90,28],[9,0,0,0,0,0],[2,2,1,1,5,5]]})")
        .arg(QLatin1String(itemKey))
        .arg(five)
        .arg(six)
        .arg(marks.join(u','));
}

TEST(DoubtDocument, BothLibrariesDocumentsGiveQuestionsColumnsAndTheirMeasures) {
    for (const char* itemKey : {"position", "number"}) {
        SCOPED_TRACE(itemKey);
        const TDoubtDocument doubts(Document(itemKey), QString::fromUtf8(kTemplate));
        ASSERT_TRUE(doubts.HasBoxes());
        ASSERT_EQ(doubts.Targets().size(), 3);
        EXPECT_EQ(doubts.Targets()[0].number, "5");
        EXPECT_EQ(doubts.Targets()[1].number, "6");
        EXPECT_EQ(doubts.Targets()[2].column, 2);

        const TDoubtTarget* five = doubts.Target("5");
        ASSERT_NE(five, nullptr);
        EXPECT_EQ(five->side, 1);
        EXPECT_EQ(five->box, QRect(405, 898, 165, 28)) << "the item's own box, not the options'";
        ASSERT_EQ(five->options.size(), 4);
        EXPECT_EQ(five->options[0].label, "A");
        EXPECT_DOUBLE_EQ(five->options[0].level, 0.52);
        EXPECT_FALSE(five->options[0].read);
        EXPECT_EQ(five->options[1].box, QRect(452, 903, 30, 18));
        EXPECT_DOUBLE_EQ(five->options[3].level, -0.04);
        EXPECT_EQ(five->Reading(), "B");

        // Unmeasured: where it lies, and nothing else.
        const TDoubtTarget* six = doubts.Target("6");
        ASSERT_NE(six, nullptr);
        EXPECT_TRUE(six->options.isEmpty());
        EXPECT_EQ(six->side, 1);
        EXPECT_EQ(six->box, QRect(405, 940, 90, 28));

        const TDoubtTarget* column = doubts.Target(QString(), 2);
        ASSERT_NE(column, nullptr);
        EXPECT_TRUE(column->IsColumn());
        ASSERT_EQ(column->options.size(), 10);
        EXPECT_EQ(column->options[7].label, "7");
        EXPECT_EQ(column->Reading(), "3");
        EXPECT_EQ(column->box, QRect(120, 300, 20, 25 * 9 + 16)) << "the digits' bounding box";
        EXPECT_EQ(doubts.Target(QString(), 1), nullptr);

        // Every item read is placed, on its side; boxes that place nothing are dropped.
        const QList<TSideBox> first = doubts.ItemBoxes("1");
        ASSERT_EQ(first.size(), 1);
        EXPECT_EQ(first[0].side, 0);
        EXPECT_EQ(first[0].box, QRect(400, 200, 170, 24));
        EXPECT_TRUE(doubts.ItemBoxes("2").isEmpty()) << "side 2 does not exist";
        EXPECT_TRUE(doubts.ItemBoxes("9").isEmpty());
    }
}

TEST(DoubtDocument, OptionLabelsComeFromTheTemplateByPositionOrNumber) {
    const QString document =
        QStringLiteral(R"({"item_Key":"%1","doubt_Items":[%2],"marks":[%3,%4]})");
    const struct {
        const char* itemKey;
        int key;
        const char* number;
        const char* labels;
    } cases[] = {
        {"position", 4, "6", "TF"},
        {"number", 6, "6", "TF"},
        {"position", 7, "#7", "AB"},  // beyond the template: named by itself, letters from A
        {"number", 8, "8", "AB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.itemKey) + " " + c.number);
        const TDoubtDocument doubts(
            document.arg(QLatin1String(c.itemKey))
                .arg(c.key)
                .arg(Mark("item", c.key, 0, 1, QRect(40, 10, 10, 10), 1.2, 1),
                     Mark("item", c.key, 0, 0, QRect(10, 10, 10, 10), 0.1, 0)),
            QString::fromUtf8(kTemplate));
        ASSERT_EQ(doubts.Targets().size(), 1);
        const TDoubtTarget& target = doubts.Targets()[0];
        EXPECT_EQ(target.number, c.number);
        ASSERT_EQ(target.options.size(), 2);
        EXPECT_EQ(target.options[0].label + target.options[1].label, c.labels)
            << "in option order, whatever the document's";
        EXPECT_EQ(target.box, QRect(10, 10, 40, 10)) << "no item box: the options' bounds";
    }
}

TEST(DoubtDocument, TextsThatAreNoKeptDocumentPlaceNothing) {
    const char* const texts[] = {
        "",
        "not json",
        R"({"doubt_Items":[3],"item_Boxes":[[3,0,1,1,9,9]]})",  // no item_Key
        R"({"item_Key":"row","doubt_Items":[3],"item_Boxes":[[3,0,1,1,9,9]]})",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const TDoubtDocument doubts(QString::fromUtf8(text), QString::fromUtf8(kTemplate));
        EXPECT_FALSE(doubts.HasBoxes());
        EXPECT_TRUE(doubts.Targets().isEmpty());
        EXPECT_TRUE(doubts.ItemBoxes("5").isEmpty());
    }
}

}  // namespace
}  // namespace tallisk
