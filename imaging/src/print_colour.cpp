#include "imaging/print_colour.h"

#include "imaging/image_io.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <cstddef>

namespace imaging {

namespace {

// Ink is visible when it is this much below the paper in some channel, and
// coloured when its lightest channel loses at most this share of that depth:
// graphite and black toner lose about the same in every channel.
constexpr int kVisibleInk = 40;
constexpr double kDroppedShare = 0.5;

// Whole page: every other pixel of every other row is plenty to see thin
// strokes of print.
constexpr int kStride = 2;
// The page is seen as a grid of cells, each a few items of an answer block.
constexpr int kGridColumns = 8;
constexpr int kGridRows = 11;
// A cell holds ink when this share of its samples is ink (a few strokes, not
// dust or noise), and holds the coloured print when this share of its ink is
// coloured in the page's dropped channel: pencil filling an option or a black
// number beside options does not outweigh them, a scanner's colour fringes
// along black strokes stay well below it.
constexpr double kCellInk = 0.004;
constexpr double kCellColoured = 0.25;
// Share of the inked cells that must hold the coloured print: a dropout print
// covers the page, a stamp or a pen stays in a few cells.
constexpr double kColouredSpread = 0.5;

// Option boxes: the darkest share of a box that is its ink, and the lightest
// its paper.
constexpr double kBoxInkShare = 0.05;
constexpr double kBoxPaperShare = 0.9;
constexpr int kMinBoxArea = 16;

// The paper's level per channel: the level 10 % of the sampled pixels reach.
std::array<int, 3> paperLevels(const cv::Mat& page) {
    std::array<std::array<int, 256>, 3> histogram{};
    long samples = 0;
    for (int y = 0; y < page.rows; y += kStride) {
        const auto* row = page.ptr<cv::Vec3b>(y);
        for (int x = 0; x < page.cols; x += kStride) {
            for (std::size_t c = 0; c < 3; ++c) {
                ++histogram[c][row[x][static_cast<int>(c)]];
            }
            ++samples;
        }
    }
    std::array<int, 3> levels{};
    for (std::size_t c = 0; c < 3; ++c) {
        long seen = 0;
        int level = 255;
        for (; level > 0; --level) {
            seen += histogram[c][static_cast<std::size_t>(level)];
            if (seen >= samples / 10) {
                break;
            }
        }
        levels[c] = level;
    }
    return levels;
}

// The channel that keeps at most kDroppedShare of the deepest channel's
// depth, or -1 when the depths are not those of a visible coloured ink.
template <typename Depths>
int droppedChannel(const Depths& depth) {
    const auto deepest = *std::max_element(depth.begin(), depth.end());
    const auto lightest = std::min_element(depth.begin(), depth.end());
    if (deepest < kVisibleInk || *lightest > (1.0 - kDroppedShare) * deepest) {
        return -1;
    }
    return static_cast<int>(lightest - depth.begin());
}

int median(std::vector<int>& values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The level of `channel` below which `share` of the view's pixels lie.
int channelPercentile(const cv::Mat& view, int channel, double share) {
    std::array<int, 256> histogram{};
    for (int y = 0; y < view.rows; ++y) {
        const auto* row = view.ptr<cv::Vec3b>(y);
        for (int x = 0; x < view.cols; ++x) {
            ++histogram[row[x][channel]];
        }
    }
    const auto wanted = static_cast<long>(share * static_cast<double>(view.total()));
    long seen = 0;
    for (int level = 0; level < 256; ++level) {
        seen += histogram[static_cast<std::size_t>(level)];
        if (seen > wanted) {
            return level;
        }
    }
    return 255;
}

struct Cell {
    long samples = 0;
    long ink = 0;
    std::array<long, 3> coloured{};  // coloured ink by its dropped channel
};

}  // namespace

PrintColour measurePrintColour(const cv::Mat& page) {
    PrintColour print;
    if (page.empty() || page.type() != CV_8UC3) {
        return print;
    }
    const std::array<int, 3> paper = paperLevels(page);
    std::vector<Cell> cells(static_cast<std::size_t>(kGridColumns * kGridRows));
    std::array<long, 3> colouredAll{};
    std::array<cv::Vec3d, 3> sums{};
    for (int y = 0; y < page.rows; y += kStride) {
        const auto* row = page.ptr<cv::Vec3b>(y);
        const int cellRow = y * kGridRows / page.rows;
        for (int x = 0; x < page.cols; x += kStride) {
            Cell& cell = cells[static_cast<std::size_t>(cellRow * kGridColumns +
                                                        x * kGridColumns / page.cols)];
            ++cell.samples;
            const cv::Vec3b& p = row[x];
            const std::array<int, 3> depth{paper[0] - p[0], paper[1] - p[1], paper[2] - p[2]};
            if (*std::max_element(depth.begin(), depth.end()) < kVisibleInk) {
                continue;
            }
            ++cell.ink;
            const int dropped = droppedChannel(depth);
            if (dropped >= 0) {
                const auto d = static_cast<std::size_t>(dropped);
                ++cell.coloured[d];
                ++colouredAll[d];
                sums[d] += cv::Vec3d(p[0], p[1], p[2]);
            }
        }
    }
    // A print has one colour: the channel most coloured ink drops.
    const auto channel = static_cast<std::size_t>(
        std::max_element(colouredAll.begin(), colouredAll.end()) - colouredAll.begin());
    if (colouredAll[channel] == 0) {
        return print;
    }
    int inked = 0;
    int coloured = 0;
    for (const Cell& cell : cells) {
        if (cell.samples == 0 ||
            static_cast<double>(cell.ink) < kCellInk * static_cast<double>(cell.samples)) {
            continue;
        }
        ++inked;
        if (static_cast<double>(cell.coloured[channel]) >=
            kCellColoured * static_cast<double>(cell.ink)) {
            ++coloured;
        }
    }
    if (inked == 0) {
        return print;
    }
    const double count = static_cast<double>(colouredAll[channel]);
    print.ink =
        cv::Scalar(sums[channel][0] / count, sums[channel][1] / count, sums[channel][2] / count);
    print.inkShare = static_cast<double>(coloured) / static_cast<double>(inked);
    if (print.inkShare < kColouredSpread) {
        return print;
    }
    print.coloured = true;
    print.channel = static_cast<int>(channel);
    return print;
}

PrintColour measureOptionPrintColour(const cv::Mat& page, const std::vector<cv::Rect>& options) {
    PrintColour print;
    if (page.empty() || page.type() != CV_8UC3) {
        return print;
    }
    std::array<std::vector<int>, 3> ink;
    std::array<std::vector<int>, 3> paper;
    const cv::Rect whole(0, 0, page.cols, page.rows);
    for (const cv::Rect& option : options) {
        const cv::Rect box = option & whole;
        if (box.area() < kMinBoxArea) {
            continue;
        }
        const cv::Mat view = page(box);
        for (std::size_t c = 0; c < 3; ++c) {
            ink[c].push_back(channelPercentile(view, static_cast<int>(c), kBoxInkShare));
            paper[c].push_back(channelPercentile(view, static_cast<int>(c), kBoxPaperShare));
        }
    }
    if (ink[0].empty()) {
        return print;
    }
    std::array<int, 3> depth{};
    for (std::size_t c = 0; c < 3; ++c) {
        const int inkLevel = median(ink[c]);
        depth[c] = median(paper[c]) - inkLevel;
        print.ink[static_cast<int>(c)] = inkLevel;
    }
    const int channel = droppedChannel(depth);
    if (channel < 0) {
        return print;
    }
    print.coloured = true;
    print.channel = channel;
    print.inkShare = 1.0;
    return print;
}

cv::Mat markGrey(const cv::Mat& page, const PrintColour& print) {
    if (!print.coloured || page.channels() < 3 || print.channel < 0 || print.channel > 2) {
        return toGrey(page);
    }
    cv::Mat channel;
    cv::extractChannel(page, channel, print.channel);
    return channel;
}

}  // namespace imaging
