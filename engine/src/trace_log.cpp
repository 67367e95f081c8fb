/*
 * Appends trace text to two files, the template log and the reading log, in a folder kept only
 * when it names an existing directory. fromEnvironment takes that folder from an environment
 * variable, and textLine writes "key: value" lines to the template log, with intLine passing
 * integers through it. Each write first checks enabled(), so a TraceLog without a folder writes
 * nothing.
 */
#include "trace_log.h"

#include <imaging/append_file.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace corvex {

TraceLog::TraceLog(const std::filesystem::path& folder) {
    std::error_code ec;
    // is_directory with an error code does not throw; a missing or non-directory path leaves
    // folder_ empty.
    if (!folder.empty() && std::filesystem::is_directory(folder, ec)) {
        folder_ = folder;
    }
}

TraceLog TraceLog::fromEnvironment() {
    const char* folder = std::getenv(kFolderVariable);
    if (folder == nullptr || *folder == '\0') {
        return TraceLog();
    }
    return TraceLog(std::filesystem::path(folder));
}

void TraceLog::appendTemplate(std::string_view text) const {
    append(kTemplateLogName, text);
}

void TraceLog::appendReading(std::string_view text) const {
    append(kReadingLogName, text);
}

void TraceLog::textLine(std::string_view key, std::string_view value) const {
    if (!enabled()) {
        return;
    }
    std::string line;
    // The three extra bytes are for ": " and the newline.
    line.reserve(key.size() + value.size() + 3);
    line.append(key).append(": ").append(value).push_back('\n');
    appendTemplate(line);
}

void TraceLog::intLine(std::string_view key, int value) const {
    if (enabled()) {
        textLine(key, std::to_string(value));
    }
}

void TraceLog::append(const char* fileName, std::string_view text) const {
    // Empty text opens no file.
    if (!enabled() || text.empty()) {
        return;
    }
    const std::string path = (folder_ / fileName).string();
    imaging::appendToFile(path, text);  // a log that cannot be opened is skipped
}

}  // namespace corvex
