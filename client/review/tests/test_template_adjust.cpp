#include "review/template_adjust.h"
#include "review/template_moves.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "generator.h"
#include "layout_plans.h"

namespace tallisk {
namespace {

// Every kind of position on both sides and at the top; the back side comes
// first in the list, its bubble sizes are texts.
const char* kHandMade = R"({"h_PID":"P-1","h_PName_R1":"100,20&300,40","h_PName_R2":"",
"s_Infos":[
 {"s_Flag":"2","loc_Rs":"60,60&30,30;1490,60&30,30;60,2190&30,30","check_Rs":"",
  "page_Code_R":"","miss_R":"","breach_R":"",
  "zkz_Info":{"zkz_R":"","zkz_P_W":"30","zkz_P_H":"16","zkz_Ps":[]},
  "sub_Infos":[{"sub_R":"144,300&216,169","sub_P_W":"36","sub_P_H":"20",
   "sub_Items":[{"sub_Item_Num":"21","sub_Item_R":"146,300&15,24",
                 "sub_Item_Ps":"A:174,302;B:224,302"}]}],
  "subj_Infos":[]},
 {"s_Flag":"1","loc_Rs":"50,50&30,30;1500,50&30,30;50,2200&30,30;1500,2200&30,30",
  "check_Rs":"200,100&20,10;300,100&20,10","page_Code_R":"143,273&98,98",
  "miss_Style":1,"miss_R":"206,676&40,22","breach_R":"383,676&40,22",
  "s_Titles":[{"title_R":"562,68&529,137","title_Image":"old.png"}],
  "zkz_Info":{"zkz_R":"1162,260&368,426","zkz_C":1,"zkz_P_W":32,"zkz_P_H":18,
   "zkz_Ps":[{"zkz_item_R":"1172,362&40,314","zkz_item_Ps":"1176,366;1176,398"}]},
  "sub_Infos":[{"sub_Index":1,"sub_R":"144,898&216,169","sub_P_W":36,"sub_P_H":20,
   "sub_Extend":[{"sub_Corners":[{"sub_Corner_P":"140,890","sub_Corner_L_H":"140,890&30,2",
                                  "sub_Corner_L_V":"140,890&2,30"}]}],
   "sub_Items":[{"sub_Item_Num":"1","sub_Item_R":"146,898&15,24",
                 "sub_Item_Ps":"A:174,900;B:224,900;C:274,900"}]}],
  "subj_Infos":[{"subj_R":"130,1310&680,200",
   "subj_Items":[{"subj_Item_Rs":[{"subj_Item_R":"130,1310&300,100"}]}]}]}],
"subj_Optionals":[{"subj_P_W":30,"subj_P_H":16,
 "subj_GItems":[{"subj_GItem_Num_R":"900,1300&20,20","subj_GItem_P":"930,1300"}],
 "subj_Extend":[{"subj_Corners":[{"sub_Corner_P":"890,1290","sub_Corner_L_H":"890,1290&30,2",
                                  "sub_Corner_L_V":"890,1290&2,30"}]}]}]})";

QString HandMade() {
    return QString::fromUtf8(kHandMade);
}

