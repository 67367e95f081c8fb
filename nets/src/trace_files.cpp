#include "trace_files.h"

#include <imaging/append_file.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace lattor {

TraceFiles::TraceFiles(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!folder.empty() && std::filesystem::is_directory(folder, ec)) {
        folder_ = folder;
    }
}

TraceFiles TraceFiles::fromEnvironment() {
    const char* folder = std::getenv(kFolderVariable);
    if (folder == nullptr || *folder == '\0') {
        return TraceFiles();
    }
    return TraceFiles(std::filesystem::path(folder));
}

void TraceFiles::appendLine(const char* name, std::string_view text) const {
    if (!enabled()) {
        return;
    }
    std::string line(text);
    line.push_back('\n');
    const std::string path = (folder_ / name).string();
    imaging::appendToFile(path, line);  // a trace that cannot be opened is skipped
}

}  // namespace lattor
