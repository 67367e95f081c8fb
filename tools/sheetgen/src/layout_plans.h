// The built-in layouts as data: what each sheet prints and where. Drawing
// them (layout.cpp) turns a plan into the geometry and the blank sides.
#pragma once

#include "layout.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace sheetgen {

struct GroupPlan {
    int firstNumber;
    int count;
    int options;
    int layoutCode;
    int type;
    cv::Point at;  // top-left of the number column (rows) or of the first bubble column
};

struct AreaPlan {
    std::string label;
    cv::Rect box;
};

struct SidePlan {
    std::string heading;  // section heading above the groups
    cv::Point headingAt;
    std::vector<GroupPlan> groups;
    std::string areaHeading;
    cv::Point areaHeadingAt;
    std::vector<AreaPlan> areas;
};

struct LayoutPlan {
    int id;
    std::string name, exam, subject, paperCode;
    int admissionColumns;
    double codeLabelRate;
    SidePlan front, back;
    PrintColour printColour = PrintColour::Black;
    OptionStyle optionStyle = OptionStyle::Bubble;
};

// The plan of a built-in layout; throws std::invalid_argument for an unknown id.
LayoutPlan layoutPlan(int id);

}  // namespace sheetgen
