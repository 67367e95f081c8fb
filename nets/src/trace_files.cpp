#include "trace_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;  // a trace that cannot be opened is skipped
    }
    const char* data = line.data();
    std::size_t left = line.size();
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

}  // namespace lattor
