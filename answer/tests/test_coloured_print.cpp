// Sheets printed in a dropout colour (red, blue-green) read against their own
// blank options, black print as the control, in both option styles and scan
// modes: generated sheets read through the export and compared with their truth
// option by option; and sides whose slots hold no blank or only blank options.
#include "bubblis.h"

#include "drawn_sheet.h"
#include "generator.h"
#include "rng.h"
#include "scan.h"
#include "scorer.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using bubblis::testing::ScratchFolder;
using sheetgen::MarkTag;
using sheetgen::OptionStyle;
using sheetgen::PrintColour;
using sheetgen::ScanMode;

constexpr int kLayout = 4;

// A heavy mix of hard marks, so that two sheets carry bands, partial fills and
// erasures; every student present and no smear, so that an option the truth
// leaves untouched has no graphite on it at all.
sheetgen::MarkOptions markMix() {
    sheetgen::MarkOptions marks;
    marks.profile = sheetgen::MarkProfile::Hard;
    marks.hardRate = 0.4;
    marks.absentRate = 0.0;
    marks.smudgeRate = 0.0;
    return marks;
}

// The layout's template and title image written where the export finds them.
struct LayoutFiles {
    sheetgen::Layout layout;
    std::string templateText;
};

LayoutFiles writeLayout(PrintColour colour, OptionStyle style, const ScratchFolder& folder) {
    LayoutFiles files;
    sheetgen::LayoutStyle overrides;
    overrides.printColour = colour;
    overrides.optionStyle = style;
    files.layout = sheetgen::builtInLayout(kLayout, overrides);
    const sheetgen::Layout& layout = files.layout;
    const std::string title = folder.file("title_front.png");
    const cv::Mat& printed = layout.coloured() ? layout.colourFront : layout.blankFront;
    EXPECT_TRUE(cv::imwrite(title, printed(layout.front.titleImage)));
    files.templateText = sheetgen::templateJson(layout, title);
    return files;
}

struct ScannedSheet {
    sheetgen::SheetTruth truth;
    std::string first;
    std::string second;
};

ScannedSheet scanSheet(const sheetgen::Layout& layout, std::uint64_t seed, int index, ScanMode mode,
                       const ScratchFolder& folder,
                       const sheetgen::MarkOptions& marks = markMix()) {
    sheetgen::ScanOptions scan;
    scan.mode = mode;
    sheetgen::GeneratedSheet generated = sheetgen::generateSheet(layout, seed, index, marks, scan);
    ScannedSheet sheet{generated.truth, folder.file("first" + std::to_string(index) + ".jpg"),
                       folder.file("second" + std::to_string(index) + ".jpg")};
    EXPECT_TRUE(cv::imwrite(sheet.first, generated.firstPage,
                            {cv::IMWRITE_JPEG_QUALITY, generated.firstQuality}));
    EXPECT_TRUE(cv::imwrite(sheet.second, generated.secondPage,
                            {cv::IMWRITE_JPEG_QUALITY, generated.secondQuality}));
    return sheet;
}

std::string readThroughExport(const std::string& templateText, const ScannedSheet& sheet) {
    std::string buffer = templateText;
    EXPECT_EQ(BubblisDoubleJson(sheet.first.c_str(), sheet.second.c_str(), buffer.data()), 1);
    return buffer.c_str();
}

bool refusedAsTilted(const std::string& document) {
    return document.find(R"("d_Code":2)") != std::string::npos &&
           document.find("试卷过于倾斜，重扫描") != std::string::npos;
}

bool untouched(const sheetgen::ItemTruth& item, std::size_t option) {
    return item.intended[option] == '0' && item.residue[option] == '0';
}

