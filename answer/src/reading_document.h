// The reading document written back over the template.
#pragma once

#include "work_record.h"

#include <optional>
#include <string>

namespace bubblis {

// The reading of a recognised work record, printed without white space;
// nothing when it cannot be printed.
std::optional<std::string> printReading(const WorkRecord& record);

// Writes `reading` and its zero over `buffer`, which holds a text of
// `templateLength` bytes and its zero; false, leaving the buffer untouched, when
// the reading is longer than that text.
bool writeOverTemplate(const std::string& reading, char* buffer, std::size_t templateLength);

}  // namespace bubblis
