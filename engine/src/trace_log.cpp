#include "trace_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace corvex {

TraceLog::TraceLog(const std::filesystem::path& folder) {
    std::error_code ec;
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
    if (!enabled() || text.empty()) {
        return;
    }
    const std::string path = (folder_ / fileName).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;  // a log that cannot be opened is skipped
    }
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    ::close(fd);
}

}  // namespace corvex
