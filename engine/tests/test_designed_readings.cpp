// The designed export's reading documents, byte for byte, on generated sheets
// with every hard case: stored before the doubt measure was added, and again
// when the skew came to be measured on the page code's fitted outline and the
// back by its own tilt (seven sheets read closer to their truth), so any
// change of the designed readings shows here.
#include "corvex.h"

#include <cjson/cJSON.h>

#include "generator.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stacks of the stored readings: sheetgen --layout L --count 4
// --seed 70+L --hard-rate 0.5.
constexpr int kSheetsPerLayout = 4;

TEST(CorvexDesignedReadings, StayByteForByteOnGeneratedSheets) {
    for (int layout = 1; layout <= 3; ++layout) {
        test_support::TempFolder folder("corvex-designed");
        sheetgen::GenerateOptions options;
        options.layout = layout;
        options.count = kSheetsPerLayout;
        options.seed = static_cast<std::uint64_t>(70 + layout);
        options.marks.hardRate = 0.5;
        options.outDir = folder.file("stack");
        ASSERT_EQ(sheetgen::generateStack(options), kSheetsPerLayout);
        const std::string templateText = readFile(options.outDir + "/template.json");
        for (int k = 1; k <= kSheetsPerLayout; ++k) {
            char sheet[16];
            std::snprintf(sheet, sizeof sheet, "sheet%04d", k);
            const std::string dir = options.outDir + "/" + sheet + "/";
            const std::unique_ptr<char, decltype(&cJSON_free)> reading(
                RecognizePaper_Json((dir + "front.jpg").c_str(), (dir + "back.jpg").c_str(),
                                    templateText.c_str()),
                &cJSON_free);
            ASSERT_NE(reading, nullptr) << sheet;
            const std::string stored = readFile(std::string(DESIGNED_READINGS_DIR) + "/layout" +
                                                std::to_string(layout) + "/" + sheet + ".json");
            ASSERT_FALSE(stored.empty()) << sheet;
            EXPECT_EQ(std::string(reading.get()), stored) << "layout " << layout << ' ' << sheet;
        }
    }
}

}  // namespace
