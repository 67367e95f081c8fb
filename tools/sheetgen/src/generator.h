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
    LayoutStyle style;  // print colour and option style overrides
    MarkOptions marks;
    ScanOptions scan;
};

// One generated sheet before it is written: the pages in the order the
// scanner delivers them (after upside-down and side swapping), grey images
// or, in a colour scan, BGR images.
struct GeneratedSheet {
    SheetTruth truth;
    cv::Mat markedFront;  // the marked front before scanning, upright, grey
    cv::Mat markedBack;
    // The marked sides in colour (BGR) when the sheet went through the colour
    // pipeline (a coloured print or a colour scan); empty otherwise. The grey
    // marked sides are then these in standard grey.
    cv::Mat markedFrontColour;
    cv::Mat markedBackColour;
    cv::Mat firstPage;  // scanned, as delivered first
    cv::Mat secondPage;
    int firstQuality = 95;
    int secondQuality = 95;
};

// Whether a sheet of `layout` with these options is one of today's sheets
// (layouts 1-3 in black with bubbles, a grey scan, the hard profile): those
// are drawn exactly as before, byte for byte, and nothing new is drawn.
bool isLegacySheet(const Layout& layout, const MarkOptions& marks, const ScanOptions& scan);

// The scan mode a sheet of `layout` gets: Auto is grey for black print and
// colour for a coloured print.
ScanMode resolvedScanMode(const Layout& layout, const ScanOptions& scan);

// Sheet `index` (from 1) of a stack; depends only on the layout, the seed and
// the index. The plan of marks does not depend on the print colour, option
// style or scan mode (only today's sheets lack the newer kinds).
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
