// Blank-relative option levels on drawn rows of bracketed options ("[A] [B]
// [C] [D]") printed in red or black, marked with pencil multiplied over the
// page, and scanned in grey.
#include "imaging/option_levels.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace {

constexpr int kItems = 8;
constexpr int kOptions = 4;
const cv::Scalar kPaper(238, 240, 241);
const cv::Scalar kRed(110, 105, 235);
const cv::Scalar kBlack(45, 45, 45);

struct DrawnRows {
    cv::Mat colour;
    std::vector<imaging::OptionBox> options;  // item-major
};

// Item i's options in one row; each box is the printed "[X]" with a pixel of
// paper around it.
DrawnRows drawRows(const cv::Scalar& ink) {
    DrawnRows rows;
    rows.colour = cv::Mat(40 + 34 * kItems, 260, CV_8UC3, kPaper);
    const char* letters[] = {"[A]", "[B]", "[C]", "[D]"};
    for (int i = 0; i < kItems; ++i) {
        for (int k = 0; k < kOptions; ++k) {
            int base = 0;
            const cv::Size size =
                cv::getTextSize(letters[k], cv::FONT_HERSHEY_SIMPLEX, 0.6, 2, &base);
            // A pixel of wobble between items, as a print and a scan place them.
            const cv::Point at(20 + 56 * k + (i % 3) - 1, 40 + 34 * i + (i % 2));
            cv::putText(rows.colour, letters[k], at, cv::FONT_HERSHEY_SIMPLEX, 0.6, ink, 2,
                        cv::LINE_AA);
            const cv::Rect printed(20 + 56 * k - 1, 40 + 34 * i - size.height - 1, size.width + 2,
                                   size.height + base + 2);
            rows.options.push_back({printed, k});
        }
    }
    return rows;
}

// Pencil: the page multiplied by `level` / 255 inside `area`.
void pencil(cv::Mat& page, const cv::Rect& area, int level) {
    cv::Mat part = page(area & cv::Rect(0, 0, page.cols, page.rows));
    part.convertTo(part, -1, level / 255.0);
}

enum class Mark { Blank, Fill, Light, Band, Partial, Erased };

struct MarkCase {
    const char* name;
    Mark mark;
    double coverageAtLeast;
    double coverageAtMost;
};

cv::Rect markArea(const cv::Rect& box, Mark mark) {
    const cv::Rect inner(box.x + 3, box.y + 3, box.width - 6, box.height - 6);
    switch (mark) {
        case Mark::Band:
            return {inner.x, inner.y + inner.height / 2 - 2, inner.width, 4};
        case Mark::Partial:
            return {inner.x, inner.y, inner.width / 2, inner.height};
        default:
            return inner;
    }
}

int markLevel(Mark mark) {
    switch (mark) {
        case Mark::Light:
            return 165;
        case Mark::Erased:
            return 215;
        default:
            return 70;
    }
}

class OptionLevelTest : public ::testing::TestWithParam<MarkCase> {};

