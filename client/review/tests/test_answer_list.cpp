#include "review/answer_list.h"

#include <gtest/gtest.h>

namespace tallisk {
namespace {

TEST(AnswerList, SplitsAndCollectsTheStoredText) {
    const QList<TAnswerRow> rows = SplitAnswers(QStringLiteral(" 1.A, 2.bc ,,3.*,4., 5 ,6.1.5"));
    const QList<TAnswerRow> expected = {{"1", "A"}, {"2", "bc"}, {"3", "*"},
                                        {"4", ""},  {"5", ""},   {"6", "1.5"}};
    EXPECT_EQ(rows, expected);
    // Lower case goes up, empty answers become open ones.
    EXPECT_EQ(CollectAnswers(rows), QStringLiteral("1.A,2.BC,3.*,4.*,5.*,6.1.5"));
    EXPECT_TRUE(SplitAnswers(QString()).isEmpty());
    EXPECT_EQ(CollectAnswers({}), QString());
}

TEST(AnswerList, RangeAddsOnlyMissingNumbers) {
    QList<TAnswerRow> rows = {{"2", "A"}, {"4", "B"}};
    EXPECT_EQ(AddAnswerRange(rows, 1, 5), 3);
    EXPECT_EQ(CollectAnswers(rows), QStringLiteral("2.A,4.B,1.*,3.*,5.*"));
    EXPECT_EQ(AddAnswerRange(rows, 6, 5), 0);
    EXPECT_EQ(AddAnswerRange(rows, 5, 5), 0);
}

TEST(AnswerList, CellsKeepOnlyTheOptionLetters) {
    const struct {
        const char* typed;
        const char* options;
        const char* kept;
    } cases[] = {
        {"bd", "ABCD", "BD"}, {"db", "ABCD", "BD"}, {"bbd", "ABCD", "BD"}, {"a,b", "ABCD", "AB"},
        {"1.", "ABCD", ""},   {"*", "ABCD", "*"},   {"e", "ABCD", ""},     {"a*", "ABCD", "A"},
        {"?", "ABCD", ""},    {"", "ABCD", ""},     {"tf", "TF", "TF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CleanAnswerCell(QString::fromUtf8(c.typed), QString::fromUtf8(c.options)),
                  QString::fromUtf8(c.kept))
            << c.typed;
    }
    for (const char* open : {"", " ", "*", "?"}) {
        EXPECT_TRUE(IsOpenAnswer(QString::fromUtf8(open))) << open;
    }
    EXPECT_FALSE(IsOpenAnswer(QStringLiteral("A")));
    EXPECT_TRUE(HasOpenAnswers(QStringLiteral("1.A,2.?")));
    EXPECT_FALSE(HasOpenAnswers(QStringLiteral("1.A,2.B")));
}

TEST(AnswerList, OptionLettersComeFromTheTemplate) {
    const QString text = QStringLiteral(R"({"s_Infos":[
        {"s_Flag":"1","sub_Infos":[{"sub_Items":[
            {"sub_Item_Num":"1","sub_Item_Ps":"A:1,1;B:2,2;C:3,3;D:4,4"},
            {"sub_Item_Num":2,"sub_Item_Ps":"T:1,1;F:2,2"}]}]},
        {"s_Flag":"0","sub_Infos":[{"sub_Items":[
            {"sub_Item_Num":"1","sub_Item_Ps":"E:5,5"}]}]}]})");
    const QHash<QString, QString> letters = OptionLettersByQuestion(text);
    EXPECT_EQ(letters.value("1"), QStringLiteral("ABCDE"));
    EXPECT_EQ(letters.value("2"), QStringLiteral("TF"));
    EXPECT_TRUE(OptionLettersByQuestion(QStringLiteral("{broken")).isEmpty());
}

}  // namespace
}  // namespace tallisk
