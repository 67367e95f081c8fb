// Geometry of the built-in answer sheets and the drawing of their blank sides
// (their plans are in layout_plans.h, the layout rules in layout_check.h).
#pragma once

#include <opencv2/core.hpp>

#include <optional>
#include <string>
#include <vector>

namespace sheetgen {

// A4 at 200 dpi.
constexpr int kPageWidth = 1654;
constexpr int kPageHeight = 2339;

struct ItemGeom {
    int number = 0;
    int type = 1;        // 1 single choice, 2 multiple choice
    cv::Rect numberBox;  // printed number's ink grown by 2 px (what a 5x5 dilation finds)
    std::vector<cv::Rect> options;  // option bubble frames, first option first
};

struct GroupGeom {
    int index = 1;       // group number on its side, from 1
    int layoutCode = 1;  // 1 options in a row; 2 options in a column under the number
    cv::Size bubble;
    std::vector<ItemGeom> items;

    // Smallest box holding every number box and option bubble.
    cv::Rect bounds() const;
    // Smallest box holding the option bubbles only.
    cv::Rect optionExtent() const;
};

struct AdmissionGeom {
    cv::Rect frame;  // printed outer frame; the template's block box
    int columns = 0;
    cv::Size bubble;
    std::vector<std::vector<cv::Rect>> bubbles;  // [column][digit]
    std::vector<cv::Rect> columnBoxes;
    std::vector<cv::Rect> writeBoxes;  // boxes where the number is written by hand
    cv::Rect labelArea;                // where a printed barcode label goes (over the write row)
};

// A printed element that is not an anchor, code, group or block, kept for the
// layout checks.
struct PrintedElement {
    std::string what;
    cv::Rect box;
};

struct SideGeom {
    std::vector<cv::Rect> anchors;
    cv::Rect pageCode;      // QR symbol without its quiet zone (front only)
    cv::Rect pageCodeArea;  // symbol with quiet zone
    cv::Rect title;         // title region of the template
    cv::Rect titleImage;    // the part of the blank side saved as the title image
    std::optional<AdmissionGeom> admission;
    cv::Rect absent;  // absent box (front only)
    cv::Rect breach;  // breach box (front only)
    std::vector<GroupGeom> groups;
    std::vector<cv::Rect> answerAreas;  // frames of written answers
    std::vector<PrintedElement> printed;
};

struct Layout {
    int id = 0;
    std::string name;     // short ASCII name
    std::string exam;     // exam name printed in the title
    std::string subject;  // subject printed in the title
    std::string paperCode;
    double codeLabelRate = 0;  // share of sheets with a printed Code 128 label in the block
    SideGeom front;
    SideGeom back;
    cv::Mat blankFront;  // grey, kPageWidth x kPageHeight
    cv::Mat blankBack;

    int questionCount() const;
};

// A box grown by `d` px on every side (shrunk for a negative `d`).
cv::Rect growBy(const cv::Rect& r, int d);

std::vector<int> builtInLayoutIds();
// Builds and draws a built-in layout; throws std::invalid_argument for an unknown id.
Layout builtInLayout(int id);

}  // namespace sheetgen
