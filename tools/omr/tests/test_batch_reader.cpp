// The batch over both recognisers on generated sheets: each reading is the
// designed export's, with the doubt document beside it.
#include "batch_reader.h"
#include "recognizer.h"
#include "sheet_stack.h"
#include "temp_folder.h"

#include "generator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, so a missing
// reading fails the find checks below rather than stopping the test.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BatchReader, WritesTheReadingAndItsDoubtForEachSheet) {
    const test_support::TempFolder temp("omr-batch");
    ASSERT_TRUE(temp.valid());
    sheetgen::GenerateOptions options;
    options.layout = 1;
    options.count = 2;
    options.seed = 17;
    options.outDir = temp.file("stack");
    ASSERT_EQ(sheetgen::generateStack(options), 2);
    const std::string templateText = readFile(fs::path(options.outDir) / "template.json");

    // Each engine is looked up by name, so the test also fails if either one is not built in.
    for (const char* engine : {"bubblis", "corvex"}) {
        SCOPED_TRACE(engine);
        const omr::Recognizer* recognizer = omr::findRecognizer(engine);
        ASSERT_NE(recognizer, nullptr);
        std::vector<std::string> problems;
        // The engine may turn and write back the pages it reads: each engine
        // reads sheets of its own.
        const fs::path copy = temp.path() / engine;
        fs::copy(options.outDir, copy, fs::copy_options::recursive);
        // The generated folder holds one subfolder per sheet plus template.json, which findSheets
        // skips because it is not an image, so exactly two sheets are expected.
        const std::vector<omr::SheetFiles> sheets = omr::findSheets(copy.string(), problems);
        ASSERT_EQ(sheets.size(), 2u);
        const fs::path out = temp.path() / (std::string(engine) + "-readings");
        const omr::BatchResult result =
            omr::readBatch(*recognizer, templateText, sheets, out.string(), 1, nullptr);
        EXPECT_EQ(result.read, 2);
        for (const omr::SheetFiles& sheet : sheets) {
            // Readings are written under the sheet's name, which for a generated sheet is its
            // folder name, with the doubt document beside it as name.doubt.json.
            const std::string reading = readFile(out / (sheet.name + ".json"));
            EXPECT_NE(reading.find("\"d_Answer\""), std::string::npos) << reading;
            const std::string doubt = readFile(out / (sheet.name + ".doubt.json"));
            EXPECT_NE(doubt.find("\"doubt_Items\":["), std::string::npos) << doubt;
        }
    }
}

}  // namespace
