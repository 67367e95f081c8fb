// The shared doubt measure on drawn rows of bracketed options in red print:
// which marks it doubts, and the document it prints.
#include "imaging/doubt_measure.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kItems = 10;
constexpr int kOptions = 4;
const cv::Scalar kPaper(238, 240, 241);
const cv::Scalar kRed(110, 105, 235);

struct Rows {
    cv::Mat grey;
    std::vector<cv::Rect> boxes;  // item-major
};

// What the student did to one option.
enum class Mark { Blank, Fill, Light, Residue, Tick };

// Pencil multiplies the page.
void pencil(cv::Mat& page, const cv::Rect& area, int level) {
    cv::Mat part = page(area & cv::Rect(0, 0, page.cols, page.rows));
    part.convertTo(part, -1, level / 255.0);
}

void draw(cv::Mat& page, const cv::Rect& box, Mark mark) {
    const cv::Rect inner(box.x + 3, box.y + 3, box.width - 6, box.height - 6);
    switch (mark) {
        case Mark::Blank:
            return;
        case Mark::Fill:
            return pencil(page, inner, 70);
        case Mark::Light:
            return pencil(page, inner, 165);
        case Mark::Residue:
            return pencil(page, inner, 210);
        case Mark::Tick: {
            cv::Mat mask(page.size(), CV_8UC1, cv::Scalar(0));
            cv::line(mask, {inner.x + 2, inner.y + inner.height / 2},
                     {inner.x + inner.width / 3, inner.br().y - 1}, cv::Scalar(255), 2);
            cv::line(mask, {inner.x + inner.width / 3, inner.br().y - 1},
                     {inner.br().x - 1, inner.y}, cv::Scalar(255), 2);
            cv::Mat dark = page.clone();
            dark.convertTo(dark, -1, 70 / 255.0);
            dark.copyTo(page, mask);
            return;
        }
    }
}

