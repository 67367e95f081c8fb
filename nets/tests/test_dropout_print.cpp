// Blank sheets printed in a dropout colour (red, blue-green) with bracketed
// options, scanned in colour and in grey: the template's boxes must sit on
// the printed brackets as they do for black print.
#include "dropout_sheets.h"
#include "grid_detection.h"
#include "question_blocks.h"
#include "region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

using dropout::Ink;
using dropout::Scan;

const std::vector<int> kNumbers = {3, 8, 12, 15};

const dropout::Block& block() {
    static const dropout::Block b = dropout::questionRows(kNumbers);
    return b;
}

const dropout::Grid& grid() {
    static const dropout::Grid g = dropout::admissionGrid(6);
    return g;
}

std::string caseName(Ink ink, Scan scan) {
    return std::string(dropout::inkName(ink)) + dropout::scanName(scan);
}

// The scanned question rows as the library loads them.
cv::Mat questionScan(Ink ink, Scan scan) {
    return lattor::loadSheetGrey(dropout::scanned(dropout::printed(block().cover, ink), scan,
                                                  "rows_" + caseName(ink, scan)));
}

cv::Mat gridScan(Ink ink, Scan scan) {
    return lattor::loadSheetGrey(
        dropout::scanned(dropout::printed(grid().cover, ink), scan, "grid_" + caseName(ink, scan)));
}

// The number of a run left of the options, by its row, as OCR would read it.
int numberByRow(const cv::Mat&, const cv::Rect& run, int) {
    if (run.x >= 70) {
        return 0;
    }
    const std::size_t row = static_cast<std::size_t>((run.y + run.height / 2 - 25) / 40);
    return row < kNumbers.size() ? kNumbers[row] : 0;
}

// Largest distance per side (left, top, right, bottom) between the boxes
// written and the brackets drawn.
struct SideErrors {
    int left = 0, top = 0, right = 0, bottom = 0;
    int worst() const { return std::max({left, top, right, bottom}); }
    void add(const cv::Rect& written, const cv::Rect& drawn) {
        left = std::max(left, std::abs(written.x - drawn.x));
        top = std::max(top, std::abs(written.y - drawn.y));
        right = std::max(right, std::abs(written.br().x - drawn.br().x));
        bottom = std::max(bottom, std::abs(written.br().y - drawn.br().y));
    }
};

std::ostream& operator<<(std::ostream& os, const SideErrors& e) {
    return os << "left " << e.left << ", top " << e.top << ", right " << e.right << ", bottom "
              << e.bottom;
}

struct PrintCase {
    Ink ink;
    Scan scan;
    friend void PrintTo(const PrintCase& c, std::ostream* os) { *os << caseName(c.ink, c.scan); }
};

const PrintCase kPrintCases[] = {
    {Ink::Black, Scan::Colour}, {Ink::Black, Scan::Grey},       {Ink::Red, Scan::Colour},
    {Ink::Red, Scan::Grey},     {Ink::BlueGreen, Scan::Colour}, {Ink::BlueGreen, Scan::Grey},
};

std::string printCaseName(const ::testing::TestParamInfo<PrintCase>& info) {
    return caseName(info.param.ink, info.param.scan);
}

// ---- Question rows -----------------------------------------------------------

class BracketedOptions : public ::testing::TestWithParam<PrintCase> {};

TEST_P(BracketedOptions, BoxesSitOnTheBracketsInEveryStyle) {
    const cv::Mat grey = questionScan(GetParam().ink, GetParam().scan);
    for (int style : {1, 2}) {
        SCOPED_TRACE("style " + std::to_string(style));
        const lattor::BlockItems found = lattor::detectBlockItems(
            grey, lattor::BlockKind::Questions, {1, style, 0}, numberByRow);
        ASSERT_EQ(found.items.size(), kNumbers.size());
        SideErrors errors;
        for (std::size_t q = 0; q < kNumbers.size(); ++q) {
            const lattor::Item& item = found.items[q];
            const dropout::Question& drawn = block().questions[q];
            EXPECT_EQ(item.number, drawn.number);
            ASSERT_EQ(item.options.size(), drawn.options.size()) << "question " << item.number;
            for (std::size_t o = 0; o < item.options.size(); ++o) {
                errors.add(cv::Rect(item.options[o], item.optionSize), drawn.options[o]);
            }
        }
        EXPECT_LE(errors.worst(), 2) << errors;
    }
}

TEST_P(BracketedOptions, NumbersAreReadByOcr) {
    const cv::Mat grey = questionScan(GetParam().ink, GetParam().scan);
    for (int style : {1, 2}) {
        // The number runs of the block's first two rows (3 and 8 are the
        // digits a too dark cut closes into each other).
        const std::vector<cv::Rect> runs =
            lattor::joinRuns(lattor::blockBoxes(grey, lattor::BlockKind::Questions, style), style);
        std::vector<int> read;
        for (const cv::Rect& run : runs) {
            if (run.x < 70 && run.y < 100) {
                read.push_back(lattor::readRunNumber(grey, run, style));
            }
        }
        std::sort(read.begin(), read.end());
        EXPECT_EQ(read, (std::vector<int>{3, 8})) << "style " << style;
    }
}

