/*
 * Collects the front and back image paths of each sheet in a folder, one level deep. A subfolder
 * holding both front.jpg and back.jpg becomes a sheet named after the folder. Image files whose
 * stem is a scanner root plus digits are grouped by root and page, and each odd page is paired
 * with the next page. Sheets are then sorted by name; listing errors and unpaired fronts go to
 * problems.
 */
#include "sheet_stack.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace omr {

namespace {

// The scanner names a page by a 26-character root (adapter address and batch
// id) followed by the page number.
constexpr std::size_t kScannerRootLength = 26;

bool isImage(const fs::path& path) {
    std::string extension = path.extension().string();
    // Lowercased first, so PHOTO.JPG and photo.jpg are both images.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".jpg" || extension == ".jpeg" || extension == ".png" ||
           extension == ".bmp" || extension == ".tif" || extension == ".tiff";
}

// Page number of a scanner-named file, or -1.
long pageNumber(const std::string& stem) {
    if (stem.size() <= kScannerRootLength) {
        return -1;
    }
    const std::string digits = stem.substr(kScannerRootLength);
    // Allowing at most nine digits keeps std::stol in range even where long is 32 bits; the root
    // followed by 12 gives page 12, and a letter after the root gives -1.
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return -1;
    }
    return std::stol(digits);
}

}  // namespace

std::vector<SheetFiles> findSheets(const std::string& folder, std::vector<std::string>& problems) {
    std::vector<SheetFiles> sheets;
    // root -> page -> file
    std::map<std::string, std::map<long, fs::path>> stacks;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const fs::path& path = entry.path();
        if (entry.is_directory()) {
            const fs::path front = path / "front.jpg";
            const fs::path back = path / "back.jpg";
            if (fs::is_regular_file(front) && fs::is_regular_file(back)) {
                sheets.push_back({path.filename().string(), front.string(), back.string()});
            }
            continue;
        }
        if (!entry.is_regular_file() || !isImage(path)) {
            continue;
        }
        const std::string stem = path.stem().string();
        const long page = pageNumber(stem);
        if (page >= 0) {
            // Keyed by number, so 9 sorts before 10; the root followed by 1.jpg and the root
            // followed by 01.png share one entry, and the one listed later wins.
            stacks[stem.substr(0, kScannerRootLength)][page] = path;
        }
    }
    if (error) {
        problems.push_back("cannot list " + folder + ": " + error.message());
    }
    for (const auto& [root, pages] : stacks) {
        for (const auto& [page, path] : pages) {
            // Even pages are visited only as backs; an even page with no odd page before it is
            // dropped without a problem.
            if (page % 2 == 0) {
                continue;
            }
            const auto back = pages.find(page + 1);
            if (back == pages.end()) {
                problems.push_back(path.filename().string() + " has no back page");
                continue;
            }
            sheets.push_back({path.stem().string(), path.string(), back->second.string()});
        }
    }
    std::sort(sheets.begin(), sheets.end(),
              [](const SheetFiles& a, const SheetFiles& b) { return a.name < b.name; });
    return sheets;
}

}  // namespace omr
