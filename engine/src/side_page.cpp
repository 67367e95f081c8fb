#include "side_page.h"

#include <imaging/image_io.h>

#include <cstdlib>
#include <fstream>

namespace corvex {

namespace {

// Grid bubbles have slots of their own, after any item's options.
constexpr int kGridSlotBase = 100;
// A grey image in a colour file: its channels differ by no more than this
// anywhere on a sparse grid of pixels.
constexpr int kColourStride = 8;
constexpr int kGreyNoise = 3;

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

SidePage loadSidePage(const std::string& path, const SideRecord& side) {
    SidePage page;
    if (!isGreyJpeg(path)) {
        page.colour = imaging::loadColour(path);
    }
    if (!page.colour.empty()) {
        page.colourScan = showsColour(page.colour);
        if (page.colourScan) {
            std::vector<cv::Rect> options;
            for (const imaging::OptionBox& option : optionBoxesOf(side)) {
                options.push_back(option.box);
            }
            page.print = imaging::measureOptionPrintColour(page.colour, options);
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
        const imaging::PrintColour print = imaging::measureOptionPrintColour(page.colour, options);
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