INSTANTIATE_TEST_SUITE_P(Prints, BracketedOptions, ::testing::ValuesIn(kPrintCases), printCaseName);

// ---- Admission grid ----------------------------------------------------------

class BracketedGrid : public ::testing::TestWithParam<PrintCase> {};

// The grid's boxes come from its dilated bands and so enclose each printed
// digit with a few pixels to spare; a coloured print must give the boxes a
// black one gives.
TEST_P(BracketedGrid, BoxesMatchTheBlackPrintsAndEncloseTheDigits) {
    const cv::Rect inside(30, 30, grid().cover.cols - 60, grid().cover.rows - 60);
    const auto black =
        lattor::detectAdmissionGrid(gridScan(Ink::Black, Scan::Colour)(inside), inside.tl());
    const auto found =
        lattor::detectAdmissionGrid(gridScan(GetParam().ink, GetParam().scan)(inside), inside.tl());
    ASSERT_TRUE(black.has_value());
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->corners.size(), grid().digits.size());
    EXPECT_NEAR(found->bubble.width, black->bubble.width, 2);
    EXPECT_NEAR(found->bubble.height, black->bubble.height, 2);
    for (std::size_t c = 0; c < grid().digits.size(); ++c) {
        ASSERT_EQ(found->corners[c].size(), 10u) << "column " << c;
        for (std::size_t d = 0; d < 10; ++d) {
            const cv::Rect drawn = grid().digits[c][d];
            const cv::Rect written(found->corners[c][d], found->bubble);
            EXPECT_EQ(written & drawn, drawn) << "column " << c << " digit " << d;
            EXPECT_NEAR(written.x, black->corners[c][d].x, 1) << "column " << c << " digit " << d;
            EXPECT_NEAR(written.y, black->corners[c][d].y, 1) << "column " << c << " digit " << d;
        }
    }
}

TEST_P(BracketedGrid, WholeBlockGivesItsFrame) {
    const cv::Mat grey = gridScan(GetParam().ink, GetParam().scan);
    // The 2 px frame is drawn about the rectangle (20, 20) to (cols - 20, rows - 20).
    const cv::Rect frame = lattor::outerFrame(grey);
    EXPECT_NEAR(frame.x, 19, 1);
    EXPECT_NEAR(frame.y, 19, 1);
    EXPECT_NEAR(frame.br().x, grey.cols - 19, 1);
    EXPECT_NEAR(frame.br().y, grey.rows - 19, 1);
}

INSTANTIATE_TEST_SUITE_P(Prints, BracketedGrid, ::testing::ValuesIn(kPrintCases), printCaseName);

// ---- Threshold levels ---------------------------------------------------------

const double kDesignedOffsets[] = {20, 30, 50, 60, 100};

TEST(PrintLevel, BlackPrintKeepsTheDesignedLevels) {
    std::vector<std::pair<std::string, cv::Mat>> regions = {
        {"rows colour", questionScan(Ink::Black, Scan::Colour)},
        {"rows grey", questionScan(Ink::Black, Scan::Grey)},
        {"grid grey", gridScan(Ink::Black, Scan::Grey)},
    };
    const auto& sheet = samples::sampleSheet(1);
    for (const auto& group : sheet.layout.front.groups) {
        regions.emplace_back("group " + std::to_string(group.index),
                             sheet.layout.blankFront(samples::grown(group.bounds(), 15)));
    }
    const cv::Rect admission = samples::grown(sheet.layout.front.admission->frame, 20);
    regions.emplace_back("admission", sheet.layout.blankFront(admission));
    for (const auto& [name, grey] : regions) {
        EXPECT_FALSE(lattor::measurePrint(grey).faint()) << name;
        for (double k : kDesignedOffsets) {
            EXPECT_EQ(lattor::printLevel(grey, k), lattor::darkLevel(grey, k))
                << name << ", k " << k;
        }
    }
}

TEST(PrintLevel, FaintPrintIsCutBetweenPaperAndInk) {
    for (Ink ink : {Ink::Red, Ink::BlueGreen}) {
        for (Scan scan : {Scan::Colour, Scan::Grey}) {
            SCOPED_TRACE(caseName(ink, scan));
            const cv::Mat grey = questionScan(ink, scan);
            const lattor::PrintLevels print = lattor::measurePrint(grey);
            ASSERT_TRUE(print.faint());
            // The ink lies at 150 to 165 in these greys; the cores of thin
            // blurred strokes a little above.
            EXPECT_GE(print.ink, 140);
            EXPECT_LE(print.ink, 175);
            for (double k : kDesignedOffsets) {
                const int level = lattor::printLevel(grey, k);
                EXPECT_GE(level, print.middle()) << "k " << k;
                EXPECT_GE(level, lattor::darkLevel(grey, k)) << "k " << k;
                EXPECT_LT(level, print.paper - 20) << "k " << k;
            }
        }
    }
}

TEST(PrintLevel, BlankRegionHasNoPrint) {
    cv::Mat paper(120, 200, CV_8UC1, cv::Scalar(245));
    cv::randn(paper, cv::Scalar(245), cv::Scalar(3));
    EXPECT_FALSE(lattor::measurePrint(paper).found);
    EXPECT_EQ(lattor::printLevel(paper, 100), lattor::darkLevel(paper, 100));
}

}  // namespace
