// The print colour of drawn answer pages scanned in colour: black anchors, a
// black code and black question numbers, options as bracketed letters with
// frames around their columns in the print's ink, pencil marks, through a
// slight blur and JPEG as a scanner delivers them.
#include "imaging/print_colour.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace {

const cv::Scalar kPaper(236, 238, 240);
const cv::Scalar kBlack(35, 35, 35);
const cv::Scalar kRed(110, 105, 235);
const cv::Scalar kBlueGreen(200, 170, 60);
const cv::Scalar kRedPen(60, 45, 190);

constexpr int kColumns = 2;
constexpr int kRows = 22;
constexpr int kOptions = 4;

enum class Extra { None, RedPen, RedStamp };

struct Page {
    cv::Mat colour;
    std::vector<cv::Rect> options;
};

// The ink a light print lays down: `share` of the way from the paper to `ink`.
cv::Scalar lightInk(const cv::Scalar& ink, double share) {
    return kPaper + (ink - kPaper) * share;
}

// Pencil: the page multiplied by `level` / 255 inside `area` (graphite is
// neutral and darkens the print under it too).
void pencil(cv::Mat& page, const cv::Rect& area, int level) {
    cv::Mat part = page(area);
    part.convertTo(part, -1, level / 255.0);
}

cv::Mat scanned(const cv::Mat& page) {
    cv::Mat blurred;
    cv::GaussianBlur(page, blurred, cv::Size(0, 0), 0.7);
    std::vector<unsigned char> jpeg;
    cv::imencode(".jpg", blurred, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90});
    return cv::imdecode(jpeg, cv::IMREAD_COLOR);
}

// A page the size of an A4 sheet at 100 dpi with `print` as the options' ink.
// Every item has one option filled in pencil and a few more have a light
// mark, so pencil far outweighs a light print's ink.
Page drawPage(const cv::Scalar& print, Extra extra) {
    Page page;
    cv::Mat& c = page.colour;
    c = cv::Mat(1169, 827, CV_8UC3, kPaper);
    for (const cv::Point corner :
         {cv::Point(20, 20), cv::Point(777, 20), cv::Point(20, 1119), cv::Point(777, 1119)}) {
        cv::rectangle(c, cv::Rect(corner, cv::Size(30, 30)), kBlack, cv::FILLED);
    }
    cv::putText(c, "SCIENCE  FORM 2  PAPER 1", {80, 70}, cv::FONT_HERSHEY_SIMPLEX, 0.8, kBlack, 2,
                cv::LINE_AA);
    // A code of black modules in the corner.
    for (int m = 0; m < 144; ++m) {
        if ((m * 37 + m / 12) % 5 < 2) {
            cv::rectangle(c, cv::Rect(640 + (m % 12) * 5, 40 + (m / 12) * 5, 5, 5), kBlack,
                          cv::FILLED);
        }
    }
    const char* letters[kOptions] = {"[A]", "[B]", "[C]", "[D]"};
    for (int col = 0; col < kColumns; ++col) {
        const int left = 70 + 360 * col;
        cv::rectangle(c, cv::Rect(left - 10, 125, 330, 36 * kRows + 20), print, 2, cv::LINE_AA);
        for (int row = 0; row < kRows; ++row) {
            const int base = 160 + 36 * row;
            cv::putText(c, std::to_string(1 + col * kRows + row), {left, base},
                        cv::FONT_HERSHEY_SIMPLEX, 0.55, kBlack, 1, cv::LINE_AA);
            for (int k = 0; k < kOptions; ++k) {
                int below = 0;
                const cv::Size size =
                    cv::getTextSize(letters[k], cv::FONT_HERSHEY_SIMPLEX, 0.6, 2, &below);
                const cv::Point at(left + 50 + 64 * k, base);
                cv::putText(c, letters[k], at, cv::FONT_HERSHEY_SIMPLEX, 0.6, print, 2,
                            cv::LINE_AA);
                page.options.emplace_back(at.x - 1, at.y - size.height - 1, size.width + 2,
                                          size.height + below + 2);
            }
        }
    }
    const std::size_t items = page.options.size() / kOptions;
    for (std::size_t i = 0; i < items; ++i) {
        const cv::Rect& filled = page.options[i * kOptions + (i * 3 + 1) % kOptions];
        pencil(c, cv::Rect(filled.x + 2, filled.y + 1, filled.width - 4, filled.height - 2), 80);
        if (i % 4 == 0) {
            const cv::Rect& light = page.options[i * kOptions + (i * 3 + 2) % kOptions];
            pencil(c, cv::Rect(light.x + 4, light.y + 4, light.width - 8, light.height - 8), 170);
        }
    }
    if (extra == Extra::RedPen) {
        // A pen stroke across three options of an item and a tick beside another.
        const cv::Rect& first = page.options[5 * kOptions];
        const cv::Rect& third = page.options[5 * kOptions + 2];
        cv::line(c, {first.x, first.y + first.height / 2}, {third.br().x, third.y + 4}, kRedPen, 3,
                 cv::LINE_AA);
        const cv::Point tick = page.options[9 * kOptions + 3].br() + cv::Point(8, 0);
        cv::line(c, tick, tick + cv::Point(8, 8), kRedPen, 3, cv::LINE_AA);
        cv::line(c, tick + cv::Point(8, 8), tick + cv::Point(24, -14), kRedPen, 3, cv::LINE_AA);
    } else if (extra == Extra::RedStamp) {
        cv::circle(c, {600, 1060}, 70, kRed, 6, cv::LINE_AA);
        cv::putText(c, "MARKED", {538, 1072}, cv::FONT_HERSHEY_SIMPLEX, 0.9, kRed, 3, cv::LINE_AA);
    }
    c = scanned(c);
    return page;
}