// The differences between a sheet's reading and its truth: a clear mark read
// otherwise, an untouched option read as marked, a misread admission number;
// with `relative`, also a band or partial fill not read as meant and an
// erased residue read as a mark.
std::vector<std::string> misreadings(const sheetgen::SheetTruth& truth,
                                     const sheetgen::Reading& reading, bool relative) {
    std::vector<std::string> found;
    const std::vector<sheetgen::ItemTruth>& items = truth.plan.items;
    if (reading.byPosition.size() != items.size()) {
        found.push_back("read " + std::to_string(reading.byPosition.size()) + " items of " +
                        std::to_string(items.size()));
        return found;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const sheetgen::ItemTruth& item = items[i];
        const std::string& read = reading.byPosition[i];
        std::ostringstream where;
        where << "sheet " << truth.index << " item " << item.number << " ("
              << sheetgen::tagName(item.tag) << ", intended " << item.intended << ", residue "
              << item.residue << ") read \"" << read << "\"";
        if (read.size() != item.intended.size()) {
            found.push_back(where.str() + ": wrong length");
            continue;
        }
        const bool asMeant = read == item.intended;
        if (item.tag == MarkTag::Clear && !asMeant) {
            found.push_back(where.str() + ": clear mark misread");
        }
        if (relative && (item.tag == MarkTag::Band || item.tag == MarkTag::Partial) && !asMeant) {
            found.push_back(where.str() + ": not read as meant");
        }
        for (std::size_t k = 0; k < read.size(); ++k) {
            if (read[k] != '1') {
                continue;
            }
            if (untouched(item, k)) {
                found.push_back(where.str() + ": untouched option " + std::to_string(k) +
                                " read as marked");
            } else if (relative && item.residue[k] == '1') {
                found.push_back(where.str() + ": erased residue " + std::to_string(k) +
                                " read as marked");
            }
        }
    }
    if (truth.plan.admissionFilled && reading.admission != truth.plan.admission) {
        found.push_back("sheet " + std::to_string(truth.index) + " admission " +
                        truth.plan.admission + " read " + reading.admission.value_or("(none)"));
    }
    return found;
}

struct PrintCase {
    PrintColour colour;
    OptionStyle style;
    ScanMode mode;
    std::uint64_t seed;
    // A coloured print reads every option against its blank print, so bands,
    // partial fills and erased residues read as meant; black print keeps the
    // designed fill rules, which read a residue beside no other mark as one.
    bool relative;
};

std::string caseName(const PrintCase& c) {
    std::string name = std::string(sheetgen::printColourName(c.colour)) + "_" +
                       sheetgen::optionStyleName(c.style) + "_" + sheetgen::scanModeName(c.mode);
    for (char& ch : name) {
        if (ch == '-') {
            ch = '_';
        }
    }
    return name;
}

class ColouredPrintTest : public ::testing::TestWithParam<PrintCase> {};

TEST_P(ColouredPrintTest, ReadsMarksAsTheTruthHasThem) {
    const PrintCase& c = GetParam();
    ScratchFolder folder;
    const LayoutFiles files = writeLayout(c.colour, c.style, folder);
    constexpr int kSheets = 2;
    int read = 0;
    std::vector<std::string> faults;
    for (int k = 1; k <= kSheets; ++k) {
        const ScannedSheet sheet = scanSheet(files.layout, c.seed, k, c.mode, folder);
        const std::string document = readThroughExport(files.templateText, sheet);
        // A sheet the anchor search refuses is sent back for a rescan; no
        // marks are read on it.
        if (refusedAsTilted(document)) {
            std::cout << "sheet " << k << " refused as tilted (" << sheet.truth.scanFront.angleDeg
                      << " degrees), skipped\n";
            continue;
        }
        ++read;
        EXPECT_NE(document.find(R"("d_Code":1,"d_Info":"正常")"), std::string::npos)
            << "sheet " << k << ": " << document;
        const std::vector<std::string> found =
            misreadings(sheet.truth, sheetgen::parseReading(document), c.relative);
        faults.insert(faults.end(), found.begin(), found.end());
    }
    EXPECT_GT(read, 0) << "every sheet of the case was refused: pick another seed";
    std::ostringstream all;
    for (const std::string& fault : faults) {
        all << fault << "\n";
    }
    EXPECT_TRUE(faults.empty()) << all.str();
}

