// Layouts, templates, truth and determinism of the generator.
#include "documents.h"
#include "generator.h"
#include "layout_check.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <memory>

namespace sheetgen {
namespace {

using JsonPtr = std::unique_ptr<cJSON, void (*)(cJSON*)>;

// Wraps cJSON_Parse so the tree is freed with cJSON_Delete when the pointer goes out of scope. On
// a parse failure it holds null, so callers assert it before reading any key.
JsonPtr parse(const std::string& text) {
    return JsonPtr(cJSON_Parse(text.c_str()), cJSON_Delete);
}

// Builds each layout once per id and keeps it in a function-static map shared by every test. The
// returned reference stays valid because inserting into a std::map never moves existing nodes.
const Layout& layoutFor(int id) {
    static std::map<int, Layout> cache;
    auto it = cache.find(id);
    if (it == cache.end()) {
        it = cache.emplace(id, builtInLayout(id)).first;
    }
    return it->second;
}

// Parameterised by layout id; instantiated below with every id from builtInLayoutIds.
class EachLayout : public ::testing::TestWithParam<int> {};

// Each message from checkLayout becomes its own non-fatal failure, so all broken rules of a layout
// are reported in one run. An empty list passes.
TEST_P(EachLayout, KeepsEveryLayoutRule) {
    const auto problems = checkLayout(layoutFor(GetParam()));
    for (const auto& p : problems) {
        ADD_FAILURE() << p;
    }
}

TEST_P(EachLayout, TemplateHasEveryKeyBothRecognisersRead) {
    const Layout& layout = layoutFor(GetParam());
    const JsonPtr root = parse(templateJson(layout, "/tmp/title.png"));
    ASSERT_TRUE(root);
    // The template's h_PID must carry the layout's paper code.
    EXPECT_STREQ(cJSON_GetObjectItem(root.get(), "h_PID")->valuestring, layout.paperCode.c_str());
    const cJSON* sides = cJSON_GetObjectItem(root.get(), "s_Infos");
    // Exactly two side entries. Index 0 is compared with the front geometry and index 1 with the
    // back.
    ASSERT_EQ(cJSON_GetArraySize(sides), 2);
    for (int s = 0; s < 2; ++s) {
        const cJSON* side = cJSON_GetArrayItem(sides, s);
        for (const char* key : {"s_Flag", "loc_Rs", "check_Rs", "page_Code_R", "miss_Style",
                                "miss_R", "sub_Infos", "s_Titles"}) {
            EXPECT_NE(cJSON_GetObjectItem(side, key), nullptr) << "side " << s << " " << key;
        }
        const SideGeom& geom = s == 0 ? layout.front : layout.back;
        const cJSON* groups = cJSON_GetObjectItem(side, "sub_Infos");
        // Fatal check, so the loop below can index geom.groups by the JSON group index without
        // running past the geometry.
        ASSERT_EQ(cJSON_GetArraySize(groups), static_cast<int>(geom.groups.size()));
        for (int g = 0; g < cJSON_GetArraySize(groups); ++g) {
            const cJSON* group = cJSON_GetArrayItem(groups, g);
            for (const char* key : {"sub_Index", "sub_R", "sub_P_Layout", "sub_P_Style", "sub_P_W",
                                    "sub_P_H", "sub_Items"}) {
                EXPECT_NE(cJSON_GetObjectItem(group, key), nullptr) << key;
            }
            const cJSON* items = cJSON_GetObjectItem(group, "sub_Items");
            const GroupGeom& gg = geom.groups[static_cast<std::size_t>(g)];
            ASSERT_EQ(cJSON_GetArraySize(items), static_cast<int>(gg.items.size()));
            // Only the first item of each group is inspected in detail; the others are covered by
            // the count check above.
            const cJSON* first = cJSON_GetArrayItem(items, 0);
            // The number is a quoted number; the options "label:x,y" joined by ';'.
            const cJSON* num = cJSON_GetObjectItem(first, "sub_Item_Num");
            ASSERT_TRUE(cJSON_IsString(num));
            EXPECT_EQ(std::stoi(num->valuestring), gg.items[0].number);
            const std::string ps = cJSON_GetObjectItem(first, "sub_Item_Ps")->valuestring;
            // The options string holds one fewer ';' than options. For example, five options
            // joined as A;B;C;D;E hold four separators, and 4 + 1 must equal options.size().
            EXPECT_EQ(static_cast<std::size_t>(std::count(ps.begin(), ps.end(), ';')) + 1,
                      gg.items[0].options.size());
            // rfind with position 0 is a prefix test: the string must start with "A:", then the
            // first option's x, then a comma.
            EXPECT_EQ(ps.rfind("A:" + std::to_string(gg.items[0].options[0].x) + ",", 0), 0u);
        }
    }
    const cJSON* front = cJSON_GetArrayItem(sides, 0);
    // The front side is flagged with the string "1", not a number.
    EXPECT_STREQ(cJSON_GetObjectItem(front, "s_Flag")->valuestring, "1");
    EXPECT_NE(cJSON_GetObjectItem(front, "breach_R"), nullptr);
    const cJSON* zkz = cJSON_GetObjectItem(front, "zkz_Info");
    ASSERT_NE(zkz, nullptr);
    for (const char* key : {"zkz_R", "zkz_C", "zkz_Type", "zkz_P_Type", "zkz_P_Style", "zkz_P_W",
                            "zkz_P_H", "zkz_Ps"}) {
        EXPECT_NE(cJSON_GetObjectItem(zkz, key), nullptr) << key;
    }
    // zkz_C is read as an integer, and zkz_Ps must hold exactly that many column entries.
    const int columns = cJSON_GetObjectItem(zkz, "zkz_C")->valueint;
    const cJSON* cols = cJSON_GetObjectItem(zkz, "zkz_Ps");
    ASSERT_EQ(cJSON_GetArraySize(cols), columns);
    for (int c = 0; c < columns; ++c) {
        const std::string pts =
            cJSON_GetObjectItem(cJSON_GetArrayItem(cols, c), "zkz_item_Ps")->valuestring;
        // Nine ';' separators mean ten entries in each column's point list.
        EXPECT_EQ(std::count(pts.begin(), pts.end(), ';'), 9) << "ten points per column";
    }
    const cJSON* title = cJSON_GetArrayItem(cJSON_GetObjectItem(front, "s_Titles"), 0);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(cJSON_GetObjectItem(title, "title_Image")->valuestring, "/tmp/title.png");
    EXPECT_NE(cJSON_GetObjectItem(title, "title_R"), nullptr);
}

// The engine's question-number candidate search on the blank side: threshold,
// 5x5 dilation, all contours, size filter, merge, final filter. What survives
// in each group's window must be exactly that group's printed numbers.
TEST_P(EachLayout, OnlyQuestionNumbersPassTheCandidateSearch) {
    const Layout& layout = layoutFor(GetParam());
    for (int s = 0; s < 2; ++s) {
        const SideGeom& side = s == 0 ? layout.front : layout.back;
        const cv::Mat& page = s == 0 ? layout.blankFront : layout.blankBack;
        for (const auto& g : side.groups) {
            // The search window widens the group's option extent by 100 px left and right and 75
            // px up and down. It is then intersected with the page rectangle, so page(window)
            // never reaches outside the image.
            const cv::Rect opts = g.optionExtent();
            const cv::Rect window =
                cv::Rect(opts.x - 100, opts.y - 75, opts.width + 200, opts.height + 150) &
                cv::Rect(0, 0, page.cols, page.rows);
            const cv::Mat region = page(window);
            const double m = cv::mean(region)[0];
            // Darker regions (mean below 200) get a larger offset. For example, a mean of 240
            // gives a cutoff of 200, a mean of 150 gives 80, and the cutoff never drops below 10.
            // THRESH_BINARY_INV turns pixels above the cutoff to 0 and the rest to 255, so ink
            // becomes foreground.
            const int t = m < 200 ? 70 : 40;
            cv::Mat bin;
            cv::threshold(region, bin, std::max(10, static_cast<int>(m - t)), 255,
                          cv::THRESH_BINARY_INV);
            // The 5x5 dilation joins nearby strokes so that a printed number can form one contour.
            cv::dilate(bin, bin, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
            std::vector<std::vector<cv::Point>> contours;
            // RETR_LIST returns inner and outer contours alike, with no hierarchy, so holes inside
            // glyphs are candidates too.
            cv::findContours(bin, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
            std::vector<cv::Rect> cands;
            for (const auto& c : contours) {
                // Contours of ten points or fewer are dropped before any box is taken.
                if (c.size() > 10) {
                    cands.push_back(cv::boundingRect(c));
                }
            }
            const bool byRows = g.layoutCode == 1;
            // For row groups (layoutCode 1), boxes more than 15 px apart in y are ordered top to
            // bottom, and near-equal rows by x. Column groups use a 30 px x tolerance, then order
            // by y. stable_sort keeps contour order for pairs the comparator leaves equal.
            std::stable_sort(cands.begin(), cands.end(), [&](const cv::Rect& a, const cv::Rect& b) {
                if (byRows) {
                    return b.y - a.y > 15 || (std::abs(b.y - a.y) < 15 && b.x > a.x);
                }
                return b.x - a.x > 30 || (std::abs(b.x - a.x) < 30 && b.y > a.y);
            });
            std::vector<cv::Rect> kept;
            for (const auto& c : cands) {
                // Keeps boxes 16 to 49 px tall and 8 to 59 px wide.
                if (c.height > 15 && c.height < 50 && c.width >= 8 && c.width < 60) {
                    kept.push_back(c);
                }
            }
            std::vector<cv::Rect> merged;
            // A run absorbs each following kept box within 20 px in x and 10 px in y of the run's
            // origin. Run (100,50,12,20) meeting (110,52,12,20) becomes (100,50,22,22): width
            // 12+10, height 20+2. Merging relies on the sort placing neighbours next to each
            // other.
            for (std::size_t i = 0; i < kept.size(); ++i) {
                cv::Rect run = kept[i];
                while (i + 1 < kept.size() && std::abs(kept[i + 1].x - run.x) < 20 &&
                       std::abs(kept[i + 1].y - run.y) < 10) {
                    const cv::Rect& n = kept[++i];
                    run = cv::Rect(run.x, run.y, n.width + std::abs(n.x - run.x),
                                   n.height + std::abs(n.y - run.y));
                }
                // Final filter: at most 32 px wide and 16 to 29 px tall. Survivors are shifted by
                // the window's top-left corner back into page coordinates, so they can be compared
                // with numberBox.
                if (run.width <= 32 && run.height > 15 && run.height < 30) {
                    merged.push_back(run + window.tl());
                }
            }
            // The count must match exactly; the fatal assert stops the test at the first group
            // that finds stray or missing candidates.
            ASSERT_EQ(merged.size(), g.items.size())
                << "layout " << layout.id << " side " << s << " group " << g.index;
            for (const auto& item : g.items) {
                const bool found =
                    std::any_of(merged.begin(), merged.end(), [&](const cv::Rect& r) {
                        // A candidate matches within 2 px of position and 3 px of width; height is
                        // not compared.
                        return std::abs(r.x - item.numberBox.x) <= 2 &&
                               std::abs(r.y - item.numberBox.y) <= 2 &&
                               std::abs(r.width - item.numberBox.width) <= 3;
                    });
                // Lists every surviving candidate for the failure message only.
                std::string seen;
                for (const auto& r : merged) {
                    seen += " " + std::to_string(r.x) + "," + std::to_string(r.y) + "&" +
                            std::to_string(r.width) + "," + std::to_string(r.height);
                }
                EXPECT_TRUE(found) << "number " << item.number << " at " << item.numberBox
                                   << "; candidates:" << seen;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, EachLayout, ::testing::ValuesIn(builtInLayoutIds()));

TEST(Layouts, CoverTheRequiredVariety) {
    bool fiveOptions = false, fourOptions = false, columnGroup = false, rowGroup = false;
    int maxNumber = 0;
    std::vector<int> columns;
    for (int id : builtInLayoutIds()) {
        const Layout& l = layoutFor(id);
        EXPECT_FALSE(l.back.groups.empty()) << "layout " << id << " has no back groups";
        // Collects the column count of each layout's front admission block, for the range check
        // below.
        columns.push_back(l.front.admission->columns);
        for (const SideGeom* s : {&l.front, &l.back}) {
            for (const auto& g : s->groups) {
                (g.layoutCode == 1 ? rowGroup : columnGroup) = true;
                for (const auto& item : g.items) {
                    (item.options.size() == 5 ? fiveOptions : fourOptions) = true;
                    maxNumber = std::max(maxNumber, item.number);
                }
            }
        }
    }
    EXPECT_GE(builtInLayoutIds().size(), 3u);
    EXPECT_TRUE(fiveOptions && fourOptions && columnGroup && rowGroup);
    // Across all built-in layouts, the highest question number must be exactly 60.
    EXPECT_EQ(maxNumber, 60);
    EXPECT_EQ(*std::min_element(columns.begin(), columns.end()), 6);
    EXPECT_EQ(*std::max_element(columns.begin(), columns.end()), 10);
    // An id outside the built-in set must throw std::invalid_argument.
    EXPECT_THROW(builtInLayout(99), std::invalid_argument);
}

TEST(Generation, SameSeedSameSheetOtherSeedOtherSheet) {
    const Layout& layout = layoutFor(1);
    MarkOptions marks;
    ScanOptions scan;
    // Rates of 0.5 make the upside-down and back-first choices depend on the seed, so
    // reproducibility covers them too.
    scan.upsideDownRate = 0.5;
    scan.backFirstRate = 0.5;
    const GeneratedSheet a = generateSheet(layout, 42, 3, marks, scan);
    const GeneratedSheet b = generateSheet(layout, 42, 3, marks, scan);
    const GeneratedSheet c = generateSheet(layout, 43, 3, marks, scan);
    EXPECT_EQ(truthJson(a.truth), truthJson(b.truth));
    // An infinity norm of 0 means every pixel of the two pages is identical.
    EXPECT_EQ(cv::norm(a.firstPage, b.firstPage, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(a.secondPage, b.secondPage, cv::NORM_INF), 0.0);
    // Only the truth is required to change with the seed; pixel differences are not checked.
    EXPECT_NE(truthJson(a.truth), truthJson(c.truth));
}

// A smear greys the bubbles of the items it marks, and without one the
// sheet is drawn exactly as before: no draw of the seed moves.
TEST(Generation, SmudgesGreyTheirItemsAndRateZeroDrawsNothing) {
    const Layout& layout = layoutFor(1);
    MarkOptions marks;
    marks.hardRate = 0.0;
    marks.absentRate = 0.0;
    ScanOptions clean;
    clean.clean = true;
    // This sheet keeps MarkOptions' default smudge rate. The equality with an explicit zero rate
    // below holds only if that default draws no smudge and consumes no random draws.
    const GeneratedSheet plain = generateSheet(layout, 9, 1, marks, clean);
    marks.smudgeRate = 0.0;
    const GeneratedSheet zero = generateSheet(layout, 9, 1, marks, clean);
    EXPECT_EQ(cv::norm(plain.markedFront, zero.markedFront, cv::NORM_INF), 0.0);
    EXPECT_EQ(truthJson(plain.truth), truthJson(zero.truth));
    // With no smudge, the serialised truth must not mention one at all.
    EXPECT_EQ(truthJson(zero.truth).find("smudge"), std::string::npos);

    marks.smudgeRate = 1.0;
    const GeneratedSheet smeared = generateSheet(layout, 9, 1, marks, clean);
    // The truth goes through serialisation and parsing, so the smudged flags read here are the
    // ones the document carries.
    const SheetTruth back = parseTruth(truthJson(smeared.truth));
    int smudged = 0;
    std::size_t k = 0;
    for (int s = 0; s < 2; ++s) {
        const SideGeom& side = s == 0 ? layout.front : layout.back;
        const cv::Mat& page = s == 0 ? smeared.markedFront : smeared.markedBack;
        const cv::Mat& blank = s == 0 ? layout.blankFront : layout.blankBack;
        for (const auto& group : side.groups) {
            for (const auto& item : group.items) {
                // k walks the truth items in template order: front groups, then back groups, as
                // printed.
                const ItemTruth& t = back.plan.items[k++];
                if (!t.smudged) {
                    continue;
                }
                ++smudged;
                // Somewhere along its untouched bubbles the smear darkens the paper.
                double darkening = 0.0;
                for (int o = 0; o < t.options; ++o) {
                    // Only options not meant to be filled are measured, so ink from a fill cannot
                    // count as darkening. Darkening is the blank mean minus the marked mean, and
                    // at least one option must exceed 5 grey levels.
                    if (t.intended[o] == '0') {
                        const cv::Rect& r = item.options[static_cast<std::size_t>(o)];
                        darkening =
                            std::max(darkening, cv::mean(blank(r))[0] - cv::mean(page(r))[0]);
                    }
                }
                EXPECT_GT(darkening, 5.0) << "question " << t.number;
            }
        }
    }
    // Even at a rate of 1.0, between one and three items per sheet are expected to be smudged.
    EXPECT_GE(smudged, 1);
    EXPECT_LE(smudged, 3);
}

TEST(Generation, TruthSurvivesItsDocument) {
    const Layout& layout = layoutFor(3);
    MarkOptions marks;
    marks.hardRate = 0.6;
    GeneratedSheet g = generateSheet(layout, 5, 1, marks, ScanOptions{});
    // A sheet name is set before the round trip, so that field is serialised too.
    g.truth.sheet = "sheet0001";
    const SheetTruth back = parseTruth(truthJson(g.truth));
    EXPECT_EQ(truthJson(back), truthJson(g.truth));
    // One truth item per question of the layout.
    ASSERT_EQ(back.plan.items.size(), static_cast<std::size_t>(layout.questionCount()));
    // Template order: front groups first, numbers as printed.
    EXPECT_EQ(back.plan.items.front().number, layout.front.groups.front().items.front().number);
    // The last item belongs to the back side (side 1).
    EXPECT_EQ(back.plan.items.back().side, 1);
}

TEST(Generation, MarksFollowTheirTags) {
    const Layout& layout = layoutFor(2);
    MarkOptions marks;
    marks.hardRate = 0.5;
    marks.absentRate = 0;
    ScanOptions clean;
    clean.clean = true;
    int checked = 0;
    for (int index = 1; index <= 3; ++index) {
        const GeneratedSheet g = generateSheet(layout, 11, index, marks, clean);
        std::size_t k = 0;
        for (int s = 0; s < 2; ++s) {
            const SideGeom& side = s == 0 ? layout.front : layout.back;
            const cv::Mat& page = s == 0 ? g.markedFront : g.markedBack;
            for (const auto& group : side.groups) {
                for (const auto& item : group.items) {
                    const ItemTruth& t = g.truth.plan.items[k++];
                    ASSERT_EQ(t.number, item.number);
                    for (int o = 0; o < t.options; ++o) {
                        const cv::Rect& r = item.options[static_cast<std::size_t>(o)];
                        // Shrinking the bubble by 3 px on each side leaves its printed outline out
                        // of the mean.
                        const cv::Rect inner(r.x + 3, r.y + 3, r.width - 6, r.height - 6);
                        const double mean = cv::mean(page(inner))[0];
                        const bool marked = t.intended[o] == '1';
                        // Only Clear and Double items are held to the dark/light bounds and
                        // counted; the other tags are checked only for residue.
                        if (t.tag == MarkTag::Clear || t.tag == MarkTag::Double) {
                            // Clear fills are dark; untouched bubbles stay light.
                            if (marked) {
                                EXPECT_LT(mean, 120) << "question " << t.number;
                            } else if (t.residue[o] == '0') {
                                EXPECT_GT(mean, 200) << "question " << t.number;
                            }
                            ++checked;
                        }
                        // An option carrying residue stays fairly light (mean above 170), whatever
                        // the item's tag.
                        if (t.residue[o] == '1') {
                            EXPECT_GT(mean, 170) << "residue of question " << t.number;
                        }
                    }
                }
            }
        }
    }
    // Over three sheets, more than 300 Clear or Double options must have been checked, so the
    // bounds are not passing on a near-empty sample.
    EXPECT_GT(checked, 300);
}

}  // namespace
}  // namespace sheetgen

namespace sheetgen {
namespace {

// A bubble of the printed page as it lies on the scanned page.
cv::Rect scannedBubble(const ScanParams& params, cv::Size page, const cv::Rect& r) {
    // Maps only the bubble's centre through scannedPosition, then rebuilds a box of the same size
    // around it. For example, bubble (100,200,20,14) has centre (110,207); a mapped centre of
    // (113.4,209.6) gives the box (103,203,20,14).
    const cv::Point2d c = scannedPosition(params, page, (r.tl() + r.br()) * 0.5);
    return cv::Rect(cvRound(c.x - r.width / 2.0), cvRound(c.y - r.height / 2.0), r.width, r.height);
}

// Clear marks must be clear to a reader: the first fill test of the engine's
// mark reading (share of pixels at or below the page mean less 50, light
// pages) passes on every clearly marked option and on no untouched one.
TEST(ScannedMarks, ClearMarksPassTheFillTestAndEmptyBubblesDoNot) {
    // Built by value here rather than taken from the shared cache.
    const Layout layout = builtInLayout(1);
    MarkOptions marks;
    marks.absentRate = 0;
    int filled = 0, empty = 0;
    for (int index = 1; index <= 6; ++index) {
        const GeneratedSheet g = generateSheet(layout, 314, index, marks, ScanOptions{});
        // Encodes and decodes at the sheet's own JPEG quality, so the test reads the same
        // compressed pixels a reader would.
        const cv::Mat page =
            cv::imdecode(encodeJpeg(g.firstPage, g.firstQuality), cv::IMREAD_GRAYSCALE);
        const double f = cv::mean(page)[0];
        // The cutoff depends on the page mean f: f of 220 or more gives f−50, f of 200 up to 220
        // gives f−10, and lower gives f−20. For example, f = 235 gives 185. The required dark
        // share is 0.7 on pages with f of 200 or more and 0.65 below that.
        const int t1 = f >= 220 ? static_cast<int>(f - 50)
                                : (f >= 200 ? static_cast<int>(f - 10) : static_cast<int>(f - 20));
        const double ratio = f < 200 ? 0.65 : 0.7;
        std::size_t k = 0;
        for (const auto& group : layout.front.groups) {
            for (const auto& item : group.items) {
                const ItemTruth& t = g.truth.plan.items[k++];
                if (t.tag != MarkTag::Clear) {
                    continue;
                }
                for (int o = 0; o < t.options; ++o) {
                    const cv::Rect r = scannedBubble(g.truth.scanFront, page.size(),
                                                     item.options[static_cast<std::size_t>(o)]);
                    // The comparison yields a 255/0 mask, so countNonZero counts pixels at or
                    // below the cutoff.
                    const double dark = cv::countNonZero(page(r) <= t1);
                    // A 20x14 bubble (280 px) at a ratio of 0.7 passes with more than 196 dark
                    // pixels.
                    const bool passes = dark > ratio * r.area();
                    EXPECT_EQ(passes, t.intended[o] == '1')
                        << "sheet " << index << " question " << t.number << " option " << o << ": "
                        << dark / r.area() << " dark at " << t1;
                    (t.intended[o] == '1' ? filled : empty) += 1;
                }
            }
        }
    }
    // Minimum counts of filled and empty options over six sheets, so both directions of the test
    // are actually exercised.
    EXPECT_GT(filled, 60);
    EXPECT_GT(empty, 180);
}

// The absent box as the engine reads it on a light page: dark (mean at most
// 160) only when the invigilator filled it.
TEST(ScannedMarks, AbsentBoxIsDarkOnlyWhenFilled) {
    const Layout layout = builtInLayout(2);
    // Rates of 0 and 1 make absence certain, which the assert below confirms before the box is
    // read.
    for (double rate : {0.0, 1.0}) {
        MarkOptions marks;
        marks.absentRate = rate;
        for (int index = 1; index <= 3; ++index) {
            const GeneratedSheet g = generateSheet(layout, 8, index, marks, ScanOptions{});
            ASSERT_EQ(g.truth.plan.absent, rate == 1.0);
            const cv::Mat page =
                cv::imdecode(encodeJpeg(g.firstPage, g.firstQuality), cv::IMREAD_GRAYSCALE);
            // The absent box is located on the scanned page the same way as a bubble.
            const cv::Rect box = scannedBubble(g.truth.scanFront, page.size(), layout.front.absent);
            const double mean = cv::mean(page(box))[0];
            if (rate == 1.0) {
                EXPECT_LE(mean, 160) << "sheet " << index;
                // Absent students answer nothing.
                for (const auto& item : g.truth.plan.items) {
                    // No item of an absent student may carry an intended fill.
                    EXPECT_EQ(item.intended.find('1'), std::string::npos);
                }
            } else {
                // With no absence mark, the box mean must stay above the same 160 line.
                EXPECT_GT(mean, 160) << "sheet " << index;
            }
        }
    }
}

}  // namespace
}  // namespace sheetgen