// Every item gets a clear fill on option A unless a case draws it; item 0
// carries the case's marks.
Rows drawRows(const std::vector<Mark>& caseMarks) {
    Rows rows;
    cv::Mat colour(40 + 34 * kItems, 260, CV_8UC3, kPaper);
    const char* letters[] = {"[A]", "[B]", "[C]", "[D]"};
    for (int i = 0; i < kItems; ++i) {
        for (int k = 0; k < kOptions; ++k) {
            int base = 0;
            const cv::Size size =
                cv::getTextSize(letters[k], cv::FONT_HERSHEY_SIMPLEX, 0.6, 2, &base);
            cv::putText(colour, letters[k], {20 + 56 * k, 40 + 34 * i}, cv::FONT_HERSHEY_SIMPLEX,
                        0.6, kRed, 2, cv::LINE_AA);
            rows.boxes.emplace_back(20 + 56 * k - 1, 40 + 34 * i - size.height - 1, size.width + 2,
                                    size.height + base + 2);
        }
    }
    for (int i = 0; i < kItems; ++i) {
        for (int k = 0; k < kOptions; ++k) {
            const auto at = static_cast<std::size_t>(i * kOptions + k);
            const Mark mark = i == 0 ? caseMarks[static_cast<std::size_t>(k)]
                                     : (k == i % kOptions ? Mark::Fill : Mark::Blank);
            draw(colour, rows.boxes[at], mark);
        }
    }
    cv::cvtColor(colour, rows.grey, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(rows.grey, rows.grey, cv::Size(0, 0), 0.7);
    return rows;
}

std::vector<imaging::DoubtUnit> unitsOf(const Rows& rows, const std::string& firstRead) {
    std::vector<imaging::DoubtUnit> units;
    for (int i = 0; i < kItems; ++i) {
        imaging::DoubtUnit unit;
        unit.key = i + 1;
        for (int k = 0; k < kOptions; ++k) {
            imaging::DoubtOption option;
            option.box = rows.boxes[static_cast<std::size_t>(i * kOptions + k)];
            option.slot = k;
            option.read =
                i == 0 ? firstRead[static_cast<std::size_t>(k)] == '1' : k == i % kOptions;
            unit.options.push_back(option);
        }
        units.push_back(unit);
    }
    return units;
}

struct DoubtCase {
    const char* name;
    std::vector<Mark> marks;  // item 1's options
    const char* read;         // how the reader read them
    bool doubtful;
};

const DoubtCase kCases[] = {
    {"clearFill", {Mark::Fill, Mark::Blank, Mark::Blank, Mark::Blank}, "1000", false},
    {"blankItem", {Mark::Blank, Mark::Blank, Mark::Blank, Mark::Blank}, "0000", false},
    {"lightFillAlone", {Mark::Blank, Mark::Light, Mark::Blank, Mark::Blank}, "0100", false},
    {"tickAlone", {Mark::Blank, Mark::Blank, Mark::Tick, Mark::Blank}, "0010", false},
    {"residueReadAsMark", {Mark::Blank, Mark::Residue, Mark::Blank, Mark::Blank}, "0100", true},
    {"residueLeftBlank", {Mark::Residue, Mark::Blank, Mark::Fill, Mark::Blank}, "0010", false},
    {"lightFillMissed", {Mark::Blank, Mark::Blank, Mark::Blank, Mark::Light}, "0000", true},
    {"tickMissed", {Mark::Blank, Mark::Tick, Mark::Blank, Mark::Blank}, "0000", true},
    {"lightBesideAFill", {Mark::Fill, Mark::Blank, Mark::Light, Mark::Blank}, "1010", true},
    {"twoFills", {Mark::Fill, Mark::Fill, Mark::Blank, Mark::Blank}, "1100", false},
};

class DoubtMeasureTest : public ::testing::TestWithParam<DoubtCase> {};

TEST_P(DoubtMeasureTest, DoubtsWhatCouldHaveGoneTheOtherWay) {
    const DoubtCase& c = GetParam();
    const Rows rows = drawRows(c.marks);
    const imaging::SheetDoubt doubt =
        imaging::measureDoubt({rows.grey, cv::Mat()}, unitsOf(rows, c.read), 2);
    ASSERT_EQ(doubt.units.size(), static_cast<std::size_t>(kItems));
    EXPECT_EQ(doubt.units[0].doubtful, c.doubtful);
    for (int i = 1; i < kItems; ++i) {
        EXPECT_FALSE(doubt.units[static_cast<std::size_t>(i)].doubtful) << "item " << i + 1;
    }
    // The student's own fills are the scale's 1.
    const imaging::OptionMeasure& fill = doubt.units[1].options[1];
    EXPECT_NEAR(fill.level, 1.0, 0.15);
}

INSTANTIATE_TEST_SUITE_P(Marks, DoubtMeasureTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DoubtCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(DoubtMeasure, AUnitTheReaderCouldNotReadIsDoubtfulWithoutMeasure) {
    const Rows rows = drawRows({Mark::Blank, Mark::Blank, Mark::Blank, Mark::Blank});
    std::vector<imaging::DoubtUnit> units = unitsOf(rows, "0000");
    units[4].read = false;
    // A side without its page: its units have nothing to measure them on.
    imaging::DoubtUnit back;
    back.side = 1;
    back.key = 99;
    back.options.push_back({cv::Rect(10, 10, 20, 20), 0, false});
    units.push_back(back);
    const imaging::SheetDoubt doubt = imaging::measureDoubt({rows.grey, cv::Mat()}, units, 2);
    EXPECT_TRUE(doubt.units[4].doubtful);
    EXPECT_FALSE(doubt.units[4].options.front().measured);
    EXPECT_FALSE(doubt.units.back().doubtful);
}

std::set<int> numbers(const cJSON* array) {
    std::set<int> values;
    const cJSON* value = nullptr;
    cJSON_ArrayForEach(value, array) {
        values.insert(value->valueint);
    }
    return values;
}

TEST(DoubtMeasure, DocumentGivesTheDoubtfulOptionsOnTheFile) {
    const Rows rows = drawRows({Mark::Blank, Mark::Residue, Mark::Blank, Mark::Blank});
    std::vector<imaging::DoubtUnit> units = unitsOf(rows, "0100");
    imaging::DoubtUnit column;
    column.key = 2;
    column.column = true;
    column.read = false;
    units.push_back(column);
    const imaging::SheetDoubt doubt = imaging::measureDoubt({rows.grey, cv::Mat()}, units, 2);
    // The file is the page moved by (100, 50).
    const std::string text = imaging::printDoubt(
        doubt, [](int, const cv::Rect& box) { return box + cv::Point(100, 50); });
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(text.c_str()), cJSON_Delete);
    ASSERT_TRUE(root) << text;
    EXPECT_EQ(numbers(cJSON_GetObjectItem(root.get(), "doubt_Items")), std::set<int>{1});
    EXPECT_EQ(numbers(cJSON_GetObjectItem(root.get(), "doubt_Columns")), std::set<int>{2});

    int options = 0;
    const cJSON* mark = nullptr;
    cJSON_ArrayForEach(mark, cJSON_GetObjectItem(root.get(), "marks")) {
        if (cJSON_GetObjectItem(mark, "column") != nullptr) {
            continue;
        }
        ASSERT_EQ(cJSON_GetObjectItem(mark, "item")->valueint, 1);
        const int k = cJSON_GetObjectItem(mark, "option")->valueint;
        const cJSON* box = cJSON_GetObjectItem(mark, "box");
        EXPECT_EQ(cJSON_GetArrayItem(box, 0)->valueint,
                  rows.boxes[static_cast<std::size_t>(k)].x + 100);
        EXPECT_EQ(cJSON_GetArrayItem(box, 1)->valueint,
                  rows.boxes[static_cast<std::size_t>(k)].y + 50);
        EXPECT_EQ(cJSON_GetObjectItem(mark, "read")->valueint, k == 1 ? 1 : 0);
        const double level = cJSON_GetObjectItem(mark, "level")->valuedouble;
        EXPECT_TRUE(k == 1 ? level > 0.05 && level < 0.4 : level < 0.05) << k << ": " << level;
        ++options;
    }
    EXPECT_EQ(options, kOptions);
    // Every item read has its box, the bounds of its options.
    const cJSON* boxes = cJSON_GetObjectItem(root.get(), "item_Boxes");
    ASSERT_EQ(cJSON_GetArraySize(boxes), kItems);
    const cJSON* third = cJSON_GetArrayItem(boxes, 2);
    const cv::Rect bounds = rows.boxes[8] | rows.boxes[11];
    EXPECT_EQ(cJSON_GetArrayItem(third, 0)->valueint, 3);
    EXPECT_EQ(cJSON_GetArrayItem(third, 2)->valueint, bounds.x + 100);
    EXPECT_EQ(cJSON_GetArrayItem(third, 5)->valueint, bounds.height);
}

}  // namespace
