// The admission block: a code printed in the block, else the bubble grid.
#pragma once

#include "marks.h"
#include "page.h"
#include "work_record.h"

#include <opencv2/core.hpp>

#include <optional>
#include <string>

namespace bubblis {

// Text of the first symbol the decoder finds in an 8-bit region, when that
// symbol carries data.
std::optional<std::string> decodeFirstCode(const cv::Mat& region);

// Reads the side's admission block into its grid or code reading text; false
// when the block cannot be read (sample strips off the page, bubble size not
// positive). With `relative` the grid is read on it against the blank print
// (readAdmissionGridRelative); the code is always looked for on `page`.
bool readAdmission(SideRecord& side, const Page& page, MarkObserver* observer = nullptr,
                   const Page* relative = nullptr);

}  // namespace bubblis