// Item 3 option B carries the mark, item 5 option D a clear fill; the rest is
// blank print, which must never measure as covered.
TEST_P(OptionLevelTest, MeasuresTheMarkAndNotThePrint) {
    const MarkCase& c = GetParam();
    DrawnRows rows = drawRows(kRed);
    if (c.mark != Mark::Blank) {
        pencil(rows.colour, markArea(rows.options[3 * kOptions + 1].box, c.mark),
               markLevel(c.mark));
    }
    pencil(rows.colour, markArea(rows.options[5 * kOptions + 3].box, Mark::Fill), 60);
    cv::Mat grey;
    cv::cvtColor(rows.colour, grey, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(grey, grey, cv::Size(0, 0), 0.7);

    ASSERT_TRUE(imaging::isLightPrint(grey, rows.options));
    const auto levels = imaging::measureOptionLevels(grey, rows.options, 2);
    ASSERT_EQ(levels.size(), rows.options.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(levels[i].measured);
        if (i == 3 * kOptions + 1) {
            EXPECT_GE(levels[i].coverage, c.coverageAtLeast);
            EXPECT_LE(levels[i].coverage, c.coverageAtMost);
        } else if (i == 5 * kOptions + 3) {
            EXPECT_GT(levels[i].coverage, 0.6);
            EXPECT_GT(levels[i].depth, 0.5);
        } else {
            // The printed letter is darker than the usual fill threshold.
            EXPECT_LT(levels[i].coverage, 0.02);
            EXPECT_LT(levels[i].excess, 3.0);
        }
    }
    const auto& marked = levels[3 * kOptions + 1];
    if (c.mark == Mark::Light) {
        EXPECT_GT(marked.depth, 0.25);
    }
    if (c.mark == Mark::Erased) {
        EXPECT_LT(marked.depth, 0.25);
    }
}

INSTANTIATE_TEST_SUITE_P(Marks, OptionLevelTest,
                         ::testing::Values(MarkCase{"Blank", Mark::Blank, 0.0, 0.02},
                                           MarkCase{"Fill", Mark::Fill, 0.6, 1.0},
                                           MarkCase{"Light", Mark::Light, 0.3, 1.0},
                                           MarkCase{"Band", Mark::Band, 0.12, 0.45},
                                           MarkCase{"Partial", Mark::Partial, 0.3, 0.7},
                                           MarkCase{"Erased", Mark::Erased, 0.0, 1.0}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(LightPrintTest, TellsColouredPrintInGreyFromBlackPrint) {
    for (const bool red : {true, false}) {
        DrawnRows rows = drawRows(red ? kRed : kBlack);
        cv::Mat grey;
        cv::cvtColor(rows.colour, grey, cv::COLOR_BGR2GRAY);
        cv::GaussianBlur(grey, grey, cv::Size(0, 0), 0.9);
        EXPECT_EQ(imaging::isLightPrint(grey, rows.options), red) << (red ? "red" : "black");
    }
}

TEST(LightPrintTest, ThinBlackFramesSoftenedByTheScanAreNotLight) {
    cv::Mat grey(120, 300, CV_8UC1, cv::Scalar(232));
    std::vector<imaging::OptionBox> options;
    for (int k = 0; k < 4; ++k) {
        const cv::Rect box(20 + 60 * k, 40, 26, 18);
        cv::rectangle(grey, box, cv::Scalar(50), 2);
        options.push_back({box, k});
    }
    cv::GaussianBlur(grey, grey, cv::Size(0, 0), 1.1);
    EXPECT_FALSE(imaging::isLightPrint(grey, options));
}

TEST(LightPrintTest, NoVisiblePrintIsNotLightPrint) {
    const cv::Mat grey(120, 300, CV_8UC1, cv::Scalar(232));
    const std::vector<imaging::OptionBox> options = {{{20, 40, 26, 18}, 0}, {{80, 40, 26, 18}, 1}};
    EXPECT_FALSE(imaging::isLightPrint(grey, options));
}

TEST(OptionLevelsTest, BoxOffThePageIsNotMeasuredAndASingleBoxReadsAgainstItsPaper) {
    cv::Mat grey(100, 100, CV_8UC1, cv::Scalar(230));
    cv::rectangle(grey, cv::Rect(23, 23, 14, 8), cv::Scalar(80), cv::FILLED);
    const std::vector<imaging::OptionBox> options = {{{20, 20, 20, 14}, 0}, {{90, 90, 20, 14}, 1}};
    const auto levels = imaging::measureOptionLevels(grey, options, 2);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_TRUE(levels[0].measured);
    EXPECT_GT(levels[0].coverage, 0.5);
    EXPECT_NEAR(levels[0].blank, 230, 1);
    EXPECT_FALSE(levels[1].measured);
}

}  // namespace
