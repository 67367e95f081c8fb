/*
 * Tests findSheets on a scratch folder filled with one-byte files. Each test creates paths through
 * touch, then compares the sheets found, written as name:front+back by file name, against an
 * expected list, or counts the problems reported.
 */
#include "sheet_stack.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A scanner root: 12 hex digits of the adapter address and a 14-digit batch id.
const std::string kRoot = "00163E0A1B2C20261214083000";
const std::string kOtherRoot = "00163E0A1B2C20261214093000";

class SheetStackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.valid());
        folder_ = temp_.path();
    }

    // Parent folders are created first so that nested sheet folders can be written; the single
    // byte makes each path a regular file.
    void touch(const fs::path& relative) {
        fs::create_directories((folder_ / relative).parent_path());
        std::ofstream(folder_ / relative) << "x";
    }

    std::vector<std::string> describe(std::vector<std::string>* problems = nullptr) {
        std::vector<std::string> found;
        std::vector<std::string> ignored;
        for (const omr::SheetFiles& sheet :
             omr::findSheets(folder_.string(), problems ? *problems : ignored)) {
            found.push_back(sheet.name + ":" + fs::path(sheet.front).filename().string() + "+" +
                            fs::path(sheet.back).filename().string());
        }
        return found;
    }

    test_support::TempFolder temp_{"omr-stack"};
    fs::path folder_;
};

TEST_F(SheetStackTest, GeneratedSheetsAreFoldersWithFrontAndBack) {
    touch("sheet0002/front.jpg");
    touch("sheet0002/back.jpg");
    touch("sheet0001/front.jpg");
    touch("sheet0001/back.jpg");
    // Dropped silently: a sheet folder without its back is not reported as a problem.
    touch("sheet0003/front.jpg");  // no back: not a sheet
    touch("template.json");
    EXPECT_EQ(describe(), (std::vector<std::string>{"sheet0001:front.jpg+back.jpg",
                                                    "sheet0002:front.jpg+back.jpg"}));
}

TEST_F(SheetStackTest, ScannedStackPairsOddFrontsWithTheNextPage) {
    // Page numbers are compared as numbers, not as text: 9 comes before 10.
    for (const char* page : {"1", "2", "9", "10", "11", "12"}) {
        touch(kRoot + page + ".jpg");
    }
    touch(kOtherRoot + "1.jpg");
    touch(kOtherRoot + "2.jpg");
    touch("notes.txt");
    touch("short1.jpg");  // not a scanner name
    // Pairing follows page numbers, but the final list is sorted by name as text, so root plus 11
    // comes before root plus 9. The stem of short1.jpg is not longer than the root, so it is
    // ignored, and notes.txt is not an image.
    EXPECT_EQ(describe(), (std::vector<std::string>{
                              kRoot + "1:" + kRoot + "1.jpg+" + kRoot + "2.jpg",
                              kRoot + "11:" + kRoot + "11.jpg+" + kRoot + "12.jpg",
                              kRoot + "9:" + kRoot + "9.jpg+" + kRoot + "10.jpg",
                              kOtherRoot + "1:" + kOtherRoot + "1.jpg+" + kOtherRoot + "2.jpg",
                          }));
}

TEST_F(SheetStackTest, FrontWithoutBackIsReported) {
    touch(kRoot + "1.jpg");
    touch(kRoot + "2.jpg");
    touch(kRoot + "3.jpg");
    std::vector<std::string> problems;
    // Pages 1 and 2 make one sheet; page 3 has no page 4, so its file name is reported.
    EXPECT_EQ(describe(&problems).size(), 1u);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(kRoot + "3.jpg"), std::string::npos);
}

TEST_F(SheetStackTest, MissingFolderIsAProblemNotACrash) {
    std::vector<std::string> problems;
    EXPECT_TRUE(omr::findSheets((folder_ / "absent").string(), problems).empty());
    EXPECT_EQ(problems.size(), 1u);
}

}  // namespace