constexpr PrintCase kCases[] = {
    {PrintColour::Red, OptionStyle::Bracket, ScanMode::Colour, 67, true},
    {PrintColour::Red, OptionStyle::Bracket, ScanMode::Grey, 67, true},
    {PrintColour::Red, OptionStyle::Bubble, ScanMode::Colour, 62, true},
    {PrintColour::Red, OptionStyle::Bubble, ScanMode::Grey, 62, true},
    {PrintColour::BlueGreen, OptionStyle::Bracket, ScanMode::Colour, 63, true},
    {PrintColour::BlueGreen, OptionStyle::Bracket, ScanMode::Grey, 63, true},
    {PrintColour::BlueGreen, OptionStyle::Bubble, ScanMode::Colour, 64, true},
    {PrintColour::BlueGreen, OptionStyle::Bubble, ScanMode::Grey, 64, true},
    {PrintColour::Black, OptionStyle::Bracket, ScanMode::Colour, 65, false},
    {PrintColour::Black, OptionStyle::Bracket, ScanMode::Grey, 65, false},
    {PrintColour::Black, OptionStyle::Bubble, ScanMode::Colour, 66, false},
    {PrintColour::Black, OptionStyle::Bubble, ScanMode::Grey, 66, false},
};

INSTANTIATE_TEST_SUITE_P(Prints, ColouredPrintTest, ::testing::ValuesIn(kCases),
                         [](const auto& paramInfo) { return caseName(paramInfo.param); });

// A side on which no option is marked at all (an absent student's sheet):
// every slot's blank print comes from blank options only, and nothing may read
// as a mark but the absent box.
TEST(ColouredPrintBlanks, AbsentRedBracketSheetReadsNoMark) {
    ScratchFolder folder;
    const LayoutFiles files = writeLayout(PrintColour::Red, OptionStyle::Bracket, folder);
    for (const ScanMode mode : {ScanMode::Colour, ScanMode::Grey}) {
        SCOPED_TRACE(sheetgen::scanModeName(mode));
        sheetgen::MarkOptions marks = markMix();
        marks.absentRate = 1.0;
        const ScannedSheet sheet = scanSheet(files.layout, 67, 1, mode, folder, marks);
        ASSERT_TRUE(sheet.truth.plan.absent);
        const std::string document = readThroughExport(files.templateText, sheet);
        EXPECT_NE(document.find(R"("d_Code":1,"d_Info":"正常")"), std::string::npos) << document;
        const sheetgen::Reading reading = sheetgen::parseReading(document);
        EXPECT_EQ(reading.absent, std::optional<bool>(true));
        EXPECT_EQ(misreadings(sheet.truth, reading, true), std::vector<std::string>{});
    }
}

// A student who answers the same letter throughout: every option of that slot
// on the side is marked, so none of them is the blank print. Taken from the
// slot's lightest options, the blank print would be a mark and the marks would
// read as blank.
TEST(ColouredPrintBlanks, SameLetterOnEveryItemReadsAsMarked) {
    ScratchFolder folder;
    const LayoutFiles files = writeLayout(PrintColour::Red, OptionStyle::Bracket, folder);
    sheetgen::ScanOptions scan;
    scan.mode = ScanMode::Grey;
    const sheetgen::GeneratedSheet generated =
        sheetgen::generateSheet(files.layout, 61, 1, markMix(), scan);
    ASSERT_TRUE(generated.truth.colourFront.has_value());
    sheetgen::SheetTruth truth = generated.truth;
    for (sheetgen::ItemTruth& item : truth.plan.items) {
        item.tag = MarkTag::Clear;
        item.intended.assign(item.intended.size(), '0');
        item.intended[2] = '1';
        item.residue.assign(item.intended.size(), '0');
    }
    sheetgen::Rng rng(61, 1);
    cv::Mat front, back;
    sheetgen::drawSheet(files.layout, truth.plan, rng, front, back, true);
    ScannedSheet sheet{truth, folder.file("front.jpg"), folder.file("back.jpg")};
    for (const auto& [path, side, other, params, response] :
         {std::tuple{sheet.first, front, back, truth.scanFront, *truth.colourFront},
          std::tuple{sheet.second, back, front, truth.scanBack, *truth.colourBack}}) {
        ASSERT_TRUE(cv::imwrite(path, sheetgen::scanPageColour(side, other, params, response),
                                {cv::IMWRITE_JPEG_QUALITY, 90}));
    }
    const std::string document = readThroughExport(files.templateText, sheet);
    ASSERT_NE(document.find(R"("d_Code":1,"d_Info":"正常")"), std::string::npos) << document;
    EXPECT_EQ(misreadings(truth, sheetgen::parseReading(document), true),
              std::vector<std::string>{});
}

}  // namespace
