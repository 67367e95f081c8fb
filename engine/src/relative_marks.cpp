#include "relative_marks.h"

#include <algorithm>

namespace corvex {

namespace {

constexpr std::size_t kMaxAbsentMarks = 49;
// Marks of one item this much fainter than its darkest are leftovers (an
// erasure beside the new answer). Darkness, not extent: a band or a tick of
// the same pencil is as dark as a fill.
constexpr double kFaintShare = 0.5;
// Slots of absent marks, apart from any option's.
constexpr int kAbsentSlotBase = 1000;

}  // namespace

bool isMark(const imaging::OptionLevel& level, const MarkLimits& limits) {
    return level.measured && level.coverage >= limits.coverage && level.depth >= limits.depth;
}

std::vector<bool> settleMarks(const std::vector<imaging::OptionLevel>& levels,
                              const MarkLimits& limits) {
    std::vector<bool> flags(levels.size(), false);
    double darkest = 0.0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        flags[i] = isMark(levels[i], limits);
        if (flags[i]) {
            darkest = std::max(darkest, levels[i].depth);
        }
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (flags[i] && levels[i].depth < kFaintShare * darkest) {
            flags[i] = false;
        }
    }
    return flags;
}

void readItemsRelative(const cv::Mat& page, std::vector<ItemRecord>& items) {
    std::vector<imaging::OptionBox> boxes;
    for (const ItemRecord& item : items) {
        if (item.state != 1 || item.kind != 1) {
            continue;
        }
        const MarkBlock& marks = item.marks;
        for (std::size_t k = 0; k < marks.corners.size(); ++k) {
            boxes.push_back({cv::Rect(marks.corners[k], cv::Size(marks.width, marks.height)),
                             static_cast<int>(k)});
        }
    }
    const std::vector<imaging::OptionLevel> levels =
        imaging::measureOptionLevels(page, boxes, kOptionInset);
    std::size_t next = 0;
    for (ItemRecord& item : items) {
        if (item.state != 1 || item.kind != 1) {
            continue;
        }
        const std::size_t n = item.marks.corners.size();
        const std::vector<imaging::OptionLevel> own(
            levels.begin() + static_cast<std::ptrdiff_t>(next),
            levels.begin() + static_cast<std::ptrdiff_t>(next + n));
        next += n;
        const std::vector<bool> flags = settleMarks(own, kOptionMark);
        item.text.assign(n, '0');
        for (std::size_t k = 0; k < n; ++k) {
            if (flags[k]) {
                item.text[k] = '1';
            }
        }
        item.state = 2;
    }
}

std::string readGridRelative(const cv::Mat& page, const AdmissionGrid& grid) {
    if (grid.rows <= 0) {
        return {};
    }
    const auto rows = static_cast<std::size_t>(grid.rows);
    const auto columns =
        static_cast<std::size_t>(std::max(0, std::min(grid.columns, grid.bubbleTotal / grid.rows)));
    std::vector<imaging::OptionBox> boxes;
    const MarkBlock& marks = grid.marks;
    for (std::size_t k = 0; k < columns * rows && k < marks.corners.size(); ++k) {
        boxes.push_back({cv::Rect(marks.corners[k], cv::Size(marks.width, marks.height)),
                         static_cast<int>(k % rows)});
    }
    const std::vector<imaging::OptionLevel> levels =
        imaging::measureOptionLevels(page, boxes, kOptionInset);
    std::string text;
    for (std::size_t c = 0; c < columns; ++c) {
        const std::size_t first = std::min(c * rows, levels.size());
        const std::size_t last = std::min(first + rows, levels.size());
        const std::vector<imaging::OptionLevel> own(
            levels.begin() + static_cast<std::ptrdiff_t>(first),
            levels.begin() + static_cast<std::ptrdiff_t>(last));
        const std::vector<bool> flags = settleMarks(own, kOptionMark);
        const auto marked = std::count(flags.begin(), flags.end(), true);
        const auto digit = std::find(flags.begin(), flags.end(), true) - flags.begin();
        text.push_back(marked == 1 ? static_cast<char>('0' + digit) : '*');
    }
    return text;
}

void readAbsentMarksRelative(SideRecord& side, const cv::Mat& page) {
    if (side.absentMarks.empty() || side.absentMarks.size() > kMaxAbsentMarks) {
        return;
    }
    // Each mark in a slot of its own: too few to share a blank, so each is
    // measured against the paper around it.
    std::vector<imaging::OptionBox> boxes;
    int slot = kAbsentSlotBase;
    for (const MarkBlock& mark : side.absentMarks) {
        if (mark.state == 1 && !mark.corners.empty()) {
            boxes.push_back(
                {cv::Rect(mark.corners.front(), cv::Size(mark.width, mark.height)), slot++});
        }
    }
    const std::vector<imaging::OptionLevel> levels =
        imaging::measureOptionLevels(page, boxes, kOptionInset);
    std::size_t next = 0;
    for (MarkBlock& mark : side.absentMarks) {
        if (mark.state != 1 || mark.corners.empty()) {
            continue;
        }
        mark.text.assign(1, isMark(levels[next++], kAbsentMark) ? '1' : '0');
        mark.state = 2;
    }
}

}  // namespace corvex
