// Sheets made by the sheet generator from fixed seeds, read through the export
// and scored against their truth.
#include "bubblis.h"

#include "drawn_sheet.h"
#include "generator.h"
#include "scorer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

using bubblis::testing::ScratchFolder;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, because
// the stream iterator ends at once.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One parameter set: layout goes to the generator's layout option, seed fixes the random drawing
// so every run gives the same stack, and sheets is how many sheets to make.
struct StackCase {
    const char* name;
    int layout;
    std::uint64_t seed;
    int sheets;
};

class GeneratedSheetTest : public ::testing::TestWithParam<StackCase> {};

TEST_P(GeneratedSheetTest, ReadsClearMarksAdmissionAndAbsence) {
    const StackCase& c = GetParam();
    ScratchFolder folder;
    sheetgen::GenerateOptions options;
    options.layout = c.layout;
    options.count = c.sheets;
    options.seed = c.seed;
    options.outDir = folder.file("stack");
    ASSERT_EQ(sheetgen::generateStack(options), c.sheets);
    // Every sheet in the stack shares this one template, which is copied for each call because the
    // export overwrites its buffer with the reading.
    const std::string templateText = readFile(options.outDir + "/template.json");

    sheetgen::ScoreReport report;
    double largestTurn = 0.0;
    for (int k = 1; k <= c.sheets; ++k) {
        char name[32];
        // Sheet folders are numbered from 1 with four digits, so k = 2 gives /sheet0002/.
        std::snprintf(name, sizeof name, "/sheet%04d/", k);
        const std::string dir = options.outDir + name;
        const sheetgen::SheetTruth truth = sheetgen::parseTruth(readFile(dir + "truth.json"));
        largestTurn = std::max(largestTurn, std::abs(truth.scanFront.angleDeg));

        // The buffer holds exactly the template text and its zero, which is all the room the
        // export has to write the reading into.
        std::string buffer = templateText;
        ASSERT_EQ(BubblisDoubleJson((dir + truth.firstPage).c_str(),
                                    (dir + truth.secondPage).c_str(), buffer.data()),
                  1);
        // c_str() cuts the text at the first zero, dropping any template bytes left after a
        // shorter reading.
        const std::string document = buffer.c_str();
        EXPECT_NE(document.find(R"("d_Code":1,"d_Info":"正常")"), std::string::npos)
            << name << " turned " << truth.scanFront.angleDeg << ": " << document;
        const sheetgen::Reading reading = sheetgen::parseReading(document);
        sheetgen::scoreSheet(truth, &reading, report);
    }
    std::ostringstream summary;
    sheetgen::printReport(report, summary);
    SCOPED_TRACE(summary.str());
    // Fails if the generator drew only straight scans, which would leave the turn handling
    // untested.
    EXPECT_GT(largestTurn, 0.3);  // the stack is not trivially straight
    EXPECT_EQ(report.sheetsRead, c.sheets);
    EXPECT_EQ(report.clearOptionsRight, report.clearOptions);
    EXPECT_EQ(report.admissionRight, report.admissionExpected);
    EXPECT_EQ(report.absentRight, report.absentChecked);
}

INSTANTIATE_TEST_SUITE_P(Layouts, GeneratedSheetTest,
                         ::testing::Values(StackCase{"Maths", 1, 44, 2},
                                           StackCase{"English", 2, 42, 2},
                                           StackCase{"Physics", 3, 43, 2}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
