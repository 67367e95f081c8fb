/*
 * Tests parseTemplate against JSON template text that small string builders put together. A
 * parameterized table of documents checks four things for each one: the front and back SideRecord
 * it fills, the status it returns, a fragment of its error message, and whatever extra checks that
 * case adds. Separate tests cover the holding of extreme numbers, the rectangle and list grammars
 * called directly, and the trace log. The builders compose bottom up: items go into groups,
 * columns go into the zkz object, both go into a side, and sides go into doc, all as raw JSON text
 * produced by Obj::str. The TraceFolder fixture saves the log-folder environment variable and
 * restores it after each of its tests.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "temp_folder.h"
#include "template_document.h"

namespace corvex {
namespace {

// ---------------------------------------------------------------------------
// Template builders. Values are raw JSON text; member order is kept, so a
// member put in front of another of the same name (any case) is the one read.

std::string q(const std::string& s) {
    // Adds quotes without escaping anything; every text passed here is digits, signs, commas, '&',
    // ';', ':' or letters.
    return "\"" + s + "\"";
}

// Joins elements that are already JSON text; an empty vector gives "[]", which the
// SideListNotArray and SideNotObject cases later find and replace.
std::string arr(const std::vector<std::string>& elements) {
    std::string out = "[";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        out += (i ? "," : "") + elements[i];
    }
    return out + "]";
}

// Keeps members as an ordered list of key and raw JSON value, so a case can place a member exactly
// or hold two keys that differ only in case; a map would sort and merge them.
struct Obj {
    std::vector<std::pair<std::string, std::string>> members;

    // Compares keys with exact case, replaces only the first match in place and keeps its
    // position; any other key is appended, so set("MISS_STYLE") next to "miss_Style" adds a second
    // member.
    Obj& set(const std::string& key, const std::string& raw) {
        for (auto& m : members) {
            if (m.first == key) {
                m.second = raw;
                return *this;
            }
        }
        members.emplace_back(key, raw);
        return *this;
    }
    // Inserts at the start without looking for duplicates, which puts this member ahead of any
    // same-named one for a reader that takes the first match.
    Obj& front(const std::string& key, const std::string& raw) {
        members.insert(members.begin(), {key, raw});
        return *this;
    }
    // Drops every member with exactly this key; the error cases use it to make a required key go
    // missing.
    Obj& erase(const std::string& key) {
        std::erase_if(members, [&](const auto& m) { return m.first == key; });
        return *this;
    }
    // Renames every exact match while keeping its value and position, so a lookup that ignores
    // case should still find it.
    Obj& rename(const std::string& key, const std::string& to) {
        for (auto& m : members) {
            if (m.first == key) {
                m.first = to;
            }
        }
        return *this;
    }
    // Values are pasted in verbatim, so a raw "{}", "true", "null" or "[3]" gives the member that
    // JSON type, which the type-error cases rely on.
    std::string str() const {
        std::string out = "{";
        for (std::size_t i = 0; i < members.size(); ++i) {
            out += (i ? "," : "") + q(members[i].first) + ":" + members[i].second;
        }
        return out + "}";
    }
};

// sub_Item_Num is written as a quoted string and sub_Item_Type as a bare number, which is the form
// each must have. The default options give four corners, (110,205) to (170,205), so marks.count is
// 4.
Obj item(int num, const std::string& options = "A:110,205;B:130,205;C:150,205;D:170,205") {
    return Obj{{{"sub_Item_Num", q(std::to_string(num))},
                {"sub_Item_R", q("100,200&80,20")},
                {"sub_Item_Type", "1"},
                {"sub_Item_Ps", q(options)}}};
}

// The group's sub_P_W 16, sub_P_H 10 and sub_P_Style 2 show up as every item's mark width, height
// and style. sub_Index is one-based: index 1 reads as groupIndex 0.
Obj group(int index, const std::vector<Obj>& items) {
    std::vector<std::string> texts;
    for (const Obj& i : items) {
        texts.push_back(i.str());
    }
    return Obj{{{"sub_Index", std::to_string(index)},
                {"sub_R", q("90,190&200,100")},
                {"sub_P_Layout", "1"},
                {"sub_P_Style", "2"},
                {"sub_P_W", "16"},
                {"sub_P_H", "10"},
                {"sub_Items", arr(texts)}}};
}

// Ten bubbles of one column at x, digit d at y = 100 + 20 d.
std::string columnPoints(int x) {
    // For x = 60 this gives "60,100;60,120;...;60,280": ten points joined by nine semicolons, the
    // exact count one column must give.
    std::string out;
    for (int d = 0; d < 10; ++d) {
        out += (d ? ";" : "") + std::to_string(x) + "," + std::to_string(100 + 20 * d);
    }
    return out;
}

// The box starts at y 95 and is 210 high, so it spans the bubbles from y 100 to y 280.
Obj column(int x) {
    return Obj{
        {{"zkz_item_R", q(std::to_string(x) + ",95&20,210")}, {"zkz_item_Ps", q(columnPoints(x))}}};
}

// zkz_C is set to the number of columns passed in, so the grid expects ten bubbles per column;
// zkz({60, 90}) gives 20 bubbles.
Obj zkz(const std::vector<int>& columnXs) {
    std::vector<std::string> columns;
    for (int x : columnXs) {
        columns.push_back(column(x).str());
    }
    return Obj{{{"zkz_R", q("50,60&300,260")},
                {"zkz_C", std::to_string(columnXs.size())},
                {"zkz_Type", "1"},
                {"zkz_P_Type", "1"},
                {"zkz_P_Style", "3"},
                {"zkz_P_W", "18"},
                {"zkz_P_H", "12"},
                {"zkz_Ps", arr(columns)}}};
}

// Holds the side keys that the error cases show to be required, but leaves out zkz_Info and
// sub_Infos, which may be absent. check_Rs only has to be present: the log test gives it an object
// and parsing still succeeds.
Obj side() {
    return Obj{{{"s_Flag", q("front")},
                {"loc_Rs", q("10,10&30,30;1000,10&40,40;10,1400&30,30")},
                {"check_Rs", q("")},
                {"page_Code_R", q("500,20&120,120")},
                {"miss_Style", "1"},
                {"miss_R", q("700,300&40,20")}}};
}

// The reference side checked in full by FullFrontSide: a two-column grid at x 60 and 90, plus one
// group with items 1 and 2.
Obj fullSide() {
    return side()
        .set("zkz_Info", zkz({60, 90}).str())
        .set("sub_Infos", arr({group(1, {item(1), item(2)}).str()}));
}

// Element 0 of s_Infos becomes the front side and every later element is merged into the back; the
// header keys must be present but fill no SideRecord.
std::string doc(const std::vector<Obj>& sides) {
    std::vector<std::string> texts;
    for (const Obj& s : sides) {
        texts.push_back(s.str());
    }
    return Obj{{{"h_PID", q("P1")},
                {"h_PName_1", q("Maths")},
                {"h_PName_2", q("A")},
                {"h_PName_R2", "3"},
                {"s_Infos", arr(texts)}}}
        .str();
}

std::string docWith(const Obj& front) {
    return doc({front});
}

// Turns a braced list into a vector so that EXPECT_EQ can compare it with a SideRecord's point
// vector.
std::vector<cv::Point> pts(std::initializer_list<cv::Point> list) {
    return list;
}

// Checks the fields that the cases need to be empty. The back is expected empty when only one side
// is given, and both sides are expected empty on NotJson and TemplateError.
bool isEmpty(const SideRecord& s) {
    return s.anchorCount == 0 && s.anchorCorners.empty() && s.pageCodeBox == cv::Rect() &&
           s.absentMarks.empty() && !s.grid.present && s.grid.marks.corners.empty() &&
           s.items.empty() && s.itemCount == 0;
}

// ---------------------------------------------------------------------------
// One table: a template text and what it must give.

struct Case {
    std::string name;
    std::string text;
    TemplateStatus status = TemplateStatus::Ok;
    // Left empty for all other statuses; an empty fragment would match any message.
    std::string errorPart;  // TemplateError: a part of the message
    // Runs for every case, including the error ones, where it is bothEmpty.
    std::function<void(const TemplateResult&)> check;
};

// Lets gtest print a case by its name instead of dumping the whole Case, template text included.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::vector<Case> templateCases() {
    using S = TemplateStatus;
    std::vector<Case> c;

    c.push_back(
        {"FullFrontSide", docWith(fullSide()), S::Ok, "", [](const TemplateResult& r) {
             // Anchor width and height come from the first loc_Rs rectangle, and anchorCorners
             // holds each rectangle's top-left point.
             const SideRecord& f = r.front;
             EXPECT_EQ(f.pageCodeBox, cv::Rect(500, 20, 120, 120));
             EXPECT_EQ(f.anchorCount, 3);
             EXPECT_EQ(f.anchorWidth, 30);
             EXPECT_EQ(f.anchorHeight, 30);
             EXPECT_EQ(f.anchorCorners, pts({{10, 10}, {1000, 10}, {10, 1400}}));
             // miss_R gives one absent-mark block: its corner is the box's top-left and its size
             // is the box's width and height.
             ASSERT_EQ(f.absentMarks.size(), 1u);
             const MarkBlock& miss = f.absentMarks[0];
             EXPECT_EQ(miss.count, 1);
             EXPECT_EQ(miss.width, 40);
             EXPECT_EQ(miss.height, 20);
             EXPECT_EQ(miss.style, 1);
             EXPECT_EQ(miss.layout, 1);
             EXPECT_EQ(miss.corners, pts({{700, 300}}));
             EXPECT_EQ(miss.state, 0);
             const AdmissionGrid& g = f.grid;
             EXPECT_TRUE(g.present);
             EXPECT_EQ(g.type, 1);
             EXPECT_EQ(g.columns, 2);
             EXPECT_EQ(g.rows, 10);
             EXPECT_EQ(g.bubbleTotal, 20);
             EXPECT_EQ(g.box, cv::Rect(50, 60, 300, 260));
             EXPECT_EQ(g.templateBox, g.box);
             EXPECT_EQ(g.state, 0);
             EXPECT_EQ(g.marks.count, 20);
             EXPECT_EQ(g.marks.width, 18);
             EXPECT_EQ(g.marks.height, 12);
             EXPECT_EQ(g.marks.style, 3);
             EXPECT_EQ(g.marks.layout, 2);
             ASSERT_EQ(g.marks.corners.size(), 20u);
             // Corners run column by column: for k = 13 the column is 13 / 10 = 1, so x is 90, and
             // the digit is 3, so y is 100 + 60 = 160.
             for (int k = 0; k < 20; ++k) {  // column k / 10, digit k % 10
                 EXPECT_EQ(g.marks.corners[k],
                           cv::Point(k / 10 == 0 ? 60 : 90, 100 + 20 * (k % 10)))
                     << "bubble " << k;
             }
             ASSERT_EQ(f.items.size(), 2u);
             EXPECT_EQ(f.itemCount, 2);
             for (int i = 0; i < 2; ++i) {
                 const ItemRecord& it = f.items[i];
                 EXPECT_EQ(it.kind, 1);
                 EXPECT_EQ(it.number, i + 1);
                 // Group index 1 in the template becomes 0; itemsInGroup counts the items of that
                 // group, which is 2 here.
                 EXPECT_EQ(it.groupIndex, 0);
                 EXPECT_EQ(it.itemsInGroup, 2);
                 EXPECT_EQ(it.state, 0);
                 EXPECT_EQ(it.type, 1);
                 EXPECT_EQ(it.box, cv::Rect(100, 200, 80, 20));
                 EXPECT_EQ(it.marks.count, 4);
                 EXPECT_EQ(it.marks.width, 16);
                 EXPECT_EQ(it.marks.height, 10);
                 EXPECT_EQ(it.marks.style, 2);
                 EXPECT_EQ(it.marks.layout, 1);
                 EXPECT_EQ(it.marks.corners, pts({{110, 205}, {130, 205}, {150, 205}, {170, 205}}));
                 EXPECT_TRUE(it.text.empty());
             }
             EXPECT_TRUE(isEmpty(r.back));
         }});

    // LOC_RS and ZKZ_INFO are found despite their case. Three style keys follow in the order
    // Miss_Style 7, miss_Style 1, MISS_STYLE 9, and only the first is read.
    c.push_back({"KeysIgnoreCaseFirstMatchWins",
                 docWith(fullSide()
                             .rename("loc_Rs", "LOC_RS")
                             .rename("zkz_Info", "ZKZ_INFO")
                             .front("Miss_Style", "7")
                             .set("MISS_STYLE", "9")),
                 S::Ok, "", [](const TemplateResult& r) {
                     EXPECT_EQ(r.front.anchorCount, 3);
                     EXPECT_TRUE(r.front.grid.present);
                     EXPECT_EQ(r.front.absentMarks.at(0).style, 7);
                 }});

    // Number: leading digits of the value printed as JSON; a JSON string
    // prints with its quote and reads 0.
    c.push_back(
        {"NumberLeadingDigits",
         docWith(
             side()
                 .set("miss_Style", "3.7")
                 .set("zkz_Info", zkz({60}).set("zkz_P_W", q("18")).set("zkz_P_H", "-2.9").str())
                 .set("sub_Infos", arr({group(1, {item(1).set("sub_Item_Type", "2.5e-3")})
                                            .set("sub_P_W", "1e20")
                                            .set("sub_P_H", "12.0")
                                            .str()}))),
         S::Ok, "", [](const TemplateResult& r) {
             // "3.7" yields its leading digits, 3, so fractions are cut off toward zero rather
             // than rounded, as "-2.9" giving -2 also shows.
             EXPECT_EQ(r.front.absentMarks.at(0).style, 3);
             EXPECT_EQ(r.front.grid.marks.width, 0);    // JSON string
             EXPECT_EQ(r.front.grid.marks.height, -2);  // "-2.9"
             const ItemRecord& it = r.front.items.at(0);
             EXPECT_EQ(it.marks.width, 1);    // printed "1e+20"
             EXPECT_EQ(it.marks.height, 12);  // printed "12"
             EXPECT_EQ(it.type, 0);           // printed "0.0025"
         }});

    // Each quoted item number reads an optional sign and then leading digits: "12abc" gives 12,
    // "+7" gives 7, and "" gives 0.
    c.push_back(
        {"QuotedNumber",
         docWith(side().set("sub_Infos", arr({group(1, {item(0).set("sub_Item_Num", q("12abc")),
                                                        item(0).set("sub_Item_Num", q("-4")),
                                                        item(0).set("sub_Item_Num", q("")),
                                                        item(0).set("sub_Item_Num", q("+7"))})
                                                  .str()}))),
         S::Ok, "", [](const TemplateResult& r) {
             ASSERT_EQ(r.front.items.size(), 4u);
             EXPECT_EQ(r.front.items[0].number, 12);
             EXPECT_EQ(r.front.items[1].number, -4);
             EXPECT_EQ(r.front.items[2].number, 0);
             EXPECT_EQ(r.front.items[3].number, 7);
         }});

    c.push_back(
        {"RectangleSplitRules",
         docWith(side()
                     .set("page_Code_R", q("1,2,3&4,5"))
                     .set("miss_R", q("+5,-6&7"))
                     .set("sub_Infos", arr({group(1, {item(1).set("sub_Item_R", q(""))}).str()}))),
         S::Ok, "", [](const TemplateResult& r) {
             // y is "2,3" up to the '&', w and h split at the comma after it.
             EXPECT_EQ(r.front.pageCodeBox, cv::Rect(1, 2, 4, 5));
             // "+5,-6&7" has no comma after the '&', so 7 becomes the width and the height stays
             // 0.
             EXPECT_EQ(r.front.absentMarks.at(0).corners, pts({{5, -6}}));
             EXPECT_EQ(r.front.absentMarks.at(0).width, 7);
             EXPECT_EQ(r.front.absentMarks.at(0).height, 0);
             // An empty sub_Item_R string yields an all-zero box, not an error.
             EXPECT_EQ(r.front.items.at(0).box, cv::Rect());
         }});

    // A list is split only when it holds a ';', so a single anchor without one gives no anchors
    // and leaves the size at 0.
    c.push_back({"AnchorListWithoutSemicolonIsEmpty",
                 docWith(side().set("loc_Rs", q("10,10&30,30"))), S::Ok, "",
                 [](const TemplateResult& r) {
                     EXPECT_EQ(r.front.anchorCount, 0);
                     EXPECT_EQ(r.front.anchorWidth, 0);
                     EXPECT_TRUE(r.front.anchorCorners.empty());
                 }});

    // Three semicolons give four pieces; the empty second and trailing pieces read as (0,0) and
    // still count as anchors.
    c.push_back({"AnchorListEmptyPiecesReadZero",
                 docWith(side().set("loc_Rs", q("1,2&3,4;;5,6&70,80;"))), S::Ok, "",
                 [](const TemplateResult& r) {
                     EXPECT_EQ(r.front.anchorCount, 4);
                     // The size of the third rectangle, 70 by 80, is never used.
                     EXPECT_EQ(r.front.anchorWidth, 3);  // the first rectangle's size
                     EXPECT_EQ(r.front.anchorHeight, 4);
                     EXPECT_EQ(r.front.anchorCorners, pts({{1, 2}, {0, 0}, {5, 6}, {0, 0}}));
                 }});

    // Any text up to a ':' in a piece is dropped, so the label "BB", the unlabeled "5,6" and the
    // empty label in ":7,8" all give a plain point.
    c.push_back(
        {"OptionLabelsIgnored",
         docWith(side().set(
             "sub_Infos",
             arr({group(1, {item(1, "A:1,2;BB:3,4;5,6;:7,8"), item(2, "A:10,20")}).str()}))),
         S::Ok, "", [](const TemplateResult& r) {
             ASSERT_EQ(r.front.items.size(), 2u);
             EXPECT_EQ(r.front.items[0].marks.corners, pts({{1, 2}, {3, 4}, {5, 6}, {7, 8}}));
             EXPECT_EQ(r.front.items[0].marks.count, 4);
             // "A:10,20" has no ';', so it is not split and the item gets no options.
             EXPECT_EQ(r.front.items[1].marks.count, 0);  // a single option: none
             EXPECT_TRUE(r.front.items[1].marks.corners.empty());
         }});

    // Without zkz_R nothing else of the object is read, not even bad values.
    c.push_back({"AdmissionBlockWithoutBox",
                 docWith(side().set("zkz_Info", Obj{{{"zkz_C", "{}"}, {"zkz_Ps", "7"}}}.str())),
                 S::Ok, "", [](const TemplateResult& r) {
                     EXPECT_FALSE(r.front.grid.present);
                     EXPECT_EQ(r.front.grid.columns, 0);
                     EXPECT_TRUE(r.front.grid.marks.corners.empty());
                 }});

    // With zkz_C 0, zkz_P_W holds an object, which would fail as "not a number" if read; the Ok
    // status shows it is skipped, while the box and type are still taken.
    c.push_back(
        {"ColumnsBelowOneReadOnlyType",
         docWith(side().set(
             "zkz_Info",
             Obj{{{"zkz_R", q("5,6&7,8")}, {"zkz_C", "0"}, {"zkz_Type", "2"}, {"zkz_P_W", "{}"}}}
                 .str())),
         S::Ok, "", [](const TemplateResult& r) {
             const AdmissionGrid& g = r.front.grid;
             EXPECT_TRUE(g.present);
             EXPECT_EQ(g.box, cv::Rect(5, 6, 7, 8));
             EXPECT_EQ(g.type, 2);
             EXPECT_EQ(g.columns, 0);
             EXPECT_EQ(g.bubbleTotal, 0);
             EXPECT_EQ(g.marks.count, 0);
             EXPECT_TRUE(g.marks.corners.empty());
         }});

    // zkz_C 1 with two columns listed uses only the first, at x 60, so the last corner is that
    // column's digit 9 at (60,280).
    c.push_back({"ColumnsBeyondCountUnused",
                 docWith(side().set("zkz_Info", zkz({60, 90}).set("zkz_C", "1").str())), S::Ok, "",
                 [](const TemplateResult& r) {
                     const AdmissionGrid& g = r.front.grid;
                     EXPECT_EQ(g.bubbleTotal, 10);
                     ASSERT_EQ(g.marks.corners.size(), 10u);
                     EXPECT_EQ(g.marks.corners.back(), cv::Point(60, 280));
                 }});

    // Items from all groups are appended in group order; sub_Index 15, the highest value accepted,
    // gives groupIndex 14.
    c.push_back(
        {"GroupIndexAndItemsPerGroup",
         docWith(side().set("sub_Infos", arr({group(15, {item(1)}).str(),
                                              group(1, {item(2), item(3), item(4)}).str()}))),
         S::Ok, "", [](const TemplateResult& r) {
             ASSERT_EQ(r.front.items.size(), 4u);
             EXPECT_EQ(r.front.itemCount, 4);
             EXPECT_EQ(r.front.items[0].groupIndex, 14);
             EXPECT_EQ(r.front.items[0].itemsInGroup, 1);
             EXPECT_EQ(r.front.items[1].groupIndex, 0);
             EXPECT_EQ(r.front.items[3].itemsInGroup, 3);
             EXPECT_EQ(r.front.items[3].number, 4);
         }});

    c.push_back(
        {"SideWithoutOptionalParts", docWith(side()), S::Ok, "", [](const TemplateResult& r) {
             EXPECT_FALSE(r.front.grid.present);
             EXPECT_TRUE(r.front.items.empty());
             EXPECT_EQ(r.front.absentMarks.size(), 1u);
             EXPECT_TRUE(isEmpty(r.back));
         }});

    // Back side: every element after the first, one after the other.
    {
        // The second element sets page code, absent marks, a one-column grid at x 300 and item 3
        // in group 2; the third element sets other values so that the back shows which fields are
        // replaced and which are appended.
        Obj second = side()
                         .set("page_Code_R", q("1,1&2,2"))
                         .set("miss_Style", "4")
                         .set("zkz_Info", zkz({300}).str())
                         .set("sub_Infos", arr({group(2, {item(3)}).str()}));
        Obj third = side()
                        .set("loc_Rs", q("7,8&9,9;1,1&1,1"))
                        .set("page_Code_R", q("3,3&4,4"))
                        .set("miss_Style", "5")
                        .set("zkz_Info", zkz({400, 420}).str())
                        .set("sub_Infos", arr({group(1, {item(9)}).str()}));
        // Page code, anchors and grid come from the last element that gives them, while absent
        // marks and items from every later element are appended in order.
        c.push_back({"BackFromLaterElements", doc({fullSide(), second, third}), S::Ok, "",
                     [](const TemplateResult& r) {
                         const SideRecord& b = r.back;
                         EXPECT_EQ(b.pageCodeBox, cv::Rect(3, 3, 4, 4));  // replaced
                         EXPECT_EQ(b.anchorCount, 2);
                         EXPECT_EQ(b.anchorWidth, 9);
                         EXPECT_EQ(b.anchorCorners, pts({{7, 8}, {1, 1}}));
                         ASSERT_EQ(b.absentMarks.size(), 2u);  // added
                         EXPECT_EQ(b.absentMarks[0].style, 4);
                         EXPECT_EQ(b.absentMarks[1].style, 5);
                         ASSERT_EQ(b.items.size(), 2u);  // added
                         EXPECT_EQ(b.itemCount, 2);
                         EXPECT_EQ(b.items[0].number, 3);
                         EXPECT_EQ(b.items[0].groupIndex, 1);
                         EXPECT_EQ(b.items[1].number, 9);
                         EXPECT_EQ(b.grid.columns, 2);  // grid points replaced
                         EXPECT_EQ(b.grid.bubbleTotal, 20);
                         ASSERT_EQ(b.grid.marks.corners.size(), 20u);
                         EXPECT_EQ(b.grid.marks.corners[0], cv::Point(400, 100));
                         EXPECT_EQ(b.grid.marks.corners[19], cv::Point(420, 280));
                         // The front is element 0 alone.
                         EXPECT_EQ(r.front.items.size(), 2u);
                         EXPECT_EQ(r.front.absentMarks.size(), 1u);
                         EXPECT_EQ(r.front.grid.marks.corners[0], cv::Point(60, 100));
                     }});
        // The third element here is plain side() without zkz_Info or sub_Infos, so the back keeps
        // the second element's one-column grid and single item; its page code is side()'s 500,20
        // box.
        c.push_back({"BackGridKeptWhenLaterElementHasNone", doc({fullSide(), second, side()}),
                     S::Ok, "", [](const TemplateResult& r) {
                         EXPECT_EQ(r.back.grid.columns, 1);
                         EXPECT_EQ(r.back.grid.marks.corners.size(), 10u);
                         EXPECT_EQ(r.back.items.size(), 1u);
                         EXPECT_EQ(r.back.pageCodeBox, cv::Rect(500, 20, 120, 120));
                     }});
    }

    // The expectation for every error and NotJson case: nothing parsed so far survives into either
    // side.
    auto bothEmpty = [](const TemplateResult& r) {
        EXPECT_TRUE(isEmpty(r.front));
        EXPECT_TRUE(isEmpty(r.back));
    };
    // An empty s_Infos and a missing s_Infos are both Ok; in NoSideList the header values are bare
    // numbers and are still accepted.
    c.push_back({"EmptySideList", doc({}), S::Ok, "", bothEmpty});
    c.push_back(
        {"NoSideList",
         Obj{{{"h_PID", "1"}, {"h_PName_1", "1"}, {"h_PName_2", "1"}, {"h_PName_R2", "1"}}}.str(),
         S::Ok, "", bothEmpty});

    // Not JSON: both sides without settings, not an error.
    c.push_back({"NotJsonEmpty", "", S::NotJson, "", bothEmpty});
    // The first 40 characters cut the document off inside an unclosed object.
    c.push_back({"NotJsonTruncated", docWith(fullSide()).substr(0, 40), S::NotJson, "", bothEmpty});
    // A complete document followed by extra text is still rejected as not JSON.
    c.push_back({"NotJsonTrailingText", docWith(fullSide()) + " x", S::NotJson, "", bothEmpty});

    // Template errors.
    auto error = [&](const std::string& name, const std::string& text, const std::string& part) {
        c.push_back({name, text, S::TemplateError, part, bothEmpty});
    };
    error("TopLevelNotObject", "[1,2]", "not a JSON object");
    error("MissingPaperId", Obj{{{"h_PName_1", "1"}}}.str(), "h_PID is missing");
    // check_Rs fills no field checked here, yet removing it is an error.
    error("MissingLoggedSideKey", docWith(fullSide().erase("check_Rs")), "check_Rs is missing");
    error("MissingAnchors", docWith(fullSide().erase("loc_Rs")), "loc_Rs is missing");
    error("MissingMissStyle", docWith(fullSide().erase("miss_Style")), "miss_Style is missing");
    error("MissingColumnsWithBox", docWith(side().set("zkz_Info", zkz({60}).erase("zkz_C").str())),
          "zkz_C is missing");
    error("MissingColumnListWithColumns",
          docWith(side().set("zkz_Info", zkz({60}).erase("zkz_Ps").str())), "zkz_Ps is missing");
    error("MissingItemList",
          docWith(side().set("sub_Infos", arr({group(1, {}).erase("sub_Items").str()}))),
          "sub_Items is missing");
    error("MissingOptions",
          docWith(side().set("sub_Infos", arr({group(1, {item(1).erase("sub_Item_Ps")}).str()}))),
          "sub_Items[0]: sub_Item_Ps is missing");
    // doc({}) contains "[]" only once, as the s_Infos value, so find locates exactly that array.
    error("SideListNotArray", doc({}).replace(doc({}).find("[]"), 2, "{}"),
          "s_Infos is not an array");
    error("SideNotObject", doc({}).replace(doc({}).find("[]"), 2, "[1]"),
          "s_Infos[0]: is not an object");
    error("TextIsNumber", docWith(side().set("loc_Rs", "5")), "loc_Rs is not a string");
    error("TextIsNull", docWith(side().set("page_Code_R", "null")), "page_Code_R is not a string");
    error("NumberIsBool", docWith(side().set("miss_Style", "true")), "miss_Style is not a number");
    error("NumberIsObject",
          docWith(side().set("sub_Infos", arr({group(1, {}).set("sub_P_W", "{}").str()}))),
          "sub_P_W is not a number");
    // Unlike number fields, which read 0 from a string, sub_Item_Num must be a JSON string, so a
    // bare 7 is an error.
    error(
        "QuotedNumberIsNumber",
        docWith(side().set("sub_Infos", arr({group(1, {item(1).set("sub_Item_Num", "7")}).str()}))),
        "sub_Item_Num is not a string");
    error("BlockNotObject", docWith(side().set("zkz_Info", q("x"))), "zkz_Info is not an object");
    error("GroupListNotArray", docWith(side().set("sub_Infos", "{}")), "sub_Infos is not an array");
    error("ItemNotObject",
          docWith(side().set("sub_Infos", arr({group(1, {}).set("sub_Items", "[\"x\"]").str()}))),
          "sub_Items[0]: is not an object");
    error("ColumnNotObject", docWith(side().set("zkz_Info", zkz({60}).set("zkz_Ps", "[3]").str())),
          "zkz_Ps[0]: is not an object");
    // Only indexes 1 to 15 are accepted; the message names the value read.
    error("GroupIndexZero", docWith(side().set("sub_Infos", arr({group(0, {item(1)}).str()}))),
          "sub_Index 0");
    error("GroupIndexSixteen", docWith(side().set("sub_Infos", arr({group(16, {item(1)}).str()}))),
          "sub_Index 16");
    // The quoted "3" reads as 0 by the number rule, so the range check reports 0 rather than 3.
    error(
        "GroupIndexAsStringReadsZero",
        docWith(side().set("sub_Infos", arr({group(1, {item(1)}).set("sub_Index", q("3")).str()}))),
        "sub_Index 0");
    {
        // Builds a one-column grid whose only column has the given point text, so each case
        // changes just the point count.
        auto withColumn = [](const std::string& points) {
            return docWith(
                side().set("zkz_Info",
                           zkz({60})
                               .set("zkz_Ps", arr({column(60).set("zkz_item_Ps", q(points)).str()}))
                               .str()));
        };
        const std::string ten = columnPoints(60);
        // Cutting at the last ';' leaves nine points. A trailing ';' adds an empty eleventh piece.
        // A lone point has no ';' and gives none.
        error("ColumnOfNinePoints", withColumn(ten.substr(0, ten.rfind(';'))), "gives 9 points");
        error("ColumnWithTrailingSemicolon", withColumn(ten + ";"), "gives 11 points");
        error("ColumnOfOnePoint", withColumn("60,100"), "gives 0 points");
    }
    // zkz_C 3 asks for more columns than the two listed.
    error("FewerColumnsThanCount",
          docWith(side().set("zkz_Info", zkz({60, 90}).set("zkz_C", "3").str())),
          "fewer than zkz_C 3");
    // A fault in a later element rejects the whole template.
    error("FaultInBackSide", doc({fullSide(), side().erase("miss_R")}),
          "s_Infos[1]: miss_R is missing");
    return c;
}

class TemplateTable : public ::testing::TestWithParam<Case> {};

TEST_P(TemplateTable, GivesSideRecords) {
    const Case& c = GetParam();
    // A null log pointer means nothing is written to a trace folder.
    const TemplateResult r = parseTemplate(c.text.c_str(), nullptr);
    ASSERT_EQ(r.status, c.status) << r.error;
    // Only error cases are checked for the fragment; for other statuses errorPart is unused.
    if (c.status == TemplateStatus::TemplateError) {
        EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
    }
    c.check(r);
}

// Case names become test names, so they must be unique and use only letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Templates, TemplateTable, ::testing::ValuesIn(templateCases()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

// Numbers near the int limits in every position, size and setting are held at
// +-2^24, so that no sum or product of the recognition stages overflows.
TEST(TemplateDocument, ExtremeNumbersAreHeldAtTheBound) {
    // 1 << 24 is 16777216; every extreme value below must come out as plus or minus this.
    constexpr int kBound = 1 << 24;
    const std::string big = "2147483647";
    const std::string low = "-2147483648";
    // substr(7) drops "60,100;", the first seven characters, so the column keeps ten points and
    // its first point becomes (INT_MIN, INT_MAX).
    Obj extremeColumn =
        column(60).set("zkz_item_Ps", q(low + "," + big + ";" + columnPoints(60).substr(7)));
    // The item number 99999999999 is beyond int, and the option corner and box both mix the two
    // extremes.
    Obj extremeItem = item(1, "A:" + big + "," + low + ";B:5,6")
                          .set("sub_Item_Num", q("99999999999"))
                          .set("sub_Item_R", q(low + "," + big + "&" + big + "," + low));
    const std::string text = docWith(
        side()
            .set("loc_Rs", q(big + "," + low + "&" + big + "," + big + ";1,2&3,4"))
            .set("page_Code_R", q(low + "," + low + "&" + low + "," + low))
            .set("miss_R", q(big + "," + big + "&" + big + "," + big))
            .set("zkz_Info", zkz({60})
                                 .set("zkz_R", q(big + ",0&" + big + ",1"))
                                 .set("zkz_P_W", big)
                                 .set("zkz_P_H", low)
                                 .set("zkz_Ps", arr({extremeColumn.str()}))
                                 .str())
            .set("sub_Infos",
                 arr({group(1, {extremeItem}).set("sub_P_W", big).set("sub_P_H", "1e300").str()})));
    const TemplateResult r = parseTemplate(text.c_str(), nullptr);
    ASSERT_EQ(r.status, TemplateStatus::Ok) << r.error;
    const SideRecord& f = r.front;
    EXPECT_EQ(f.anchorCorners.front(), cv::Point(kBound, -kBound));
    EXPECT_EQ(f.anchorWidth, kBound);
    EXPECT_EQ(f.anchorHeight, kBound);
    // Negative widths and heights are held at -kBound too, so holding works in both directions.
    EXPECT_EQ(f.pageCodeBox, cv::Rect(-kBound, -kBound, -kBound, -kBound));
    EXPECT_EQ(f.absentMarks.front().corners.front(), cv::Point(kBound, kBound));
    EXPECT_EQ(f.absentMarks.front().width, kBound);
    EXPECT_EQ(f.grid.box, cv::Rect(kBound, 0, kBound, 1));
    EXPECT_EQ(f.grid.marks.width, kBound);
    EXPECT_EQ(f.grid.marks.height, -kBound);
    ASSERT_EQ(f.grid.marks.corners.size(), 10u);
    EXPECT_EQ(f.grid.marks.corners.front(), cv::Point(-kBound, kBound));
    ASSERT_EQ(f.items.size(), 1u);
    const ItemRecord& i = f.items.front();
    EXPECT_EQ(i.number, kBound);
    EXPECT_EQ(i.box, cv::Rect(-kBound, kBound, kBound, -kBound));
    EXPECT_EQ(i.marks.corners, pts({{kBound, -kBound}, {5, 6}}));
    EXPECT_EQ(i.marks.width, kBound);
    // sub_P_H is 1e300; only the upper bound is checked for its value.
    EXPECT_LE(i.marks.height, kBound);
}

// A null text pointer gives NotJson rather than an error status.
TEST(TemplateDocument, NullTextIsNotJson) {
    const TemplateResult r = parseTemplate(nullptr, nullptr);
    EXPECT_EQ(r.status, TemplateStatus::NotJson);
    EXPECT_TRUE(isEmpty(r.front));
}

// ---------------------------------------------------------------------------
// Text grammars on their own.

TEST(TemplateGrammar, Rectangle) {
    struct Row {
        const char* name;
        const char* text;
        cv::Rect expected;
    };
    // The '&' is looked for only after the first comma, so in "1&2,3,4" x reads "1&2" as 1, y
    // reads "3,4" as 3, and width and height stay 0.
    const Row rows[] = {
        {"plain", "1,2&3,4", {1, 2, 3, 4}},
        {"signs", "+5,-6&-7,+8", {5, -6, -7, 8}},
        {"extra comma before amp", "1,2,3&4,5", {1, 2, 4, 5}},
        {"amp before first comma", "1&2,3,4", {1, 3, 0, 0}},
        {"no amp", "10,20", {10, 20, 0, 0}},
        {"no last comma", "10,20&30", {10, 20, 30, 0}},
        {"empty", "", {0, 0, 0, 0}},
        {"empty pieces", ",&,", {0, 0, 0, 0}},
        {"trailing junk", "12x,7y&3z,4.9", {12, 7, 3, 4}},
        {"no digits", "a,b&c,d", {0, 0, 0, 0}},
        {"space is not skipped", " 1,2& 3,4", {0, 2, 0, 4}},
        {"saturates", "99999999999,-99999999999&1,1", {INT_MAX, INT_MIN, 1, 1}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(parseRectangle(row.text), row.expected) << row.name;
    }
}

// Both list readers split at ';' and need at least one; parsePointList keeps labels, so "A:1"
// reads as 0, while parseOptionList drops the text up to the ':'.
TEST(TemplateGrammar, Lists) {
    struct Row {
        const char* name;
        const char* text;
        std::vector<cv::Point> points;
        std::vector<cv::Point> options;
    };
    const Row rows[] = {
        {"no semicolon", "1,2", {}, {}},
        {"empty", "", {}, {}},
        {"two", "1,2;3,4", {{1, 2}, {3, 4}}, {{1, 2}, {3, 4}}},
        {"labels", "A:1,2;B:3,4", {{0, 2}, {0, 4}}, {{1, 2}, {3, 4}}},
        {"trailing semicolon", "1,2;", {{1, 2}, {0, 0}}, {{1, 2}, {0, 0}}},
        {"lone semicolon", ";", {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
        {"point without comma", "5;6,7", {{5, 0}, {6, 7}}, {{5, 0}, {6, 7}}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(parsePointList(row.text), row.points) << row.name;
        EXPECT_EQ(parseOptionList(row.text), row.options) << row.name;
    }
}

// ---------------------------------------------------------------------------
// The template log.

class TraceFolder : public ::testing::Test {
  protected:
    // Fails the test early if the temporary folder could not be made, before any environment
    // change.
    void SetUp() override {
        ASSERT_TRUE(temp_.valid());
        dir_ = temp_.path();
        // Copied into a string because a later setenv may invalidate the pointer getenv returned.
        const char* old = std::getenv(TraceLog::kFolderVariable);
        hadOld_ = old != nullptr;
        old_ = hadOld_ ? old : "";
    }
    // Restores the saved value, or unsets the variable if it was not set, so later tests see the
    // environment unchanged.
    void TearDown() override {
        if (hadOld_) {
            setenv(TraceLog::kFolderVariable, old_.c_str(), 1);
        } else {
            unsetenv(TraceLog::kFolderVariable);
        }
    }
    std::string read(const char* name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    test_support::TempFolder temp_{"corvex-trace"};
    std::filesystem::path dir_;
    bool hadOld_ = false;
    std::string old_;
};

TEST_F(TraceFolder, LogsOnlyWhenVariableNamesAFolder) {
    // A regular file in the folder lets one row point the variable at something that exists but is
    // not a folder.
    std::ofstream(dir_ / "plain-file") << "x";
    struct Row {
        const char* name;
        const char* value;  // null: unset
        bool enabled;
    };
    const std::string folder = dir_.string();
    const std::string file = (dir_ / "plain-file").string();
    const std::string missing = (dir_ / "missing").string();
    const Row rows[] = {
        {"unset", nullptr, false},
        {"empty", "", false},
        {"missing folder", missing.c_str(), false},
        {"regular file", file.c_str(), false},
        {"folder", folder.c_str(), true},
    };
    for (const Row& row : rows) {
        if (row.value == nullptr) {
            unsetenv(TraceLog::kFolderVariable);
        } else {
            setenv(TraceLog::kFolderVariable, row.value, 1);
        }
        // fromEnvironment reads the variable at construction, so each row builds its own log after
        // setting it.
        const TraceLog log = TraceLog::fromEnvironment();
        EXPECT_EQ(log.enabled(), row.enabled) << row.name;
        // Parsing runs for every row, so a disabled log that wrote anyway would leave an extra
        // file behind.
        parseTemplate(docWith(side()).c_str(), &log);
    }
    // Only the folder row wrote, and into the designed file name only.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Json_test.txt", "plain-file"}));
    // rfind with position 0 checks that the file begins with the first header line.
    EXPECT_EQ(read("Json_test.txt").rfind("h_PID: \"P1\"\n", 0), 0u);
}

TEST_F(TraceFolder, TemplateLogLinesInReadingOrder) {
    // check_Rs is an object, miss_Style is renamed to upper case, zkz_P_Type is 2.5 and the item
    // has two options, so the log shows how each kind of value is printed.
    Obj s = side()
                .set("check_Rs", "{\"a\":1}")
                .rename("miss_Style", "MISS_STYLE")
                .set("zkz_Info", zkz({60}).set("zkz_P_Type", "2.5").str())
                .set("sub_Infos", arr({group(2, {item(7, "A:1,2;B:3,4")}).str()}));
    // Built straight from the folder, so the test does not depend on the environment variable.
    const TraceLog log(dir_);
    ASSERT_EQ(parseTemplate(doc({s}).c_str(), &log).status, TemplateStatus::Ok);
    // Each value is logged under its lower-case key as JSON. The object prints on several
    // tab-indented lines, MISS_STYLE appears as miss_Style, 2.5 appears as 2, and every array adds
    // a count line.
    const std::string expected =
        "h_PID: \"P1\"\n"
        "h_PName_1: \"Maths\"\n"
        "h_PName_2: \"A\"\n"
        "h_PName_R2: 3\n"
        "s_Infos count: 1\n"
        "s_Flag: \"front\"\n"
        "loc_Rs: \"10,10&30,30;1000,10&40,40;10,1400&30,30\"\n"
        "check_Rs: {\n\t\"a\":\t1\n}\n"
        "page_Code_R: \"500,20&120,120\"\n"
        "miss_Style: 1\n"
        "miss_R: \"700,300&40,20\"\n"
        "zkz_R: \"50,60&300,260\"\n"
        "zkz_C: 1\n"
        "zkz_Type: 1\n"
        "zkz_P_Type: 2\n"
        "zkz_P_Style: 3\n"
        "zkz_P_W: 18\n"
        "zkz_P_H: 12\n"
        "zkz_Ps count: 1\n"
        "zkz_item_R: \"60,95&20,210\"\n"
        "zkz_item_Ps: \"" +
        columnPoints(60) +
        "\"\n"
        "sub_Infos count: 1\n"
        "sub_Index: 2\n"
        "sub_R: \"90,190&200,100\"\n"
        "sub_P_Layout: 1\n"
        "sub_P_Style: 2\n"
        "sub_P_W: 16\n"
        "sub_P_H: 10\n"
        "sub_Items count: 1\n"
        "sub_Item_Num: 7\n"
        "sub_Item_R: \"100,200&80,20\"\n"
        "sub_Item_Type: 1\n"
        "sub_Item_Ps: \"A:1,2;B:3,4\"\n";
    EXPECT_EQ(read(TraceLog::kTemplateLogName), expected);

    // Appended, never replaced.
    parseTemplate(doc({s}).c_str(), &log);
    EXPECT_EQ(read(TraceLog::kTemplateLogName), expected + expected);
    // Template parsing writes only the template log; the reading log file is never created here.
    EXPECT_FALSE(std::filesystem::exists(dir_ / TraceLog::kReadingLogName));
}

}  // namespace
}  // namespace corvex
