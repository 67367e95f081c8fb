// The doubt of a reading: the run's records and pages after the reading,
// judged by the shared doubt measure. It never changes the reading.
#pragma once

#include "recognize_pipeline.h"

#include <string>

namespace corvex {

// The doubt document of a run (see corvex_doubt.h); empty when out of memory.
// Items are keyed by question number; an item of the template the run did not
// read (a back group not found) is doubtful with no measure.
std::string measureDoubt(const RecognitionRun& run);

}  // namespace corvex
