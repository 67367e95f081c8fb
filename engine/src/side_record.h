// The parsed template of one image side: the in-memory form that the
// recognition stages read and update (shift positions, replace item lists by
// located ones, attach reading texts). Created empty for every call.
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace corvex {

// Everything that is measured as filled or empty: an absent mark, the
// admission-number bubbles, the options of one item.
struct MarkBlock {
    int count = 0;   // entries; always equal to corners.size()
    int width = 0;   // bubble width
    int height = 0;  // bubble height
    int style = 0;
    int layout = 0;
    std::vector<cv::Point> corners;  // top-left corner of each bubble
    int state = 0;                   // absent mark: 0 not read, 1 positioned, 2 read
    std::string text;                // reading of an absent mark
};

// One objective question.
struct ItemRecord {
    int kind = 1;
    int groupIndex = 0;    // sub_Index - 1, so 0 to 14
    int itemsInGroup = 0;  // number of items of its group object
    int state = 0;         // 0 not read, 2 read
    int type = 0;          // sub_Item_Type
    cv::Rect box;          // sub_Item_R
    int number = 0;        // sub_Item_Num, printed in the reading
    MarkBlock marks;       // the option bubbles, first option first
    std::string text;      // one character per option: '1' filled, '0' empty
};

// The admission-number block and its bubble grid.
struct AdmissionGrid {
    bool present = false;  // zkz_R was given: the side has an admission block
    int type = 0;          // zkz_Type
    int columns = 0;       // zkz_C
    int rows = 10;
    int bubbleTotal = 0;  // rows * columns (0 when columns < 1)
    // Bubble k belongs to column k / rows and digit k % rows; corners holds
    // exactly bubbleTotal points.
    MarkBlock marks;
    std::string text;       // the admission number read
    bool fromCode = false;  // the number is a printed code's data, not the bubbles'
    cv::Rect box;           // working copy, shifted by the engine
    cv::Rect templateBox;
    int state = 0;  // 0 not read, 2 read
};

struct SideRecord {
    cv::Rect pageCodeBox;  // page_Code_R

    int anchorCount = 0;  // rectangles of loc_Rs
    int anchorWidth = 0;  // size of the first rectangle, common to all anchors
    int anchorHeight = 0;
    std::vector<cv::Point> anchorCorners;

    std::vector<MarkBlock> absentMarks;  // one per side object read into this side

    AdmissionGrid grid;

    std::vector<ItemRecord> items;
    int itemCount = 0;  // items.size()

    // Status values of the run (not reported in the reading document).
    int rotationStatus = 0;  // 1 not measured, 2 below 0.3 degrees, 3 rotated, 4 too skewed
    int scaleStatus = 0;     // 1 failed, 2 done
    int blockStatus = 0;     // 1 admission block or a group not found, 2 otherwise
};

}  // namespace corvex
