// Dropout print, bracketed options, colour and grey scans, the newer pencil
// marks and the realistic profile.
#include "documents.h"
#include "generator.h"
#include "layout_check.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <iostream>
#include <map>
#include <tuple>

namespace sheetgen {
namespace {

const Layout& styledLayout(int id, PrintColour colour, OptionStyle style) {
    static std::map<std::tuple<int, PrintColour, OptionStyle>, Layout> cache;
    const auto key = std::make_tuple(id, colour, style);
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.emplace(key, builtInLayout(id, LayoutStyle{colour, style})).first;
    }
    return it->second;
}

// A scanned page as a recogniser loads it (JPEG decoded again, as delivered),
// moved back onto the printed page's pixels.
cv::Mat scannedOnPrint(const cv::Mat& page, int quality, const ScanParams& params) {
    const cv::Mat decoded = cv::imdecode(encodeJpeg(page, quality), cv::IMREAD_UNCHANGED);
    const cv::Size size = decoded.size();
    const cv::Point2f from[3] = {{0, 0}, {1000, 0}, {0, 1000}};
    cv::Point2f to[3];
    for (int k = 0; k < 3; ++k) {
        const cv::Point2d p = scannedPosition(params, size, from[k]);
        to[k] = cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    const cv::Mat m = cv::getAffineTransform(from, to);
    cv::Mat out;
    cv::warpAffine(decoded, out, m, size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
    return out;
}

cv::Scalar meanIn(const cv::Mat& image, const cv::Rect& r, const cv::Mat& mask = cv::Mat()) {
    return mask.empty() ? cv::mean(image(r)) : cv::mean(image(r), mask(r));
}

// The printed pixels of the print colour on a side: solid print of the
// layout drawn in black with the same options, without the structural marks
// (which stay black on every print) and away from anything written.
cv::Mat printMask(const Layout& layout, const Layout& blackTwin, const cv::Mat& markedGrey) {
    cv::Mat mask = blackTwin.blankFront < 110;
    cv::Mat written;
    cv::absdiff(markedGrey, layout.blankFront, written);
    written = written > 3;
    cv::dilate(written, written, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(9, 9)));
    mask.setTo(0, written);
    for (const auto& a : layout.front.anchors) {
        mask(growBy(a, 4)).setTo(0);
    }
    mask(growBy(layout.front.pageCodeArea, 4)).setTo(0);
    // The admission frame's line is black on every print; what lies inside is not.
    const cv::Rect f = layout.front.admission->frame;
    const cv::Mat inside = mask(growBy(f, -5)).clone();
    mask(growBy(f, 4)).setTo(0);
    inside.copyTo(mask(growBy(f, -5)));
    return mask;
}

struct Case {
    PrintColour colour;
    OptionStyle style;
    ScanMode mode;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string s = std::string(printColourName(info.param.colour)) + "_" +
                    optionStyleName(info.param.style) + "_" + scanModeName(info.param.mode);
    std::replace(s.begin(), s.end(), '-', '_');
    return s;
}

class PrintTable : public ::testing::TestWithParam<Case> {};

// Blank options and the print's grey as the scanner delivers them, for every
// print colour, option style and scan mode.
TEST_P(PrintTable, BlankOptionsAndPrintLookAsScanned) {
    const Case c = GetParam();
    const Layout& layout = styledLayout(4, c.colour, c.style);
    const Layout& blackTwin = styledLayout(4, PrintColour::Black, c.style);
    MarkOptions marks;
    marks.absentRate = 0;
    marks.hardRate = 0;
    ScanOptions scan;
    scan.mode = c.mode;
    for (int index = 1; index <= 2; ++index) {
        const GeneratedSheet g = generateSheet(layout, 61, index, marks, scan);
        ASSERT_TRUE(g.truth.print.has_value());
        EXPECT_EQ(g.truth.print->colour, c.colour);
        EXPECT_EQ(g.truth.print->optionStyle, c.style);
        EXPECT_EQ(g.truth.print->scanMode, c.mode);
        EXPECT_EQ(g.firstPage.channels(), c.mode == ScanMode::Colour ? 3 : 1);
        const cv::Mat page = scannedOnPrint(g.firstPage, g.firstQuality, g.truth.scanFront);

        // Blank options against the paper just above them, per channel.
        cv::Scalar optionSum, paperSum;
        int blanks = 0;
        std::size_t k = 0;
        for (const auto& group : layout.front.groups) {
            for (const auto& item : group.items) {
                const ItemTruth& t = g.truth.plan.items[k++];
                for (int o = 0; o < t.options; ++o) {
                    if (t.intended[o] == '1' || t.residue[o] == '1' || t.smudged) {
                        continue;
                    }
                    const cv::Rect& r = item.options[static_cast<std::size_t>(o)];
                    optionSum += meanIn(page, r);
                    paperSum += meanIn(page, cv::Rect(r.x, r.y - 10, r.width, 6));
                    ++blanks;
                }
            }
        }
        ASSERT_GT(blanks, 50);
        const cv::Scalar option = optionSum / blanks, paper = paperSum / blanks;
        if (c.mode == ScanMode::Colour) {
            // BGR: the dropout channel stays near the paper, another is clearly darker.
            const int drop = c.colour == PrintColour::Red ? 2 : 0;
            const int seen = c.colour == PrintColour::Red ? 1 : 2;
            if (c.colour == PrintColour::Black) {
                for (int ch = 0; ch < 3; ++ch) {
                    EXPECT_GT(paper[ch] - option[ch], 25) << "channel " << ch;
                }
            } else {
                EXPECT_LT(paper[drop] - option[drop], 10)
                    << "dropout channel " << drop << ": option " << option[drop] << ", paper "
                    << paper[drop];
                EXPECT_GT(paper[seen] - option[seen], 20)
                    << "channel " << seen << ": option " << option[seen] << ", paper "
                    << paper[seen];
            }
        } else {
            EXPECT_GT(paper[0] - option[0], c.colour == PrintColour::Black ? 25 : 10);
        }

        // The print's own grey, as a grey reader sees it.
        cv::Mat grey = page;
        if (page.channels() == 3) {
            cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
        }
        const cv::Mat mask = printMask(layout, blackTwin, g.markedFront);
        ASSERT_GT(cv::countNonZero(mask), 20000);
        const double printGrey = cv::mean(grey, mask)[0];
        const double paperGrey = g.truth.scanFront.paperWhite;
        std::cout << printColourName(c.colour) << " " << optionStyleName(c.style) << " "
                  << scanModeName(c.mode) << " sheet " << index << ": print grey " << printGrey
                  << " (paper " << paperGrey << "), blank option BGR " << option << " vs paper "
                  << paper << "\n";
        if (c.colour == PrintColour::Black) {
            EXPECT_LT(printGrey, 140) << "black print";
        } else {
            // Coloured print is mid grey in a grey scan: never black.
            EXPECT_GT(printGrey, 140) << printColourName(c.colour);
            EXPECT_LT(printGrey, 180) << printColourName(c.colour);
            EXPECT_LT(printGrey, paperGrey - 45);
        }
        if (c.colour == PrintColour::Red && c.mode == ScanMode::Grey) {
            EXPECT_GT(printGrey, 140);
            EXPECT_LT(printGrey, 175);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ColourStyleScan, PrintTable,
    ::testing::Values(Case{PrintColour::Black, OptionStyle::Bubble, ScanMode::Grey},
                      Case{PrintColour::Black, OptionStyle::Bubble, ScanMode::Colour},
                      Case{PrintColour::Black, OptionStyle::Bracket, ScanMode::Grey},
                      Case{PrintColour::Black, OptionStyle::Bracket, ScanMode::Colour},
                      Case{PrintColour::Red, OptionStyle::Bubble, ScanMode::Grey},
                      Case{PrintColour::Red, OptionStyle::Bubble, ScanMode::Colour},
                      Case{PrintColour::Red, OptionStyle::Bracket, ScanMode::Grey},
                      Case{PrintColour::Red, OptionStyle::Bracket, ScanMode::Colour},
                      Case{PrintColour::BlueGreen, OptionStyle::Bubble, ScanMode::Grey},
                      Case{PrintColour::BlueGreen, OptionStyle::Bubble, ScanMode::Colour},
                      Case{PrintColour::BlueGreen, OptionStyle::Bracket, ScanMode::Grey},
                      Case{PrintColour::BlueGreen, OptionStyle::Bracket, ScanMode::Colour}),
    caseName);

// Red print in a grey scan lands where real red print does: a mean about
// 150-165, some of it (the solid strokes' cores) darker, none of it black.
TEST(GreyScan, RedPrintLandsMidGreyAndBlackPrintDark) {
    const Layout& red = styledLayout(4, PrintColour::Red, OptionStyle::Bracket);
    const Layout& black = styledLayout(4, PrintColour::Black, OptionStyle::Bracket);
    MarkOptions marks;
    marks.absentRate = 0;
    ScanOptions scan;
    scan.mode = ScanMode::Grey;
    for (int index = 1; index <= 3; ++index) {
        const GeneratedSheet r = generateSheet(red, 5, index, marks, scan);
        const GeneratedSheet b = generateSheet(black, 5, index, marks, scan);
        const cv::Mat mask = printMask(red, black, r.markedFront);
        const cv::Mat rp = scannedOnPrint(r.firstPage, r.firstQuality, r.truth.scanFront);
        const cv::Mat bp = scannedOnPrint(b.firstPage, b.firstQuality, b.truth.scanFront);
        std::vector<uchar> values;
        for (int y = 0; y < mask.rows; ++y) {
            for (int x = 0; x < mask.cols; ++x) {
                if (mask.at<uchar>(y, x) != 0) {
                    values.push_back(rp.at<uchar>(y, x));
                }
            }
        }
        std::sort(values.begin(), values.end());
        const double mean = cv::mean(rp, mask)[0];
        const double tenth = values[values.size() / 10];
        const double blackMean = cv::mean(bp, mask)[0];
        RecordProperty("red_mean_" + std::to_string(index), std::to_string(mean));
        std::cout << "red print grey: mean " << mean << ", 10th percentile " << tenth
                  << ", black print " << blackMean << "\n";
        EXPECT_GT(mean, 140) << "sheet " << index;
        EXPECT_LT(mean, 175) << "sheet " << index;
        EXPECT_GT(tenth, 100) << "sheet " << index;
        EXPECT_LT(tenth, mean - 10) << "sheet " << index;
        EXPECT_LT(blackMean, mean - 35) << "sheet " << index;
        // Same plan whatever the print: only the ink differs.
        EXPECT_EQ(r.truth.plan.admission, b.truth.plan.admission);
        ASSERT_EQ(r.truth.plan.items.size(), b.truth.plan.items.size());
        for (std::size_t k = 0; k < r.truth.plan.items.size(); ++k) {
            EXPECT_EQ(r.truth.plan.items[k].intended, b.truth.plan.items[k].intended);
            EXPECT_EQ(r.truth.plan.items[k].tag, b.truth.plan.items[k].tag);
        }
    }
}

// Darkening of the marked side against its blank side (pencil only), per
// pixel: in grey, or in one colour channel.
cv::Mat darkening(const cv::Mat& marked, const cv::Mat& blank, int channel) {
    cv::Mat m = marked, b = blank;
    if (channel >= 0) {
        cv::extractChannel(marked, m, channel);
        cv::extractChannel(blank, b, channel);
    }
    cv::Mat d;
    cv::subtract(b, m, d);
    return d;
}

// Every kind of mark is dark where the student meant it, in grey and in the
// dropout channel of a red sheet (pencil is neutral; the print drops out).
TEST(Marks, EveryKindIsDarkWhereIntended) {
    const Layout& layout = styledLayout(4, PrintColour::Red, OptionStyle::Bracket);
    MarkOptions marks;
    marks.profile = MarkProfile::Realistic;
    marks.hardRate = 1.0;
    marks.absentRate = 0;
    ScanOptions clean;
    clean.clean = true;
    std::map<MarkTag, int> seen;
    for (int index = 1; index <= 6; ++index) {
        const GeneratedSheet g = generateSheet(layout, 17, index, marks, clean);
        ASSERT_FALSE(g.markedFrontColour.empty());
        std::size_t k = 0;
        for (int s = 0; s < 2; ++s) {
            const SideGeom& side = s == 0 ? layout.front : layout.back;
            for (int channel : {-1, 2}) {
                const cv::Mat marked = channel < 0
                                           ? (s == 0 ? g.markedFront : g.markedBack)
                                           : (s == 0 ? g.markedFrontColour : g.markedBackColour);
                const cv::Mat blank = channel < 0
                                          ? (s == 0 ? layout.blankFront : layout.blankBack)
                                          : (s == 0 ? layout.colourFront : layout.colourBack);
                const cv::Mat dark = darkening(marked, blank, channel);
                if (channel == 2) {
                    // In the dropout channel the print is all but paper.
                    cv::Mat red;
                    cv::extractChannel(blank, red, 2);
                    const cv::Rect opt = side.groups[0].items[0].options[0];
                    EXPECT_GT(cv::mean(red(opt))[0], 240);
                }
                std::size_t kk = k;
                for (const auto& group : side.groups) {
                    for (const auto& item : group.items) {
                        const ItemTruth& t = g.truth.plan.items[kk++];
                        if (t.smudged) {
                            continue;
                        }
                        for (int o = 0; o < t.options; ++o) {
                            const cv::Rect& r = item.options[static_cast<std::size_t>(o)];
                            const double cover =
                                cv::countNonZero(dark(r) > 50) / static_cast<double>(r.area());
                            const std::string what = std::string(tagName(t.tag)) + " question " +
                                                     std::to_string(t.number) + " channel " +
                                                     std::to_string(channel);
                            if (t.intended[o] != '1') {
                                if (t.residue[o] == '0' && t.tag != MarkTag::Overrun &&
                                    t.tag != MarkTag::Tick && t.tag != MarkTag::Cross) {
                                    EXPECT_LT(cover, 0.02) << what;
                                }
                                continue;
                            }
                            if (channel < 0 && s == 0 &&
                                static_cast<std::size_t>(o) == t.intended.find('1')) {
                                ++seen[t.tag];
                            }
                            switch (t.tag) {
                                case MarkTag::Clear:
                                case MarkTag::Double:
                                    EXPECT_GT(cover, 0.7) << what;
                                    break;
                                case MarkTag::Partial:
                                    EXPECT_GT(cover, 0.15) << what;
                                    EXPECT_LT(cover, 0.7) << what;
                                    break;
                                case MarkTag::Band: {
                                    // Some rows dark across the option, the rest untouched.
                                    int rows = 0;
                                    const cv::Rect inner(r.x + 6, r.y, r.width - 12, r.height);
                                    for (int y = inner.y; y < inner.br().y; ++y) {
                                        const cv::Mat row =
                                            dark(cv::Rect(inner.x, y, inner.width, 1));
                                        rows += cv::countNonZero(row > 50) > 0.7 * inner.width;
                                    }
                                    EXPECT_GE(rows, 2) << what;
                                    EXPECT_LT(cover, 0.6) << what;
                                    break;
                                }
                                case MarkTag::Cross:
                                    EXPECT_GT(cover, 0.12) << what;
                                    EXPECT_LT(cover, 0.6) << what;
                                    break;
                                case MarkTag::Overrun: {
                                    EXPECT_GT(cover, 0.75) << what;
                                    cv::Mat ring = dark(growBy(r, 7)).clone();
                                    ring(cv::Rect(7, 7, r.width, r.height)).setTo(0);
                                    EXPECT_GT(cv::countNonZero(ring > 50), 30) << what;
                                    break;
                                }
                                case MarkTag::Tick:
                                    EXPECT_GT(cv::countNonZero(dark(growBy(r, 12)) > 50), 40)
                                        << what;
                                    break;
                                case MarkTag::Light: {
                                    const double d = cv::mean(dark(r))[0];
                                    EXPECT_GT(d, 25) << what;
                                    break;
                                }
                                default:
                                    break;
                            }
                        }
                    }
                }
            }
            for (const auto& group : side.groups) {
                k += group.items.size();
            }
        }
    }
    for (MarkTag tag : {MarkTag::Clear, MarkTag::Light, MarkTag::Partial, MarkTag::Band,
                        MarkTag::Cross, MarkTag::Overrun, MarkTag::Tick, MarkTag::Double}) {
        EXPECT_GT(seen[tag], 0) << tagName(tag);
    }
}

// An erased option keeps its letter readable through the residue, and the
// residue stays faint.
TEST(Marks, ErasedOptionKeepsItsLetterVisible) {
    const Layout& layout = styledLayout(4, PrintColour::Red, OptionStyle::Bracket);
    MarkOptions marks;
    marks.profile = MarkProfile::Realistic;
    marks.hardRate = 1.0;
    marks.absentRate = 0;
    ScanOptions scan;
    scan.clean = true;
    int erased = 0;
    for (int index = 1; index <= 6; ++index) {
        const GeneratedSheet g = generateSheet(layout, 23, index, marks, scan);
        std::size_t k = 0;
        for (const auto& group : layout.front.groups) {
            for (const auto& item : group.items) {
                const ItemTruth& t = g.truth.plan.items[k++];
                for (int o = 0; o < t.options; ++o) {
                    if (t.residue[o] != '1' || t.smudged) {
                        continue;
                    }
                    ++erased;
                    const cv::Rect inner = growBy(item.options[static_cast<std::size_t>(o)], -3);
                    const cv::Mat blank = layout.blankFront(inner);
                    const cv::Mat page = g.markedFront(inner);
                    const double letter = cv::mean(page, blank < 200)[0];
                    const double paper = cv::mean(page, blank > 245)[0];
                    EXPECT_GT(paper - letter, 30) << "question " << t.number;
                    EXPECT_GT(paper, 170) << "question " << t.number;
                }
            }
        }
    }
    EXPECT_GT(erased, 5);
}

TEST(Generation, SameSeedSameFilesInColourAndGrey) {
    const Layout& layout = styledLayout(4, PrintColour::Red, OptionStyle::Bracket);
    MarkOptions marks;
    marks.profile = MarkProfile::Realistic;
    marks.hardRate = 0.3;
    for (ScanMode mode : {ScanMode::Colour, ScanMode::Grey}) {
        ScanOptions scan;
        scan.mode = mode;
        scan.upsideDownRate = 0.5;
        const GeneratedSheet a = generateSheet(layout, 42, 2, marks, scan);
        const GeneratedSheet b = generateSheet(layout, 42, 2, marks, scan);
        const GeneratedSheet c = generateSheet(layout, 43, 2, marks, scan);
        EXPECT_EQ(truthJson(a.truth), truthJson(b.truth));
        EXPECT_EQ(encodeJpeg(a.firstPage, a.firstQuality), encodeJpeg(b.firstPage, b.firstQuality));
        EXPECT_EQ(encodeJpeg(a.secondPage, a.secondQuality),
                  encodeJpeg(b.secondPage, b.secondQuality));
        EXPECT_NE(truthJson(a.truth), truthJson(c.truth));
        // The truth document keeps what the sheet was printed and scanned with.
        const SheetTruth back = parseTruth(truthJson(a.truth));
        EXPECT_EQ(truthJson(back), truthJson(a.truth));
        ASSERT_TRUE(back.print.has_value());
        EXPECT_EQ(back.print->scanMode, mode);
        ASSERT_TRUE(back.colourFront.has_value());
        EXPECT_EQ(back.colourFront->grey, mode == ScanMode::Grey);
    }
}

// Today's sheets are drawn as before: nothing new in their truth.
TEST(Generation, TodaysSheetsRecordNothingNew) {
    const Layout& layout = styledLayout(1, PrintColour::Black, OptionStyle::Bubble);
    const GeneratedSheet g = generateSheet(layout, 7, 1, MarkOptions{}, ScanOptions{});
    const std::string json = truthJson(g.truth);
    EXPECT_EQ(json.find("\"print\""), std::string::npos);
    EXPECT_EQ(json.find("\"pencil\""), std::string::npos);
    EXPECT_EQ(json.find("colour_response"), std::string::npos);
    EXPECT_TRUE(g.markedFrontColour.empty());
    EXPECT_EQ(g.firstPage.channels(), 1);
}

// The realistic profile: most items clear, a few percent hard, the hard
// ones spread over the kinds.
TEST(Profiles, RealisticRatesAreFewAndMostMarksClear) {
    const Layout& layout = styledLayout(2, PrintColour::Black, OptionStyle::Bubble);
    MarkOptions marks;
    marks.profile = MarkProfile::Realistic;
    marks.hardRate = 0.045;
    marks.absentRate = 0;
    std::map<MarkTag, int> tags;
    int items = 0;
    std::map<PencilGrade, int> pencils;
    for (int index = 1; index <= 60; ++index) {
        Rng rng(3, static_cast<std::uint64_t>(index));
        Rng extra(3, (1ULL << 40) + static_cast<std::uint64_t>(index));
        const SheetPlan plan = planSheet(layout, rng, marks, &extra);
        ASSERT_TRUE(plan.pencil.has_value());
        ++pencils[*plan.pencil];
        for (const auto& t : plan.items) {
            ++tags[t.tag];
            ++items;
        }
    }
    const double hard = 1.0 - tags[MarkTag::Clear] / static_cast<double>(items);
    EXPECT_GT(hard, 0.02);
    EXPECT_LT(hard, 0.07);
    EXPECT_GT(pencils[PencilGrade::B2], pencils[PencilGrade::HB]);
}

TEST(Layouts, NewLayoutIsRedWithBracketsAndKeepsTheRules) {
    const Layout layout = builtInLayout(4);
    EXPECT_EQ(layout.printColour, PrintColour::Red);
    EXPECT_EQ(layout.optionStyle, OptionStyle::Bracket);
    EXPECT_TRUE(checkLayout(layout).empty());
    ASSERT_EQ(layout.colourFront.type(), CV_8UC3);
    // Structural marks black, options red.
    const cv::Scalar anchor = cv::mean(layout.colourFront(layout.front.anchors[0]));
    EXPECT_LT(anchor[2], 40);
    const cv::Rect f = layout.front.admission->frame;
    const cv::Scalar frameLine = cv::mean(layout.colourFront(cv::Rect(f.x, f.y + 20, 2, 200)));
    EXPECT_LT(frameLine[2], 60);
    const cv::Rect opt = layout.front.groups[0].items[0].options[0];
    const cv::Scalar bracket = cv::mean(layout.colourFront(cv::Rect(opt.x, opt.y, 2, opt.height)));
    EXPECT_GT(bracket[2], 235);
    EXPECT_LT(bracket[1], 140);
    // Every style on every layout keeps the rules.
    for (int id : builtInLayoutIds()) {
        for (OptionStyle style : {OptionStyle::Bubble, OptionStyle::Bracket}) {
            const auto problems =
                checkLayout(builtInLayout(id, LayoutStyle{PrintColour::BlueGreen, style}));
            EXPECT_TRUE(problems.empty()) << "layout " << id << " " << optionStyleName(style)
                                          << ": " << (problems.empty() ? "" : problems[0]);
        }
    }
}

}  // namespace
}  // namespace sheetgen
