// One recognition of a sheet: the stages from template parsing to the reading
// document, in their fixed order, with what each stage hands to the next.
#pragma once

#include <opencv2/core.hpp>

#include <optional>
#include <string>

#include "reading_document.h"
#include "side_record.h"
#include "trace_log.h"

namespace corvex {

enum class RecognitionOutcome {
    Read,           // a reading was produced
    TemplateError,  // the template lacks a required key or has a value out of range
    Unreadable,     // an image file is missing or cannot be decoded
    TooSkewed,      // the front page code is skewed by 3 degrees or more
    NoMemory,       // the reading document could not be built
};

// Everything a run produced; the statuses are diagnostics, not reported.
struct RecognitionRun {
    RecognitionOutcome outcome = RecognitionOutcome::Read;
    Reading reading;
    std::optional<double> skewDegrees;  // measured skew of the front page code
    int rotationStatus = 0;             // 1 not measured, 2 kept, 3 rotated, 4 too skewed
    int scaleStatus = 0;                // 1 failed, 2 done
    int blockStatus = 0;                // 1 block or a front group not found, 2 otherwise
    bool numberRead = false;            // selects the tight group windows
    bool filesRewritten = false;        // both rotated images were written back
    cv::Point frontOffset{0, 0};
    SideRecord front;  // the records as the run left them
    SideRecord back;
};

// Recognises the sheet whose images are at `frontPath` and `backPath` against
// `templateText`. May rewrite both image files (deskewed copies). Appends to
// the template and reading logs of `log`. Never throws.
RecognitionRun recognizeSheet(const std::string& frontPath, const std::string& backPath,
                              const char* templateText, const TraceLog& log);

}  // namespace corvex
