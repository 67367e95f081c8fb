// One run of the self-update: the update list and the files it names are
// fetched from the object store into the download folder and checked (path,
// size, SHA-256) before anything is replaced; then the installed files are
// replaced as one unit (see TFileReplacement) and the new version recorded.
// Runs on a worker thread; the observer's functions are called on it.
#pragma once

#include <QString>

#include <functional>

namespace tallisk {

// The download folder below the installation folder, and the list's name
// there and in the store.
inline constexpr const char* kUpdateDownloadFolder = "DOWNLOADS/";
inline constexpr const char* kUpdateListName = "UpdateList.ini";

struct TUpdateJob {
    QString folder;          // the installation folder, with a trailing "/"
    QString ownProgramName;  // the running program's file name
    QString newVersion;      // written to VERSION/MAIN once installed
    // Fetches the object of the local file's name into that file; false when
    // it could not. Empty: the object store's update folder.
    std::function<bool(const QString& localFile)> fetch;
};

struct TUpdateObserver {
    std::function<void(const QString& message)> message;
    std::function<void(int count)> started;    // the number of listed files
    std::function<void(int number)> progress;  // 1-based number of the file at hand
};

enum class TUpdateOutcome {
    Installed,  // replaced and recorded: the program must restart
    NoList,     // no list or an empty one: nothing to do now
    Failed,     // nothing replaced (every replaced file was put back)
};

struct TUpdateResult {
    TUpdateOutcome outcome = TUpdateOutcome::Failed;
    QString error;  // for Failed: what the operator is shown after "升级失败："
};

struct TUpdateEntry;

// Empty when `file` has the entry's size and SHA-256; else "核验文件失败："
// + the entry's path.
QString VerifyUpdateFile(const TUpdateEntry& entry, const QString& file);

TUpdateResult RunUpdate(const TUpdateJob& job, const TUpdateObserver& observer);

}  // namespace tallisk
