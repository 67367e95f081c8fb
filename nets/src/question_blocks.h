// Question and option blocks: the dark marks of a selected block are ordered,
// joined into runs, and the runs grouped into items, a question number (read
// by OCR) followed by its option bubbles.
#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <string_view>
#include <vector>

namespace lattor {

enum class BlockKind {
    Questions,       // objective questions, numbers read by OCR
    RegetQuestions,  // one question, no OCR: the first run is its number box
    Optionals,       // optional questions
};

struct BlockLayout {
    int layout = 0;  // 1: options in a row; any other value: options in a column
    int style = 0;   // 1, or any other style
    int inside = 0;  // optional questions: 1 when the options are drawn without numbers
};

struct Item {
    int number = 0;
    cv::Rect numberBox;
    cv::Size optionSize;
    std::vector<cv::Point> options;  // top-left corners, first option first
};

// The number printed in a run of the grey region, by OCR; 0 when none.
using NumberReader = std::function<int(const cv::Mat& greyRegion, const cv::Rect& run, int style)>;

// Leading decimal digits of an OCR text (leading white space skipped); 0 when
// there are none, so "7a" is 7 and "a7" is 0.
int leadingQuestionNumber(std::string_view text);

// The library's reader: the run binarised at its mean (style 1) or its mean
// minus 30 (halfway between paper and ink for a faint print), read with the
// letter and digit whitelist.
int readRunNumber(const cv::Mat& greyRegion, const cv::Rect& run, int style);

// Dark-mark boxes of a block by export and style.
std::vector<cv::Rect> blockBoxes(const cv::Mat& greyRegion, BlockKind kind, int style);

// Orders the boxes rows first (layout 1) or columns first; equal boxes keep
// their order.
void orderBoxes(std::vector<cv::Rect>& boxes, int layout);

// Drops boxes of the wrong height for the style and joins neighbouring boxes
// (the digits of a number, the halves of a bubble) into runs.
std::vector<cv::Rect> joinRuns(const std::vector<cv::Rect>& ordered, int style);

// Groups runs into items: every question number opens an item, the runs
// after it are its options until a closing rule ends it.
std::vector<Item> groupWithNumbers(const std::vector<cv::Rect>& runs, const cv::Mat& greyRegion,
                                   BlockKind kind, const BlockLayout& block,
                                   const NumberReader& readNumber);

// One item numbered 0: for a reget question the first run is its number box
// and the rest its options; for optional questions drawn inside their frame
// every run is an option.
std::vector<Item> groupWithoutNumbers(const std::vector<cv::Rect>& runs, BlockKind kind);

struct BlockItems {
    std::vector<Item> items;  // region coordinates, ascending question number
    int tooManyOptions = 0;   // items left out because their options outrun the labels A to J
};

// The whole block: boxes, order, runs, items; items with too few options
// dropped, sorted by number.
BlockItems detectBlockItems(const cv::Mat& greyRegion, BlockKind kind, const BlockLayout& block,
                            const NumberReader& readNumber = readRunNumber);

inline constexpr int kMaxOptions = 10;

}  // namespace lattor
