// The designed rules of the self-update that need no disk or network: when
// an update is due and which listed files are fetched.
#pragma once

#include "update/update_list.h"

#include <QString>

#include <optional>

namespace tallisk {

// The program build that always updates, whatever the platform reports.
inline constexpr const char* kAlwaysUpdatedBuild = "3.2.0.8";

// Due when this program's file version is exactly kAlwaysUpdatedBuild, or
// when "V" + the platform's trimmed version differs from `sysVer` ignoring
// case.
bool UpdateDue(const QString& fileVersion, const QString& sysVer, const QString& platformVersion);

enum class TFetchDecision {
    Fetch,
    SkipCurrent,       // installed with the listed size and not forced
    SkipOtherProgram,  // another program of this family, never installed
};

// `installedSize`: the size of the installed file, none when it is missing.
// `ownProgramName`: the running program's file name.
TFetchDecision DecideFetch(const TUpdateEntry& entry, std::optional<qint64> installedSize,
                           const QString& ownProgramName);

}  // namespace tallisk
