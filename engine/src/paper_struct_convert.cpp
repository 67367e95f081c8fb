#include "paper_struct_convert.h"

#include <algorithm>
#include <cstring>

namespace corvex {

namespace {

constexpr int kMaxList = CORVEX_PAPER_MAX_LIST;
constexpr int kMaxMarks = CORVEX_PAPER_MAX_MARKS;
constexpr int kGridRows = 10;

int roomOf(int count) {
    return acceptedCount(count, kMaxList) ? count : 0;
}

}  // namespace

bool acceptedCount(int count, int limit) {
    return count >= 1 && count <= limit;
}

std::vector<cv::Point> pointsFromElements(const CorvexPoint* corners, int count) {
    std::vector<cv::Point> points;
    if (corners == nullptr || !acceptedCount(count, kMaxList)) {
        return points;
    }
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        points.emplace_back(corners[i].x, corners[i].y);
    }
    return points;
}

std::vector<MarkBlock> marksFromElements(const CorvexPaperMark* marks, int count,
                                         PaperLists& kept) {
    std::vector<MarkBlock> blocks;
    kept.marks.clear();
    if (marks == nullptr || !acceptedCount(count, kMaxMarks)) {
        return blocks;
    }
    kept.marks.assign(marks, marks + count);
    for (const CorvexPaperMark& element : kept.marks) {
        MarkBlock block;
        block.corners = pointsFromElements(element.corners, element.cornerCount);
        block.count = static_cast<int>(block.corners.size());
        block.width = element.width;
        block.height = element.height;
        block.style = element.style;
        block.layout = element.layout;
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::vector<ItemRecord> itemsFromElements(const CorvexPaperItem* items, int count,
                                          PaperLists& kept) {
    std::vector<ItemRecord> records;
    kept.items.clear();
    if (items == nullptr || !acceptedCount(count, kMaxList)) {
        return records;
    }
    kept.items.assign(items, items + count);
    for (const CorvexPaperItem& element : kept.items) {
        ItemRecord item;
        item.kind = element.kind;
        item.groupIndex = element.groupIndex;
        item.itemsInGroup = element.itemsInGroup;
        item.type = element.type;
        item.box = cv::Rect(element.boxX, element.boxY, element.boxWidth, element.boxHeight);
        item.number = element.number;
        item.marks.corners = pointsFromElements(element.corners, element.optionCount);
        item.marks.count = static_cast<int>(item.marks.corners.size());
        item.marks.width = element.bubbleWidth;
        item.marks.height = element.bubbleHeight;
        item.marks.style = element.style;
        item.marks.layout = element.layout;
        records.push_back(std::move(item));
    }
    return records;
}

AdmissionGrid gridFromFields(const GridFields& fields, PaperLists& kept) {
    AdmissionGrid grid;
    grid.type = fields.type;
    grid.box = fields.box;
    grid.rows = (fields.rows >= 1 && fields.rows <= kGridRows) ? fields.rows : kGridRows;
    grid.marks.width = fields.bubbleWidth;
    grid.marks.height = fields.bubbleHeight;
    grid.marks.style = fields.style;
    grid.marks.layout = fields.layout;
    if (fields.type == 1) {
        grid.present = true;
        grid.templateBox = fields.box;
        grid.marks.corners = pointsFromElements(fields.corners, fields.bubbleTotal);
        grid.bubbleTotal = static_cast<int>(grid.marks.corners.size());
        grid.marks.count = grid.bubbleTotal;
        // Only whole columns of given bubbles are read.
        grid.columns = std::clamp(fields.columns, 0, grid.bubbleTotal / grid.rows);
        kept.gridCorners = grid.bubbleTotal;
    } else {
        grid.present = !fields.templateBox.empty();
        grid.templateBox = fields.templateBox;
        grid.columns = 0;
        grid.bubbleTotal = 0;
        kept.gridCorners = 0;
    }
    return grid;
}

int copyTextWithoutZero(const std::string& text, char* out, std::size_t room) {
    if (out == nullptr) {
        return 0;
    }
    const std::size_t length = std::min(text.size(), room);
    std::memcpy(out, text.data(), length);
    return static_cast<int>(length);
}

int copyCorners(const std::vector<cv::Point>& corners, CorvexPoint* out, int room) {
    if (out == nullptr || room <= 0) {
        return 0;
    }
    const int n = std::min(static_cast<int>(corners.size()), room);
    for (int i = 0; i < n; ++i) {
        out[i].x = corners[static_cast<std::size_t>(i)].x;
        out[i].y = corners[static_cast<std::size_t>(i)].y;
    }
    return n;
}

int writeMarks(const std::vector<MarkBlock>& marks, const PaperLists& kept, CorvexPaperMark* out) {
    if (out == nullptr) {
        return 0;
    }
    const std::size_t n = std::min(marks.size(), kept.marks.size());
    for (std::size_t i = 0; i < n; ++i) {
        const MarkBlock& mark = marks[i];
        const CorvexPaperMark& source = kept.marks[i];
        CorvexPaperMark& target = out[i];
        target.kind = source.kind;
        target.state = mark.state;
        target.cornerCount = copyCorners(mark.corners, target.corners, roomOf(source.cornerCount));
        target.width = mark.width;
        target.height = mark.height;
        target.style = mark.style;
        target.layout = mark.layout;
        copyTextWithoutZero(mark.text, target.text, 1);
    }
    return static_cast<int>(n);
}

int writeItems(const std::vector<ItemRecord>& items, const PaperLists& kept, CorvexPaperItem* out) {
    if (out == nullptr) {
        return 0;
    }
    const std::size_t n = std::min(items.size(), kept.items.size());
    std::vector<bool> used(kept.items.size(), false);
    for (std::size_t i = 0; i < n; ++i) {
        const ItemRecord& item = items[i];
        // Group location reorders the items; the passed-through fields travel
        // with the question, the buffer room stays with the slot.
        const CorvexPaperItem* source = &kept.items[i];
        for (std::size_t k = 0; k < kept.items.size(); ++k) {
            if (!used[k] && kept.items[k].groupIndex == item.groupIndex &&
                kept.items[k].number == item.number) {
                source = &kept.items[k];
                used[k] = true;
                break;
            }
        }
        const int room = roomOf(kept.items[i].optionCount);
        CorvexPaperItem& target = out[i];
        target.kind = item.kind;
        target.groupIndex = item.groupIndex;
        target.state = item.state;
        target.itemsInGroup = item.itemsInGroup;
        std::copy(std::begin(source->extra), std::end(source->extra), std::begin(target.extra));
        target.type = item.type;
        target.boxWidth = item.box.width;
        target.boxHeight = item.box.height;
        target.number = item.number;
        target.boxX = item.box.x;
        target.boxY = item.box.y;
        target.optionCount = copyCorners(item.marks.corners, target.corners, room);
        target.bubbleWidth = item.marks.width;
        target.bubbleHeight = item.marks.height;
        target.style = item.marks.style;
        target.layout = item.marks.layout;
        copyTextWithoutZero(item.text, target.text, static_cast<std::size_t>(room));
    }
    return static_cast<int>(n);
}

}  // namespace corvex
