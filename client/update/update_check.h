// The update check of the start-up: does the platform offer a version other
// than the installed one, and can this installation update itself.
#pragma once

#include <QString>

#include <optional>

namespace tallisk {

class TWebServiceClass;

struct TUpdateOffer {
    QString version;  // the platform's newest version
    QString ftppath;  // kept as the platform sends it; the store serves the files
};

// Asks the platform (checkVersion) and applies UpdateDue to this program's
// file version (of `programPath`) and LoginInfo.SysVer. None when no update
// is due, the platform cannot be reached or refuses.
std::optional<TUpdateOffer> CheckForUpdate(TWebServiceClass& service, const QString& programPath);

// True when the program lies in the installation folder itself (a portable
// installation), the only kind that replaces its own files. A program
// installed elsewhere (a package under /usr, a build folder with --home) is
// updated by whatever installed it.
bool UpdatesInPlace(const QString& folder, const QString& programPath);

}  // namespace tallisk
