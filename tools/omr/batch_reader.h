// Reading a folder of sheets on several threads.
#pragma once

#include "recognizer.h"
#include "sheet_stack.h"

#include <cstdio>
#include <string>
#include <vector>

namespace omr {

struct BatchResult {
    int sheets = 0;
    int read = 0;     // a reading document was written
    int refused = 0;  // the recogniser gave no reading
    double seconds = 0;
    std::vector<std::string> problems;
};

// Reads every sheet with `jobs` threads and writes each reading to
// `outFolder`/<sheet name>.json, and its doubt document, when the recogniser
// measures one, to <sheet name>.doubt.json. Progress goes to `progress` (a bar when it is
// a terminal) unless it is null.
BatchResult readBatch(const Recognizer& recognizer, const std::string& templateText,
                      const std::vector<SheetFiles>& sheets, const std::string& outFolder, int jobs,
                      std::FILE* progress);

}  // namespace omr
