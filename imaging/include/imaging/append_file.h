// Appending to diagnostic files shared by several threads and processes.
#pragma once

#include <string>
#include <string_view>

namespace imaging {

// Opens `path` in append mode, writes `text` whole and closes it again, so
// concurrent writers interleave whole texts, never parts of them. False when
// the file cannot be opened or written.
bool appendToFile(const std::string& path, std::string_view text);

}  // namespace imaging
