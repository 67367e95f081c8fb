// Geometry of the built-in answer sheets and the drawing of their blank sides
// (their plans are in layout_plans.h, the layout rules in layout_check.h).
#pragma once

#include <opencv2/core.hpp>

#include <optional>
#include <string>
#include <vector>

namespace sheetgen {

// The ink a layout is printed in. Black is today's print; red (pink-red) and
// blue-green are dropout inks a colour scanner can see through.
enum class PrintColour { Black, Red, BlueGreen };
// How an option is printed: a rectangular bubble frame with a small letter,
// or a bracketed letter "[A]" in the same outer box.
enum class OptionStyle { Bubble, Bracket };

const char* printColourName(PrintColour colour);  // "black", "red", "blue-green"
std::optional<PrintColour> printColourFromName(const std::string& name);
const char* optionStyleName(OptionStyle style);  // "bubble", "bracket"
std::optional<OptionStyle> optionStyleFromName(const std::string& name);

// Share of the light the solid ink lets through, per channel in OpenCV's BGR
// order (paper reflectance x ink transmittance is what the page reflects).
cv::Vec3d inkTransmittance(PrintColour colour);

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
    PrintColour printColour = PrintColour::Black;
    OptionStyle optionStyle = OptionStyle::Bubble;
    cv::Mat blankFront;  // grey, kPageWidth x kPageHeight (a coloured print in standard grey)
    cv::Mat blankBack;
    // The blank sides in colour (BGR) for a coloured print; empty for black print.
    cv::Mat colourFront;
    cv::Mat colourBack;

    bool coloured() const { return printColour != PrintColour::Black; }

    int questionCount() const;
};

// A box grown by `d` px on every side (shrunk for a negative `d`).
cv::Rect growBy(const cv::Rect& r, int d);

std::vector<int> builtInLayoutIds();
// Builds and draws a built-in layout; throws std::invalid_argument for an unknown id.
Layout builtInLayout(int id);

// Overrides of a built-in layout's print colour and option style.
struct LayoutStyle {
    std::optional<PrintColour> printColour;
    std::optional<OptionStyle> optionStyle;
};
Layout builtInLayout(int id, const LayoutStyle& style);

}  // namespace sheetgen
