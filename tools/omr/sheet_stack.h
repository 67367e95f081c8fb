// Finding the sheets of a folder: generated sheets (one folder per sheet with
// front.jpg and back.jpg) or a scanned stack (files named by the scanner's
// root and page number, odd pages fronts).
#pragma once

#include <string>
#include <vector>

namespace omr {

struct SheetFiles {
    std::string name;  // names the reading written for the sheet
    std::string front;
    std::string back;
};

// Sheets in name order. A front without its back is left out and reported in
// `problems`.
std::vector<SheetFiles> findSheets(const std::string& folder, std::vector<std::string>& problems);

}  // namespace omr
