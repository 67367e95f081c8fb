// The documents written beside the sheets: the template of a layout and the
// truth of each sheet.
#pragma once

#include "layout.h"
#include "marks.h"
#include "scan.h"

#include <optional>
#include <string>
#include <vector>

namespace sheetgen {

// "x,y&w,h"
std::string rectText(const cv::Rect& r);

// The template document of a layout, with positions on the clean sheet and
// every key both recognisers read. `titleImagePath` is written as the front
// title's image path.
std::string templateJson(const Layout& layout, const std::string& titleImagePath);

// What a sheet was printed and scanned with; recorded for every sheet that is
// not one of today's (whose truth keeps today's form: black, bubbles, grey).
struct SheetPrint {
    PrintColour colour = PrintColour::Black;
    OptionStyle optionStyle = OptionStyle::Bubble;
    ScanMode scanMode = ScanMode::Grey;
    MarkProfile profile = MarkProfile::Hard;
};

struct SheetTruth {
    std::string sheet;  // sheet name; its reading is <sheet>.json
    int layout = 0;
    std::uint64_t seed = 0;
    int index = 0;
    std::string paperCode;
    SheetPlan plan;
    FeedTruth feed;
    std::string firstPage;   // file the scanner wrote first (the front page slot)
    std::string secondPage;  // file written second
    ScanParams scanFront, scanBack;
    std::optional<SheetPrint> print;
    // The scanner's colour response, for sheets of the colour pipeline.
    std::optional<ColourResponse> colourFront, colourBack;
};

std::string truthJson(const SheetTruth& truth);
// Throws std::runtime_error when the text is not a truth document.
SheetTruth parseTruth(const std::string& json);

}  // namespace sheetgen
