#include "imaging/print_colour.h"

#include "imaging/image_io.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>

namespace imaging {

namespace {

// Every pixel of a 4 x 4 cell grid is plenty to see the print: a page of
// 1654 x 2339 pixels gives about 240 000 samples.
constexpr int kStride = 4;
// Ink is at least this much darker than the paper in its darkest channel.
constexpr int kInkDepth = 60;
// A coloured ink's brightest and darkest channel differ by at least this much;
// graphite, black toner and a JPEG's colour fringes stay well below it.
constexpr int kChroma = 55;
// Share of ink pixels that must be coloured, and of the page that must be
// coloured ink, before the print counts as coloured: a red stamp or a
// coloured pen on a black-printed page does not make it a dropout sheet.
constexpr double kColouredShare = 0.35;
constexpr double kColouredArea = 0.002;

// The paper's level per channel: a high percentile of the sampled pixels.
std::array<int, 3> paperLevels(const cv::Mat& page) {
    std::array<std::array<int, 256>, 3> histogram{};
    int samples = 0;
    for (int y = 0; y < page.rows; y += kStride) {
        const auto* row = page.ptr<cv::Vec3b>(y);
        for (int x = 0; x < page.cols; x += kStride) {
            for (int c = 0; c < 3; ++c) {
                ++histogram[c][row[x][c]];
            }
            ++samples;
        }
    }
    std::array<int, 3> levels{};
    for (int c = 0; c < 3; ++c) {
        int seen = 0;
        int level = 255;
        for (; level > 0; --level) {
            seen += histogram[c][level];
            if (seen >= samples / 10) {
                break;
            }
        }
        levels[c] = level;
    }
    return levels;
}

}  // namespace

PrintColour measurePrintColour(const cv::Mat& page) {
    PrintColour print;
    if (page.empty() || page.type() != CV_8UC3) {
        return print;
    }
    const std::array<int, 3> paper = paperLevels(page);
    long long sampled = 0;
    long long ink = 0;
    long long coloured = 0;
    cv::Vec3d sum(0, 0, 0);
    for (int y = 0; y < page.rows; y += kStride) {
        const auto* row = page.ptr<cv::Vec3b>(y);
        for (int x = 0; x < page.cols; x += kStride) {
            ++sampled;
            const cv::Vec3b& p = row[x];
            const int depth = std::max({paper[0] - p[0], paper[1] - p[1], paper[2] - p[2]});
            if (depth < kInkDepth) {
                continue;
            }
            ++ink;
            const int high = std::max({p[0], p[1], p[2]});
            const int low = std::min({p[0], p[1], p[2]});
            if (high - low >= kChroma) {
                ++coloured;
                sum += cv::Vec3d(p[0], p[1], p[2]);
            }
        }
    }
    if (ink == 0 || coloured == 0) {
        return print;
    }
    print.inkShare = static_cast<double>(coloured) / static_cast<double>(ink);
    print.ink = cv::Scalar(sum[0] / coloured, sum[1] / coloured, sum[2] / coloured);
    if (print.inkShare < kColouredShare ||
        static_cast<double>(coloured) < kColouredArea * static_cast<double>(sampled)) {
        return print;
    }
    // The channel where the ink comes closest to the paper drops it best.
    int best = 0;
    double bestGap = 1e9;
    for (int c = 0; c < 3; ++c) {
        const double gap = paper[c] - print.ink[c];
        if (gap < bestGap) {
            bestGap = gap;
            best = c;
        }
    }
    print.coloured = true;
    print.channel = best;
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
