// The older build's binary template: its side record, the older recognition
// run and the copy of its results into the caller's result structure.
#pragma once

#include "fenvex.h"
#include "paper_struct_convert.h"
#include "paper_struct_pipeline.h"

namespace corvex {

// The side record of the older template; `kept` receives its list elements.
SideRecord sideFromFenvexPaper(const FenvexPaper& paper, PaperLists& kept);

// Writes a read run into `result`; untouched fields keep their values.
void writeFenvexResult(const FenvexPaper& paper, const PaperLists& kept, const PaperRun& run,
                       FenvexPaper& result);

// The older RecognizePaper behind its null checks: 1 when the result was
// written, else 0.
int recognizeFenvexPaperInto(const char* imagePath, const FenvexPaper& paper, FenvexPaper* result);

}  // namespace corvex