QString GeneratedTemplate() {
    QTemporaryDir folder;
    sheetgen::writeLayoutFiles(sheetgen::builtInLayout(1), folder.path().toStdString());
    QFile file(folder.filePath("template.json"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QJsonObject ObjectOf(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QStringList KeysInOrder(const QString& text) {
    static const QRegularExpression key(QStringLiteral("\"(\\w+)\"\\s*:"));
    QStringList keys;
    for (auto match = key.globalMatch(text); match.hasNext();) {
        keys.append(match.next().captured(1));
    }
    return keys;
}

// A position text as its numbers, each element "x,y" or "x,y&w,h" with an
// optional "label:"; nullopt for any other text.
struct TPositionElement {
    QString label;
    QList<int> numbers;
};

std::optional<QList<TPositionElement>> PositionsOf(const QString& text) {
    static const QRegularExpression element(
        QStringLiteral("^(?:([^:;]+):)?(-?\\d+),(-?\\d+)(?:&(-?\\d+),(-?\\d+))?$"));
    QList<TPositionElement> elements;
    for (const QString& piece : text.split(u';', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = element.match(piece);
        if (!match.hasMatch()) {
            return std::nullopt;
        }
        TPositionElement e{match.captured(1), {}};
        for (int i = 2; i <= 5 && !match.captured(i).isEmpty(); ++i) {
            e.numbers.append(match.captured(i).toInt());
        }
        elements.append(e);
    }
    return elements;
}

// Every position in `moved` is the one in `original` shifted (sizes kept),
// up to 1 pixel; everything else is equal. Title images are not compared.
void ExpectShifted(const QJsonValue& original, const QJsonValue& moved, QPoint shift,
                   const QString& path) {
    ASSERT_EQ(original.type(), moved.type()) << path.toStdString();
    if (original.isObject()) {
        const QJsonObject a = original.toObject();
        const QJsonObject b = moved.toObject();
        EXPECT_EQ(a.keys(), b.keys()) << path.toStdString();
        for (auto it = a.begin(); it != a.end(); ++it) {
            if (it.key() != QLatin1String("title_Image")) {
                ExpectShifted(it.value(), b.value(it.key()), shift, path + u'.' + it.key());
            }
        }
    } else if (original.isArray()) {
        const QJsonArray a = original.toArray();
        const QJsonArray b = moved.toArray();
        ASSERT_EQ(a.size(), b.size()) << path.toStdString();
        for (qsizetype i = 0; i < a.size(); ++i) {
            ExpectShifted(a[i], b[i], shift, path + QStringLiteral("[%1]").arg(i));
        }
    } else if (original.isDouble()) {
        EXPECT_NEAR(original.toDouble(), moved.toDouble(), 1.0) << path.toStdString();
    } else if (original.isString()) {
        const std::optional<QList<TPositionElement>> from = PositionsOf(original.toString());
        const std::optional<QList<TPositionElement>> to = PositionsOf(moved.toString());
        if (!from) {
            EXPECT_EQ(original.toString(), moved.toString()) << path.toStdString();
            return;
        }
        ASSERT_TRUE(to && to->size() == from->size())
            << path.toStdString() << ": " << moved.toString().toStdString();
        for (qsizetype i = 0; i < from->size(); ++i) {
            const TPositionElement& f = (*from)[i];
            const TPositionElement& t = (*to)[i];
            EXPECT_EQ(f.label, t.label) << path.toStdString();
            ASSERT_EQ(f.numbers.size(), t.numbers.size()) << path.toStdString();
            const int expected[4] = {shift.x(), shift.y(), 0, 0};
            for (qsizetype n = 0; n < f.numbers.size(); ++n) {
                EXPECT_NEAR(t.numbers[n], f.numbers[n] + expected[n], 1)
                    << path.toStdString() << ": " << original.toString().toStdString() << " -> "
                    << moved.toString().toStdString();
            }
        }
    } else {
        EXPECT_EQ(original, moved) << path.toStdString();
    }
}

// The rows placed where the template has them, shifted per side.
QList<TAnchorRow> Placed(QList<TAnchorRow> rows, QPoint front, QPoint back) {
    for (TAnchorRow& row : rows) {
        const QRect rect = *ParseRectText(row.templateRect);
        row.placedRect = RectText(rect.translated(row.side == TSheetSide::Front ? front : back));
    }
    return rows;
}

TEST(TemplateAdjust, AnchorRowsFrontFirstInTemplateOrder) {
    const QList<TAnchorRow> rows = AnchorRows(HandMade());
    const QList<TAnchorRow> expected = {
        {TSheetSide::Front, 1, "50,50&30,30", "", 1},
        {TSheetSide::Front, 2, "1500,50&30,30", "", 1},
        {TSheetSide::Front, 3, "50,2200&30,30", "", 1},
        {TSheetSide::Front, 4, "1500,2200&30,30", "", 1},
        {TSheetSide::Back, 1, "60,60&30,30", "", 0},
        {TSheetSide::Back, 2, "1490,60&30,30", "", 0},
        {TSheetSide::Back, 3, "60,2190&30,30", "", 0},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(AnchorRows(QStringLiteral("{broken")).isEmpty());
}

// Each side moves by its own shift; the top-level positions by the last
// side's (the front of the hand-made template, the back of the generated).
TEST(TemplateAdjust, ShiftedAnchorsMoveEveryPositionOfTheirSide) {
    const struct {
        const char* name;
        QString text;
    } templates[] = {{"hand-made", HandMade()}, {"generated", GeneratedTemplate()}};
    const struct {
        QPoint front;
        QPoint back;
    } shifts[] = {{{0, 0}, {0, 0}}, {{10, 5}, {0, 0}}, {{0, 0}, {-4, 7}}, {{-12, 3}, {6, -9}}};
    for (const auto& t : templates) {
        ASSERT_FALSE(t.text.isEmpty()) << t.name;
        const QJsonObject original = ObjectOf(t.text);
        const QJsonArray sides = original.value("s_Infos").toArray();
        for (const auto& s : shifts) {
            SCOPED_TRACE(testing::Message()
                         << t.name << " front " << s.front.x() << "," << s.front.y() << " back "
                         << s.back.x() << "," << s.back.y());
            const TRecalculateResult result =
                Recalculate(t.text, Placed(AnchorRows(t.text), s.front, s.back), {});
            ASSERT_TRUE(result.ok) << result.error.toStdString();
            EXPECT_EQ(KeysInOrder(result.document), KeysInOrder(t.text));
            const QJsonObject moved = ObjectOf(result.document);
            QPoint last;
            for (qsizetype i = 0; i < sides.size(); ++i) {
                const bool front = sides[i].toObject().value("s_Flag").toString() == "1";
                last = front ? s.front : s.back;
                ExpectShifted(sides[i], moved.value("s_Infos").toArray()[i], last,
                              QStringLiteral("s_Infos[%1]").arg(i));
            }
            QJsonObject top = original;
            QJsonObject movedTop = moved;
            top.remove("s_Infos");
            movedTop.remove("s_Infos");
            ExpectShifted(top, movedTop, last, QStringLiteral("top"));
        }
    }
}

TEST(TemplateAdjust, OnlyTheFirstThreeAnchorsDefineTheMove) {
    const QString text = HandMade();
    QList<TAnchorRow> rows = Placed(AnchorRows(text), {10, 5}, {0, 0});
    QList<TAnchorRow> fourthAway = rows;
    fourthAway[3].placedRect = QStringLiteral("1700,2000&30,30");
    const TRecalculateResult expected = Recalculate(text, rows, {});
    const TRecalculateResult result = Recalculate(text, fourthAway, {});
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.document, expected.document);
}

TEST(TemplateAdjust, BubbleSizesScaleAndKeepTheirType) {
    const QString text = HandMade();
    QList<TAnchorRow> rows = AnchorRows(text);
    // The front twice as large from its first anchor on.
    for (TAnchorRow& row : rows) {
        QRect rect = *ParseRectText(row.templateRect);
        if (row.side == TSheetSide::Front) {
            rect.moveTopLeft(rect.topLeft() * 2);
        }
        row.placedRect = RectText(rect);
    }
    const TRecalculateResult result = Recalculate(text, rows, {});
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    const QJsonObject moved = ObjectOf(result.document);
    const QJsonObject back = moved["s_Infos"][0].toObject();
    const QJsonObject front = moved["s_Infos"][1].toObject();
    EXPECT_EQ(front["zkz_Info"]["zkz_P_W"], QJsonValue(64));
    EXPECT_EQ(front["zkz_Info"]["zkz_P_H"], QJsonValue(36));
    EXPECT_EQ(front["sub_Infos"][0]["sub_P_W"], QJsonValue(72));
    EXPECT_EQ(front["zkz_Info"]["zkz_R"], QJsonValue("2324,520&736,852"));
    EXPECT_EQ(front["sub_Infos"][0]["sub_Items"][0]["sub_Item_Ps"],
              QJsonValue("A:348,1800;B:448,1800;C:548,1800"));
    // Texts stay texts on the back, which did not move.
    EXPECT_NEAR(back["sub_Infos"][0]["sub_P_W"].toString().toInt(), 36, 1);
    EXPECT_TRUE(back["zkz_Info"]["zkz_P_W"].isString());
    // The optional groups follow the last side: the front.
    EXPECT_EQ(moved["subj_Optionals"][0]["subj_P_W"], QJsonValue(60));
    EXPECT_EQ(moved["subj_Optionals"][0]["subj_GItems"][0]["subj_GItem_P"],
              QJsonValue("1860,2600"));
}

TEST(TemplateAdjust, TitlesAreCutAtTheirMovedPlace) {
    const QString text = HandMade();
    QList<QPair<TSheetSide, QRect>> cuts;
    QStringList stages;
    TRecalculateCallbacks callbacks;
    callbacks.progress = [&](const QString& stage) { stages.append(stage); };
    callbacks.cutTitle = [&](TSheetSide side, const QRect& rect) {
        cuts.append({side, rect});
        return QStringLiteral("/t/A_1.jpg");
    };
    const TRecalculateResult result =
        Recalculate(text, Placed(AnchorRows(text), {10, 5}, {0, 0}), callbacks);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    ASSERT_EQ(cuts.size(), 1);
    EXPECT_EQ(cuts[0].first, TSheetSide::Front);
    EXPECT_NEAR(cuts[0].second.x(), 572, 1);
    EXPECT_NEAR(cuts[0].second.y(), 73, 1);
    EXPECT_EQ(ObjectOf(result.document)["s_Infos"][1]["s_Titles"][0]["title_Image"],
              QJsonValue("/t/A_1.jpg"));
    EXPECT_EQ(stages,
              QStringList({"正在重新计算反面图像位置....", "正在重新计算正面图像位置...."}));

    callbacks.cutTitle = [](TSheetSide, const QRect&) { return QString(); };
    EXPECT_FALSE(Recalculate(text, Placed(AnchorRows(text), {}, {}), callbacks).ok);
}

TEST(TemplateAdjust, RunsThatStopWithTheirMessage) {
    const QString twoAnchors = HandMade().replace("\"60,60&30,30;1490,60&30,30;60,2190&30,30\"",
                                                  "\"60,60&30,30;1490,60&30,30\"");
    QString tenAnchors = HandMade();
    tenAnchors.replace("\"50,50&30,30;", "\"50,50&30,30;" + QString("9,9&3,3;").repeated(6));
    const QString badOptions = HandMade().replace("A:174,302;B:224,302", "A:174,302;B");
    const struct {
        const char* name;
        QString text;
        QString message;
    } cases[] = {
        {"two anchors", twoAnchors, "单面图像定位点数量小于3个，操作中止！"},
        {"ten anchors", tenAnchors, "单面图像定位点数量大于9个，操作中止！"},
        {"options", badOptions, "计算【sub_Item_Ps】【A:174,302;B】不成功,数据格式异常"},
        {"no sides", "{\"s_Infos\":[]}", "模板数据异常，没有图像面信息！"},
    };
    for (const auto& c : cases) {
        const TRecalculateResult result =
            Recalculate(c.text, Placed(AnchorRows(c.text), {}, {}), {});
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.error, c.message) << c.name;
        EXPECT_TRUE(result.document.isEmpty()) << c.name;
    }

    // Three anchors on one line give no transform.
    QList<TAnchorRow> rows = Placed(AnchorRows(HandMade()), {}, {});
    rows[2].placedRect = QStringLiteral("2950,50&30,30");
    EXPECT_EQ(Recalculate(HandMade(), rows, {}).error, QStringLiteral("调用MaskPoisition不成功"));
}

TEST(TemplateAdjust, AnUnplacedAnchorIsNamed) {
    QList<TAnchorRow> rows = Placed(AnchorRows(HandMade()), {}, {});
    rows[5].placedRect.clear();
    const TRecalculateResult result = Recalculate(HandMade(), rows, {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.missingRow, 5);
    EXPECT_EQ(result.error, QStringLiteral("请调整定位点到正确位置"));
}

}  // namespace
}  // namespace tallisk
