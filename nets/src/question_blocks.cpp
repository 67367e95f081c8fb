#include "question_blocks.h"

#include "imaging/image_io.h"
#include "imaging/ocr_engine.h"
#include "region.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

namespace lattor {

namespace {

// A run's corner and size give the option bubble inside the dilated mark.
void addOption(Item& item, const cv::Rect& run) {
    item.options.emplace_back(run.x + 3, run.y + 3);
    item.optionSize = cv::Size(run.width - 4, run.height - 4);
}

bool isQuestionNumber(int number, int style) {
    return style == 1 ? number != 0 : (number >= 1 && number <= 199);
}

// Whether a run that is not a number ends the open item instead of joining
// it as an option.
bool closesItem(const cv::Rect& run, const cv::Rect& previous, BlockKind kind,
                const BlockLayout& block) {
    const int dx = std::abs(run.x - previous.x);
    const int dy = std::abs(run.y - previous.y);
    if (block.style == 1) {
        if (block.layout == 1) {
            return dx > 59;
        }
        return dy > 59 || dx > 29;
    }
    const int reach = kind == BlockKind::Optionals ? 99 : 79;
    return dx > reach || (kind != BlockKind::Optionals && run.width < 26);
}

}  // namespace

int leadingQuestionNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = std::min<long long>(value * 10 + (text[i] - '0'), INT_MAX);
    }
    return static_cast<int>(value);
}

int readRunNumber(const cv::Mat& greyRegion, const cv::Rect& run, int style) {
    const cv::Rect box = run & cv::Rect(0, 0, greyRegion.cols, greyRegion.rows);
    if (box.empty()) {
        return 0;
    }
    const cv::Mat cut = greyRegion(box);
    const double mean = imaging::meanOf(cut);
    double level = style == 1 ? mean : mean - 30;
    // Levels taken from the mean fit black digits; a faint print's digits
    // (a dropout colour scanned in grey) are cut halfway to the paper, where
    // noise neither closes their gaps nor breaks their strokes.
    const PrintLevels print = measurePrint(cut);
    if (print.faint()) {
        level = print.middle();
    }
    cv::Mat binary;
    cv::threshold(cut, binary, level, 255, cv::THRESH_BINARY);
    // The number alone, read as one line on a white margin.
    return leadingQuestionNumber(imaging::OcrEngine::forThisThread().readLine(binary));
}

std::vector<cv::Rect> blockBoxes(const cv::Mat& greyRegion, BlockKind kind, int style) {
    if (kind == BlockKind::RegetQuestions) {
        return darkBlobBoxes(greyRegion, 60, 10);
    }
    if (style == 1) {
        return darkBlobBoxes(greyRegion, 30, 10, 500);
    }
    return darkBlobBoxes(greyRegion, 100, 10);
}

void orderBoxes(std::vector<cv::Rect>& boxes, int layout) {
    if (layout == 1) {
        std::stable_sort(boxes.begin(), boxes.end(), [](const cv::Rect& a, const cv::Rect& b) {
            return b.y - a.y > 15 || (std::abs(a.y - b.y) <= 14 && a.x < b.x);
        });
    } else {
        std::stable_sort(boxes.begin(), boxes.end(), [](const cv::Rect& a, const cv::Rect& b) {
            return b.x - a.x > 30 || (std::abs(a.x - b.x) <= 29 && b.y > a.y);
        });
    }
}

std::vector<cv::Rect> joinRuns(const std::vector<cv::Rect>& ordered, int style) {
    std::vector<cv::Rect> runs;
    bool open = false;
    cv::Rect run;
    for (const cv::Rect& box : ordered) {
        const bool keep =
            style == 1 ? (box.height > 8 && box.height < 35) : (box.height > 15 && box.height < 50);
        if (!keep) {
            continue;
        }
        const int dy = box.y - run.y;
        bool joins = false;
        if (open && style == 1) {
            // Pieces of one mark starting at about the same corner.
            joins = std::abs(box.x - run.x) < 20 && std::abs(dy) <= 9;
        } else if (open) {
            // A piece that continues the run to the right.
            joins = std::abs(box.x - (run.x + run.width)) <= 9 && std::abs(dy) <= 7;
        }
        if (joins) {
            run.width = box.width + (box.x - run.x);
            run.height = box.height + dy;
        } else {
            if (open) {
                runs.push_back(run);
            }
            run = box;
            open = true;
        }
    }
    if (open) {
        runs.push_back(run);
    }
    return runs;
}

std::vector<Item> groupWithNumbers(const std::vector<cv::Rect>& runs, const cv::Mat& greyRegion,
                                   BlockKind kind, const BlockLayout& block,
                                   const NumberReader& readNumber) {
    std::vector<Item> items;
    bool open = false;
    Item item;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const cv::Rect& run = runs[i];
        const int number = readNumber(greyRegion, run, block.style);
        if (isQuestionNumber(number, block.style)) {
            if (open) {
                items.push_back(item);
            }
            item = Item{};
            item.number = number;
            item.numberBox = run;
            open = true;
            continue;
        }
        if (!open || i == 0) {
            continue;
        }
        if (closesItem(run, runs[i - 1], kind, block)) {
            items.push_back(item);
            open = false;
        } else {
            addOption(item, run);
        }
    }
    if (open) {
        items.push_back(item);
    }
    return items;
}

std::vector<Item> groupWithoutNumbers(const std::vector<cv::Rect>& runs, BlockKind kind) {
    if (runs.empty()) {
        return {};
    }
    Item item;
    std::size_t first = 0;
    if (kind == BlockKind::RegetQuestions) {
        item.numberBox = runs.front();
        first = 1;
    }
    for (std::size_t i = first; i < runs.size(); ++i) {
        addOption(item, runs[i]);
    }
    return {item};
}

BlockItems detectBlockItems(const cv::Mat& greyRegion, BlockKind kind, const BlockLayout& block,
                            const NumberReader& readNumber) {
    std::vector<cv::Rect> boxes = blockBoxes(greyRegion, kind, block.style);
    orderBoxes(boxes, block.layout);
    const std::vector<cv::Rect> runs = joinRuns(boxes, block.style);

    const bool numbered =
        kind == BlockKind::Questions || (kind == BlockKind::Optionals && block.inside != 1);
    const std::vector<Item> grouped =
        numbered ? groupWithNumbers(runs, greyRegion, kind, block, readNumber)
                 : groupWithoutNumbers(runs, kind);

    const std::size_t fewest = kind == BlockKind::Optionals ? 1 : 2;
    BlockItems result;
    for (const Item& item : grouped) {
        if (item.options.size() < fewest) {
            continue;
        }
        // The option labels run from A to J; a longer item cannot be written.
        if (item.options.size() > kMaxOptions) {
            ++result.tooManyOptions;
            continue;
        }
        result.items.push_back(item);
    }
    std::stable_sort(result.items.begin(), result.items.end(),
                     [](const Item& a, const Item& b) { return a.number < b.number; });
    return result;
}

}  // namespace lattor