struct PrintCase {
    const char* name;
    cv::Scalar print;
    Extra extra;
    bool grey;  // a grey scan delivered in a colour file
    bool coloured;
    int channel;
};

class PrintColourTest : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintColourTest, FindsADropoutPrintAndNothingElse) {
    const PrintCase& c = GetParam();
    Page page = drawPage(c.print, c.extra);
    if (c.grey) {
        cv::Mat grey;
        cv::cvtColor(page.colour, grey, cv::COLOR_BGR2GRAY);
        cv::cvtColor(grey, page.colour, cv::COLOR_GRAY2BGR);
    }
    const imaging::PrintColour whole = imaging::measurePrintColour(page.colour);
    EXPECT_EQ(whole.coloured, c.coloured) << "page share " << whole.inkShare;
    EXPECT_EQ(whole.channel, c.coloured ? c.channel : -1);

    const imaging::PrintColour boxes = imaging::measureOptionPrintColour(page.colour, page.options);
    EXPECT_EQ(boxes.coloured, c.coloured);
    EXPECT_EQ(boxes.channel, c.coloured ? c.channel : -1);

    if (c.coloured) {
        // The dropped channel loses the print and keeps the pencil: a blank
        // option's darkest pixels are near the paper, a filled one's dark.
        const cv::Mat marks = imaging::markGrey(page.colour, whole);
        double blankLow = 0;
        double filledLow = 0;
        cv::minMaxLoc(marks(page.options[0]), &blankLow);  // item 1 fills option B
        cv::minMaxLoc(marks(page.options[1]), &filledLow);
        EXPECT_GT(blankLow, 190);
        EXPECT_LT(filledLow, 110);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PrintColourTest,
    ::testing::Values(PrintCase{"BlackPrint", kBlack, Extra::None, false, false, -1},
                      PrintCase{"LightRedPrint", lightInk(kRed, 0.45), Extra::None, false, true, 2},
                      PrintCase{"RedPrint", kRed, Extra::None, false, true, 2},
                      PrintCase{"LightBlueGreenPrint", lightInk(kBlueGreen, 0.6), Extra::None,
                                false, true, 0},
                      PrintCase{"BlackPrintRedPen", kBlack, Extra::RedPen, false, false, -1},
                      PrintCase{"BlackPrintRedStamp", kBlack, Extra::RedStamp, false, false, -1},
                      PrintCase{"RedPrintScannedGrey", kRed, Extra::None, true, false, -1}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(PrintColourTest, SpecksOnBlankPaperAreNoPrint) {
    cv::Mat page(1169, 827, CV_8UC3, kPaper);
    for (int k = 0; k < 5; ++k) {
        cv::circle(page, {100 + 150 * k, 300 + 100 * k}, 2, kRed, cv::FILLED);
    }
    EXPECT_FALSE(imaging::measurePrintColour(scanned(page)).coloured);
}

TEST(OptionPrintColourTest, BoxesOffThePageOrTooSmallMeasureNothing) {
    const Page page = drawPage(kRed, Extra::None);
    const imaging::PrintColour none = imaging::measureOptionPrintColour(page.colour, {});
    EXPECT_FALSE(none.coloured);
    const cv::Rect off(page.colour.cols + 10, 40, 60, 30);
    const cv::Rect tiny(page.options[0].x, page.options[0].y, 3, 3);
    EXPECT_FALSE(imaging::measureOptionPrintColour(page.colour, {off, tiny}).coloured);
    // A box reaching past the page's edge is cut to the page.
    cv::Rect half = page.options[7];
    half.x = page.colour.cols - half.width / 2;
    std::vector<cv::Rect> options = page.options;
    options.push_back(half);
    EXPECT_TRUE(imaging::measureOptionPrintColour(page.colour, options).coloured);
}

}  // namespace
