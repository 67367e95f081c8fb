// Recognition of the two sides of one sheet into a work record.
#pragma once

#include "marks.h"
#include "page.h"
#include "work_record.h"

#include <opencv2/core.hpp>

#include <string>

namespace bubblis {

// How a page is decoded. The reading steps work on grey only, so decoding
// straight to grey is the default; Colour decodes in colour and converts,
// which the tests use to show that both give the same readings.
enum class PageDecoding { Grey, Colour };

// Match score of one title: the maximum normalised correlation coefficient of
// the template image over the title box of the page. False when the template
// image cannot be read.
bool matchTitle(Title& title, const Page& page);

// Runs the side recognition over both sides, side 0 first. The status code and
// message of `record` end as the last error left them. `observer`, when given,
// sees every admission column and item read.
void recogniseSides(WorkRecord& record, const std::string& frontPath, const std::string& backPath,
                    PageDecoding decoding = PageDecoding::Grey, MarkObserver* observer = nullptr);

}  // namespace bubblis
