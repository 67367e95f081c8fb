// The engine's binary template: its side record, and the copy of a run's
// results into the caller's result structure.
#pragma once

#include "corvex_paper.h"
#include "paper_struct_convert.h"
#include "paper_struct_pipeline.h"

namespace corvex {

// The side record of the engine's binary template; `kept` receives the
// template's list elements.
SideRecord sideFromPaper(const CorvexPaper& paper, PaperLists& kept);

// Writes a read run into `result`: the fields the template hands back, the
// run's positions, readings and statuses; untouched fields keep their values.
void writePaperResult(const CorvexPaper& paper, const PaperLists& kept, const PaperRun& run,
                      CorvexPaper& result);

// RecognizePaper and RecognizePaper_DWD behind their null checks.
enum class PaperVariant { Pipeline, Anchors };
int recognizePaperInto(const char* imagePath, const CorvexPaper& paper, CorvexPaper* result,
                       PaperVariant variant);

}  // namespace corvex
