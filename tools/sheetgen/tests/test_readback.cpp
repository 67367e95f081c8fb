// Generated sheets read back with the recognisers' own building blocks: the
// code decoder, the OCR helper and the engine's template parser.
#include "documents.h"
#include "generator.h"
#include "layout.h"
#include "layout_plans.h"

#include "imaging/code_decoder.h"
#include "imaging/ocr_engine.h"
#include "imaging/print_colour.h"
#include "template_document.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <iostream>
#include <map>

namespace sheetgen {
namespace {

const Layout& layoutFor(int id) {
    static std::map<int, Layout> cache;
    auto it = cache.find(id);
    if (it == cache.end()) {
        it = cache.emplace(id, builtInLayout(id)).first;
    }
    return it->second;
}

// The scanned front as a recogniser loads it: JPEG decoded again.
cv::Mat scannedFront(const GeneratedSheet& sheet) {
    return cv::imdecode(encodeJpeg(sheet.firstPage, sheet.firstQuality), cv::IMREAD_GRAYSCALE);
}

// The page-code region of the skew measurement: the box plus 150 px, grey,
// binary at the integer part of (mean - 100).
std::vector<imaging::DecodedSymbol> decodePageCode(const cv::Mat& grey, const cv::Rect& box) {
    cv::Rect region(box.x - 150, box.y - 150, box.width + 300, box.height + 300);
    region &= cv::Rect(0, 0, grey.cols, grey.rows);
    const cv::Mat cut = grey(region);
    cv::Mat bin;
    cv::threshold(cut, bin, static_cast<int>(cv::mean(cut)[0] - 100), 255, cv::THRESH_BINARY);
    auto symbols = imaging::decodeSymbols(bin);
    for (auto& s : symbols) {
        for (auto& c : s.corners) {
            c += region.tl();
        }
    }
    return symbols;
}

class EachLayout : public ::testing::TestWithParam<int> {};

TEST_P(EachLayout, PageCodeDecodesOnScannedFronts) {
    const Layout& layout = layoutFor(GetParam());
    MarkOptions marks;
    for (int index = 1; index <= 6; ++index) {
        const GeneratedSheet sheet = generateSheet(layout, 1234, index, marks, ScanOptions{});
        const auto symbols = decodePageCode(scannedFront(sheet), layout.front.pageCode);
        ASSERT_FALSE(symbols.empty())
            << "sheet " << index << ", angle " << sheet.truth.scanFront.angleDeg;
        EXPECT_EQ(symbols[0].data, layout.paperCode);
        // The decoder's corners are whole pixels: one pixel over the top edge
        // is about 0.6 degrees.
        EXPECT_NEAR(imaging::topEdgeAngle(symbols[0]), -sheet.truth.scanFront.angleDeg, 1.25)
            << "sheet " << index;
    }
}

TEST_P(EachLayout, PageCodeBoxCausesNoRescaleOnTheCleanSheet) {
    const Layout& layout = layoutFor(GetParam());
    const auto symbols = decodePageCode(layout.blankFront, layout.front.pageCode);
    ASSERT_FALSE(symbols.empty());
    const auto& c = symbols[0].corners;
    // The page-code scale step leaves a factor above 0.99 alone.
    const double sx = static_cast<double>(c[3].x - c[0].x) / layout.front.pageCode.width;
    EXPECT_GT(sx, 0.99);
    EXPECT_LT(sx, 1.03);
    EXPECT_NEAR(c[0].x, layout.front.pageCode.x, 4);
    EXPECT_NEAR(c[0].y, layout.front.pageCode.y, 4);
}

// Each question number read by OCR inside its box, on the group region
// binarised at (mean - 40) as the group location does.
TEST_P(EachLayout, QuestionNumbersReadBackWithOcr) {
    const Layout& layout = layoutFor(GetParam());
    imaging::OcrEngine ocr;
    ASSERT_TRUE(ocr.ready());
    MarkOptions marks;
    marks.absentRate = 0;
    const GeneratedSheet sheet = generateSheet(layout, 77, 1, marks, ScanOptions{.clean = true});
    int wrong = 0, total = 0;
    for (int s = 0; s < 2; ++s) {
        const SideGeom& side = s == 0 ? layout.front : layout.back;
        const cv::Mat& page = s == 0 ? sheet.markedFront : sheet.markedBack;
        for (const auto& g : side.groups) {
            const cv::Rect opts = g.optionExtent();
            const cv::Rect window(opts.x - 100, opts.y - 75, opts.width + 200, opts.height + 150);
            const cv::Mat region = page(window);
            cv::Mat bin;
            cv::threshold(region, bin, static_cast<int>(cv::mean(region)[0] - 40), 255,
                          cv::THRESH_BINARY);
            ocr.setImage(bin);
            for (const auto& item : g.items) {
                const int read = ocr.readNumber(item.numberBox - window.tl());
                ++total;
                if (read != item.number) {
                    ++wrong;
                    ADD_FAILURE() << "layout " << layout.id << ": number " << item.number
                                  << " read as " << read << " ('"
                                  << ocr.readText(item.numberBox - window.tl()) << "')";
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << total;
}

TEST_P(EachLayout, TemplateParsesWithTheEnginesParser) {
    const Layout& layout = layoutFor(GetParam());
    const std::string text = templateJson(layout, "/tmp/title_front.png");
    const corvex::TemplateResult parsed = corvex::parseTemplate(text.c_str(), nullptr);
    ASSERT_EQ(parsed.status, corvex::TemplateStatus::Ok) << parsed.error;

    const auto& f = parsed.front;
    EXPECT_EQ(f.pageCodeBox, layout.front.pageCode);
    EXPECT_EQ(f.anchorCount, 4);
    ASSERT_TRUE(f.grid.present);
    EXPECT_EQ(f.grid.type, 1);
    EXPECT_EQ(f.grid.columns, layout.front.admission->columns);
    EXPECT_EQ(f.grid.templateBox, layout.front.admission->frame);
    ASSERT_EQ(f.grid.marks.corners.size(),
              static_cast<std::size_t>(10 * layout.front.admission->columns));
    // Bubble k is column k / 10, digit k % 10.
    EXPECT_EQ(f.grid.marks.corners[13], layout.front.admission->bubbles[1][3].tl());
    ASSERT_FALSE(f.absentMarks.empty());
    EXPECT_EQ(f.absentMarks[0].corners.at(0), layout.front.absent.tl());

    for (int s = 0; s < 2; ++s) {
        const SideGeom& side = s == 0 ? layout.front : layout.back;
        const auto& record = s == 0 ? parsed.front : parsed.back;
        std::vector<const ItemGeom*> expected;
        for (const auto& g : side.groups) {
            for (const auto& item : g.items) {
                expected.push_back(&item);
            }
        }
        ASSERT_EQ(record.items.size(), expected.size()) << "side " << s;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& rec = record.items[i];
            EXPECT_EQ(rec.number, expected[i]->number);
            EXPECT_EQ(rec.box, expected[i]->numberBox);
            ASSERT_EQ(rec.marks.corners.size(), expected[i]->options.size());
            EXPECT_EQ(rec.marks.corners.back(), expected[i]->options.back().tl());
            EXPECT_EQ(rec.marks.width, expected[i]->options[0].width);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, EachLayout, ::testing::ValuesIn(builtInLayoutIds()));

// The new layout and dropout prints in grey and colour scans, loaded grey as
// the recognisers load a page: the page code decodes, every question number
// reads back with OCR, and the imaging library sees the print's colour.
struct PrintScan {
    int layout;
    PrintColour colour;
    OptionStyle style;
    ScanMode mode;
};

class DropoutReadback : public ::testing::TestWithParam<PrintScan> {};

TEST_P(DropoutReadback, PageCodeNumbersAndPrintColourReadBack) {
    const PrintScan c = GetParam();
    const Layout layout = builtInLayout(c.layout, LayoutStyle{c.colour, c.style});
    ScanOptions scan;
    scan.mode = c.mode;
    MarkOptions marks;
    marks.absentRate = 0;
    for (int index = 1; index <= 3; ++index) {
        const GeneratedSheet sheet = generateSheet(layout, 1234, index, marks, scan);
        const auto symbols = decodePageCode(scannedFront(sheet), layout.front.pageCode);
        ASSERT_FALSE(symbols.empty()) << "sheet " << index;
        EXPECT_EQ(symbols[0].data, layout.paperCode);
        EXPECT_NEAR(imaging::topEdgeAngle(symbols[0]), -sheet.truth.scanFront.angleDeg, 1.25);
        if (c.mode == ScanMode::Colour) {
            const cv::Mat colour =
                cv::imdecode(encodeJpeg(sheet.firstPage, sheet.firstQuality), cv::IMREAD_COLOR);
            const imaging::PrintColour print = imaging::measurePrintColour(colour);
            EXPECT_EQ(print.coloured, c.colour != PrintColour::Black) << "sheet " << index;
            if (c.colour == PrintColour::Red) {
                EXPECT_EQ(print.channel, 2);
            } else if (c.colour == PrintColour::BlueGreen) {
                EXPECT_EQ(print.channel, 0);
            }
        }
    }

    // Question numbers on a clean scan of this mode, loaded grey.
    imaging::OcrEngine ocr;
    ASSERT_TRUE(ocr.ready());
    ScanOptions clean = scan;
    clean.clean = true;
    const GeneratedSheet sheet = generateSheet(layout, 77, 1, marks, clean);
    int wrong = 0;
    for (int s = 0; s < 2; ++s) {
        const SideGeom& side = s == 0 ? layout.front : layout.back;
        const cv::Mat page = cv::imdecode(
            encodeJpeg(s == 0 ? sheet.firstPage : sheet.secondPage, 95), cv::IMREAD_GRAYSCALE);
        for (const auto& g : side.groups) {
            const cv::Rect opts = g.optionExtent();
            const cv::Rect window(opts.x - 100, opts.y - 75, opts.width + 200, opts.height + 150);
            const cv::Mat region = page(window);
            cv::Mat bin;
            cv::threshold(region, bin, static_cast<int>(cv::mean(region)[0] - 40), 255,
                          cv::THRESH_BINARY);
            ocr.setImage(bin);
            for (const auto& item : g.items) {
                const int read = ocr.readNumber(item.numberBox - window.tl());
                if (read != item.number) {
                    ++wrong;
                    std::cout << "number " << item.number << " read as " << read << "\n";
                }
            }
        }
    }
    // The layout's own print reads every number, as EachLayout checks for
    // the default scan; another print may lose one of its numbers to the OCR
    // helper's own error (about 1 in 100 numbers).
    const LayoutPlan plan = layoutPlan(c.layout);
    const bool ownPrint = plan.printColour == c.colour && plan.optionStyle == c.style;
    EXPECT_LE(wrong, ownPrint ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    ColourAndGrey, DropoutReadback,
    ::testing::Values(PrintScan{4, PrintColour::Red, OptionStyle::Bracket, ScanMode::Grey},
                      PrintScan{4, PrintColour::Red, OptionStyle::Bracket, ScanMode::Colour},
                      PrintScan{4, PrintColour::BlueGreen, OptionStyle::Bracket, ScanMode::Grey},
                      PrintScan{4, PrintColour::BlueGreen, OptionStyle::Bubble, ScanMode::Colour},
                      PrintScan{1, PrintColour::Black, OptionStyle::Bracket, ScanMode::Colour},
                      PrintScan{2, PrintColour::Red, OptionStyle::Bubble, ScanMode::Grey}));

// A printed Code 128 label in the admission block carries the number, found
// where the engine looks for it (the block, binary at its mean - 30).
TEST(AdmissionLabel, DecodesToTheAdmissionNumber) {
    const Layout& layout = layoutFor(2);
    MarkOptions marks;
    int labels = 0;
    for (int index = 1; index <= 12 && labels < 2; ++index) {
        const GeneratedSheet sheet = generateSheet(layout, 99, index, marks, ScanOptions{});
        if (!sheet.truth.plan.codeLabel || sheet.truth.feed.upsideDown) {
            continue;
        }
        ++labels;
        const cv::Mat grey = scannedFront(sheet);
        const cv::Mat cut = grey(layout.front.admission->frame);
        cv::Mat bin;
        cv::threshold(cut, bin, static_cast<int>(cv::mean(cut)[0] - 30), 255, cv::THRESH_BINARY);
        const auto symbols = imaging::decodeSymbols(bin);
        ASSERT_FALSE(symbols.empty()) << "sheet " << index;
        EXPECT_EQ(symbols[0].data, sheet.truth.plan.admission);
    }
    EXPECT_EQ(labels, 2);
}

}  // namespace
}  // namespace sheetgen
