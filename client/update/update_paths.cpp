#include "update/update_paths.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace tallisk {

namespace {

fs::path toPath(const QString& text) {
    return fs::path(text.toStdString());
}

}  // namespace

bool StaysInsideFolder(const QString& folder, const QString& relative) {
    if (relative.isEmpty()) {
        return false;
    }
    std::error_code error;
    const fs::path root = fs::canonical(toPath(folder), error);
    if (error) {
        return false;
    }
    // Resolves every link of the part that exists; the rest, which holds no
    // "..", is appended as it is.
    const fs::path target = fs::weakly_canonical(root / toPath(relative), error);
    if (error) {
        return false;
    }
    auto rootPart = root.begin();
    auto targetPart = target.begin();
    for (; rootPart != root.end(); ++rootPart, ++targetPart) {
        if (targetPart == target.end() || *rootPart != *targetPart) {
            return false;
        }
    }
    return targetPart != target.end();
}

qint64 InstalledFileSize(const QString& path) {
    std::error_code error;
    const fs::path file = toPath(path);
    if (!fs::is_regular_file(file, error)) {
        return -1;
    }
    const auto size = fs::file_size(file, error);
    return error ? -1 : static_cast<qint64>(size);
}

}  // namespace tallisk
