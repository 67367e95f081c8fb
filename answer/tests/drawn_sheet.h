// A small answer sheet drawn with OpenCV and its template document, so the
// recognition stages can be run on pages whose marks are known.
#pragma once

#include "temp_folder.h"

#include <opencv2/core.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bubblis::testing {

struct DrawnSheet {
    // What is filled in: the digit of each admission column ('-' for none),
    // further (column, digit) marks, the marked options per item (a string of
    // '0'/'1' per item), the absent and breach marks.
    std::string admission = "2705";
    std::vector<std::pair<int, int>> extraAdmissionMarks;
    std::vector<std::string> items = {"0100", "1001", "0000", "0010"};
    bool absent = true;
    bool breach = false;
    std::string titleImage;  // title_Image of the title, none when empty
    // Grey level of the fill of a marked option (item, option) or of an
    // admission column's digit; 45, a clean pencil mark, when not listed.
    std::map<std::pair<int, int>, int> optionGrey;
    std::map<int, int> columnGrey;

    // Where the page is moved to before it is written (rotation in degrees
    // about the centre, then a shift), as a scanner would misplace it.
    double rotation = 0.0;
    cv::Point shift{0, 0};

    cv::Mat page() const;              // the grey page
    std::string templateText() const;  // the template document for it
    cv::Rect titleBox() const;         // where the title is printed
    cv::Rect admissionBox() const;     // the admission block
};

// Anchor corners, admission block and items of the drawn layout.
inline constexpr int kPageWidth = 1200;
inline constexpr int kPageHeight = 1600;

// A folder under the system's temporary folder, removed with the object.
using ScratchFolder = test_support::TempFolder;

// Writes `image` to `path`, failing the test when it cannot.
void writeImage(const std::string& path, const cv::Mat& image);

}  // namespace bubblis::testing
