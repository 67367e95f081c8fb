// Conversion between the binary templates of the older entry points and the
// side record the recognition stages work on, and the copy of a run's results
// into the caller's result structure and buffers.
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <string>
#include <vector>

#include "corvex_paper_elements.h"
#include "side_record.h"

namespace corvex {

// The template's list elements as they were passed, kept by value before
// anything is written: they give the pass-through fields of each result
// element and the room of the caller's result buffers (element i of a result
// array is laid out like element i of the template array).
struct PaperLists {
    std::vector<CorvexPaperMark> marks;
    std::vector<CorvexPaperItem> items;
    int gridCorners = 0;  // accepted grid bubbles of the template
};

// True when `count` lies in 1 to `limit`.
bool acceptedCount(int count, int limit);

// The corners of a template list; empty when the count lies outside 1 to 199
// or the pointer is null.
std::vector<cv::Point> pointsFromElements(const CorvexPoint* corners, int count);

// The absent marks of a template list; empty when the count lies outside 1
// to 49 or the pointer is null.
std::vector<MarkBlock> marksFromElements(const CorvexPaperMark* marks, int count, PaperLists& kept);

// The items of a template list; empty when the count lies outside 1 to 199
// or the pointer is null. An item whose option count lies outside 1 to 199
// has no options.
std::vector<ItemRecord> itemsFromElements(const CorvexPaperItem* items, int count,
                                          PaperLists& kept);

// The grid fields shared by both binary templates.
struct GridFields {
    int type = 0;
    int columns = 0;
    int rows = 0;
    int bubbleTotal = 0;
    int bubbleWidth = 0;
    int bubbleHeight = 0;
    int style = 0;
    int layout = 0;
    const CorvexPoint* corners = nullptr;
    cv::Rect box;          // working box
    cv::Rect templateBox;  // box of the code search (other types)
};

// The admission grid; a bubble total outside 1 to 199 (or no corners) leaves
// it without bubbles. Rows outside 1 to 10 count as 10.
AdmissionGrid gridFromFields(const GridFields& fields, PaperLists& kept);

// Copies at most `room` bytes of `text` into `out` (no terminating zero);
// returns the bytes written. Nothing when `out` is null.
int copyTextWithoutZero(const std::string& text, char* out, std::size_t room);

// Copies at most `room` corners into `out`; returns the corners written.
int copyCorners(const std::vector<cv::Point>& corners, CorvexPoint* out, int room);

// Fills the caller's mark elements from the run's marks; returns how many
// were written (0 when `out` is null).
int writeMarks(const std::vector<MarkBlock>& marks, const PaperLists& kept, CorvexPaperMark* out);

// Fills the caller's item elements from the run's items, in the run's order;
// the passed-through fields of each come from the template item with the same
// group and number. Returns how many were written (0 when `out` is null).
int writeItems(const std::vector<ItemRecord>& items, const PaperLists& kept, CorvexPaperItem* out);

// The absent marks, admission grid and items of a binary template, whose
// kinds name these fields alike, read into `side`; `box` and `templateBox`
// are the grid's working and code-search boxes.
template <typename Paper>
void readSharedFields(const Paper& paper, const cv::Rect& box, const cv::Rect& templateBox,
                      SideRecord& side, PaperLists& kept) {
    side.absentMarks = marksFromElements(paper.absentMarks, paper.absentCount, kept);

    GridFields fields;
    fields.type = paper.admissionType;
    fields.columns = paper.gridColumns;
    fields.rows = paper.gridRows;
    fields.bubbleTotal = paper.gridBubbleTotal;
    fields.bubbleWidth = paper.gridBubbleWidth;
    fields.bubbleHeight = paper.gridBubbleHeight;
    fields.style = paper.gridStyle;
    fields.layout = paper.gridLayout;
    fields.corners = paper.gridCorners;
    fields.box = box;
    fields.templateBox = templateBox;
    side.grid = gridFromFields(fields, kept);

    side.items = itemsFromElements(paper.items, paper.itemCount, kept);
    side.itemCount = static_cast<int>(side.items.size());
}

// Copies back the grid layout of a bubble-grid template and the run's grid
// corners (within the template's room).
template <typename Paper>
void writeGridLayout(const Paper& paper, const AdmissionGrid& grid, const PaperLists& kept,
                     Paper& result) {
    result.gridColumns = paper.gridColumns;
    result.gridRows = paper.gridRows;
    result.gridBubbleTotal = paper.gridBubbleTotal;
    result.gridBubbleWidth = paper.gridBubbleWidth;
    result.gridBubbleHeight = paper.gridBubbleHeight;
    result.gridStyle = paper.gridStyle;
    result.gridLayout = paper.gridLayout;
    copyCorners(grid.marks.corners, result.gridCorners, kept.gridCorners);
}

}  // namespace corvex
