#include "side_page.h"

#include <imaging/image_io.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>

namespace corvex {

namespace {

// Grid bubbles have slots of their own, after any item's options.
constexpr int kGridSlotBase = 100;
// The darkest share of an option box that is its ink, and the lightest its
// paper.
constexpr double kInkShare = 0.05;
constexpr double kPaperShare = 0.9;
// A print is visible when its ink is this much below the paper in some
// channel, and coloured when its lightest channel keeps at least this share of
// that depth less.
constexpr int kVisibleInk = 40;
constexpr double kDroppedShare = 0.5;
// A grey image in a colour file: its channels differ by no more than this
// anywhere on a sparse grid of pixels.
constexpr int kColourStride = 8;
constexpr int kGreyNoise = 3;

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

// True when some channels of the page differ: a grey image decoded in colour
// has three equal ones.
bool showsColour(const cv::Mat& colour) {
    if (colour.type() != CV_8UC3) {
        return false;
    }
    for (int y = 0; y < colour.rows; y += kColourStride) {
        const auto* row = colour.ptr<cv::Vec3b>(y);
        for (int x = 0; x < colour.cols; x += kColourStride) {
            const cv::Vec3b& p = row[x];
            if (std::abs(p[0] - p[1]) > kGreyNoise || std::abs(p[1] - p[2]) > kGreyNoise) {
                return true;
            }
        }
    }
    return false;
}

void setMarks(SidePage& page) {
    page.marks = page.print.coloured ? imaging::markGrey(page.colour, page.print) : page.grey;
}

}  // namespace

bool isGreyJpeg(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char head[2] = {};
    if (!file.read(reinterpret_cast<char*>(head), 2) || head[0] != 0xFF || head[1] != 0xD8) {
        return false;
    }
    // A header has a few dozen segments before its frame.
    for (int segment = 0; segment < 256; ++segment) {
        unsigned char marker[4] = {};
        if (!file.read(reinterpret_cast<char*>(marker), 2) || marker[0] != 0xFF) {
            return false;
        }
        const unsigned char kind = marker[1];
        if (kind == 0xFF || kind == 0x01 || (kind >= 0xD0 && kind <= 0xD7)) {
            if (kind == 0xFF) {
                file.seekg(-1, std::ios::cur);  // a fill byte before the marker
            }
            continue;
        }
        if (kind == 0xD9 || kind == 0xDA) {
            return false;
        }
        if (!file.read(reinterpret_cast<char*>(marker + 2), 2)) {
            return false;
        }
        const int length = marker[2] << 8 | marker[3];
        const bool frame =
            kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC;
        if (frame) {
            unsigned char header[6] = {};
            return length >= 8 && file.read(reinterpret_cast<char*>(header), 6) && header[5] == 1;
        }
        if (length < 2) {
            return false;
        }
        file.seekg(length - 2, std::ios::cur);
    }
    return false;
}

imaging::PrintColour optionPrintColour(const cv::Mat& colour,
                                       const std::vector<cv::Rect>& options) {
    imaging::PrintColour print;
    if (colour.empty() || colour.type() != CV_8UC3) {
        return print;
    }
    std::array<std::vector<int>, 3> ink;
    std::array<std::vector<int>, 3> paper;
    const cv::Rect page(0, 0, colour.cols, colour.rows);
    for (const cv::Rect& option : options) {
        const cv::Rect box = option & page;
        if (box.area() < 16) {
            continue;
        }
        const cv::Mat view = colour(box);
        for (int c = 0; c < 3; ++c) {
            ink[static_cast<std::size_t>(c)].push_back(channelPercentile(view, c, kInkShare));
            paper[static_cast<std::size_t>(c)].push_back(channelPercentile(view, c, kPaperShare));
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
    const auto deepest = *std::max_element(depth.begin(), depth.end());
    const auto lightest = std::min_element(depth.begin(), depth.end());
    if (deepest < kVisibleInk || *lightest > (1.0 - kDroppedShare) * deepest) {
        return print;
    }
    print.coloured = true;
    print.channel = static_cast<int>(lightest - depth.begin());
    print.inkShare = 1.0;
    return print;
}

SidePage loadSidePage(const std::string& path, const SideRecord& side) {
    SidePage page;
    if (!isGreyJpeg(path)) {
        page.colour = imaging::loadColour(path);
    }
    if (!page.colour.empty()) {
        page.colourScan = showsColour(page.colour);
        page.print = imaging::measurePrintColour(page.colour);
        if (!page.print.coloured && page.colourScan) {
            std::vector<cv::Rect> options;
            for (const imaging::OptionBox& option : optionBoxesOf(side)) {
                options.push_back(option.box);
            }
            page.print = optionPrintColour(page.colour, options);
        }
    }
    // Black print keeps the file's own grey decoding, so its readings stay
    // exactly as they were.
    page.grey = page.print.coloured ? imaging::toGrey(page.colour) : imaging::loadGrey(path);
    setMarks(page);
    return page;
}

void takeTurnedColour(SidePage& page, const cv::Mat& turned) {
    page.colour = turned;
    page.colourScan = page.colourScan && turned.type() == CV_8UC3;
    page.grey = imaging::toGrey(turned);
    setMarks(page);
}

std::vector<imaging::OptionBox> optionBoxesOf(const SideRecord& side) {
    std::vector<imaging::OptionBox> boxes;
    for (const ItemRecord& item : side.items) {
        const MarkBlock& marks = item.marks;
        for (std::size_t k = 0; k < marks.corners.size(); ++k) {
            boxes.push_back({cv::Rect(marks.corners[k], cv::Size(marks.width, marks.height)),
                             static_cast<int>(k)});
        }
    }
    const AdmissionGrid& grid = side.grid;
    if (grid.present && grid.type == 1 && grid.rows > 0) {
        const MarkBlock& marks = grid.marks;
        for (std::size_t k = 0; k < marks.corners.size(); ++k) {
            boxes.push_back({cv::Rect(marks.corners[k], cv::Size(marks.width, marks.height)),
                             kGridSlotBase + static_cast<int>(k) % grid.rows});
        }
    }
    return boxes;
}

MarkMode chooseMarkMode(const SidePage& page, const SideRecord& side) {
    if (page.print.coloured) {
        return {MarkRule::BlankRelative, page.marks};
    }
    const std::vector<imaging::OptionBox> boxes = optionBoxesOf(side);
    if (page.colourScan) {
        // A colour scan shows the print's colour: the placed options see it
        // better than the template's places did when the page was loaded. A
        // neutral print is black print, whatever its weight.
        std::vector<cv::Rect> options;
        for (const imaging::OptionBox& option : boxes) {
            options.push_back(option.box);
        }
        const imaging::PrintColour print = optionPrintColour(page.colour, options);
        if (print.coloured) {
            return {MarkRule::BlankRelative, imaging::markGrey(page.colour, print)};
        }
        return {MarkRule::Designed, page.grey};
    }
    if (imaging::isLightPrint(page.grey, boxes)) {
        return {MarkRule::BlankRelative, page.grey};
    }
    return {MarkRule::Designed, page.grey};
}

}  // namespace corvex
