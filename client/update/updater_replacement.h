// The updater program beside the client: the client starts it for an update
// and records its process id; a client started with the argument "1" (by the
// updater, when it is done) stops that one process, puts the updater's own
// new copy from the download folder in place and removes the download
// folder. Nothing is stopped by its name alone.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tallisk {

// The updater program's file in the installation folder.
inline constexpr const char* kUpdaterProgram = "Brevald";
// Its process id, in the download folder, written when it is started.
inline constexpr const char* kUpdaterProcessRecord = "Brevald.pid";
// The argument by which the updater starts the client when it is done.
inline constexpr const char* kUpdaterDoneArgument = "1";

// Starts folder + kUpdaterProgram detached, in `folder`, and records its
// process id; none when it did not start.
std::optional<qint64> StartUpdater(const QString& folder, const QStringList& arguments);

struct TUpdaterReplacement {
    bool stopped = false;   // the recorded updater process was still running
    bool replaced = false;  // the updater's new copy is in place
    QString error;          // why a downloaded copy was not put in place
};

// Stops the recorded updater process (when that id still runs the updater),
// then replaces folder + kUpdaterProgram by the download folder's copy when
// it is there and matches its entry of the download folder's update list
// (path, size, SHA-256), keeping the old one as ".bak"; a copy that is not
// listed or does not match is not installed. The download folder is removed
// in every case. `folder` is the installation folder with a trailing "/".
TUpdaterReplacement FinishUpdaterReplacement(const QString& folder);

// Runs FinishUpdaterReplacement when the first argument, trimmed, is "1".
// `arguments` without the program name.
void FinishUpdaterReplacementIfAsked(const QString& folder, const QStringList& arguments);

}  // namespace tallisk
