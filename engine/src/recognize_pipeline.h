// One recognition of a sheet: the stages from template parsing to the reading
// document, in their fixed order, with what each stage hands to the next.
#pragma once

#include <opencv2/core.hpp>

#include <optional>
#include <string>
#include <vector>

#include "alignment.h"
#include "reading_document.h"
#include "side_page.h"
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
    BackSkew backSkew;                  // the back's own skew and where it came from
    int rotationStatus = 0;             // 1 not measured, 2 kept, 3 rotated, 4 too skewed
    int backRotationStatus = 0;         // the same for the back, by its own skew
    int scaleStatus = 0;                // 1 failed, 2 done
    int blockStatus = 0;                // 1 block or a front group not found, 2 otherwise
    bool numberRead = false;            // selects the tight group windows
    bool frontRewritten = false;        // the turned front was written over its file
    bool backRewritten = false;         // the turned back was written over its file
    cv::Point frontOffset{0, 0};
    SideRecord front;  // the records as the run left them
    SideRecord back;
    std::vector<int> templateNumbers;  // every objective item's number, front then back
    cv::Mat frontPage;  // the grey pages the marks were read on (turned when deskewed)
    cv::Mat backPage;
};

// Scales `side` by its admission frame when its number is read from a bubble
// grid (type 1), else by its page code, which may set `offset`. For a bubble
// grid `offset` then becomes the admission block's offset, the grid moves by
// it and `blockStatus` is 2 within 200 pixels, else 1. Returns the scale
// status: 2 scaled, 1 not.
int scaleAndPlaceGrid(SideRecord& side, const cv::Mat& grey, cv::Point& offset, int& blockStatus);

// What reading the groups of a side found: the last group's mean
// found-minus-template displacement (`offset` for a group that was not found;
// nothing when the side has no group), and the rule its marks were read by.
struct GroupReading {
    std::optional<cv::Point> displacement;
    MarkMode mode;
};

// Locates the items of `side` group by group, then reads them; a group that
// is not found is read where the template puts it, moved by `offset`, and
// turns a `blockStatus` of 2 into 1. The absent marks are positioned with
// group 1 and read with the items. `tightWindows` selects the narrow search
// windows (the number was read). The groups are located on the page's
// standard grey; the marks are read by the rule the placed options' print
// calls for (chooseMarkMode).
GroupReading readItemGroups(SideRecord& side, const SidePage& page, double pageMean,
                            cv::Point offset, bool tightWindows, int& blockStatus);

// Reads the absent marks (state 1) and the items (state 1) of a side whose
// options are placed, by the rule their print calls for (chooseMarkMode), and
// returns that rule. `pageMean` is the standard grey's mean.
MarkMode readPlacedMarks(SideRecord& side, const SidePage& page, double pageMean);

// The admission number of a grid side (zkz_Type 1), read by the side's rule.
void readAdmissionGrid(AdmissionGrid& grid, const SidePage& page, double pageMean,
                       const MarkMode& mode);

// Recognises the sheet whose images are at `frontPath` and `backPath` against
// `templateText`. May rewrite both image files (deskewed copies). Appends to
// the template and reading logs of `log`. Never throws.
RecognitionRun recognizeSheet(const std::string& frontPath, const std::string& backPath,
                              const char* templateText, const TraceLog& log);

}  // namespace corvex
