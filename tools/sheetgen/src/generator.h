// Generation of a stack of scanned sheets with their truth.
#pragma once

#include "documents.h"
#include "layout.h"
#include "marks.h"
#include "scan.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>

namespace sheetgen {

struct GenerateOptions {
    int layout = 1;
    int count = 1;
    std::uint64_t seed = 1;
    std::string outDir;
    bool scannerNames = false;
    MarkOptions marks;
    ScanOptions scan;
};

// One generated sheet before it is written: the pages in the order the
// scanner delivers them (after upside-down and side swapping), as grey images.
struct GeneratedSheet {
    SheetTruth truth;
    cv::Mat markedFront;  // the marked front before scanning, upright
    cv::Mat markedBack;
    cv::Mat firstPage;  // scanned, as delivered first
    cv::Mat secondPage;
    int firstQuality = 95;
    int secondQuality = 95;
};

// Sheet `index` (from 1) of a stack; depends only on the layout, the seed and
// the index.
GeneratedSheet generateSheet(const Layout& layout, std::uint64_t seed, int index,
                             const MarkOptions& marks, const ScanOptions& scan);

// The scanner-style file root for a seed: 12 hex digits of an adapter address
// and a 14-digit batch id.
std::string scannerRoot(std::uint64_t seed);

// Writes template.json, the title image and the blank sides of a layout into `dir`.
void writeLayoutFiles(const Layout& layout, const std::string& dir);

// Writes the whole stack; returns the number of sheets written.
int generateStack(const GenerateOptions& options);

}  // namespace sheetgen
