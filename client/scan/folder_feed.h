// A folder of page files standing in for the scanner: the scanner-named
// JPEGs of a folder and its sub-folders, fed to a scan session in pairs.
#pragma once

#include <QString>

#include <functional>

namespace tallisk {

class TScanSession;

// Feeds every front page (a name whose part from the 27th character is an odd
// number) and, when present, its partner (the same 26-character root and the
// next number) to `session`, copying each into the batch folder (made by the
// session's Begin) under its own
// name, in the order of the files' full paths. `afterSheet` runs after each
// pair (the place to let other work in); when it answers false the feed
// stops there. Returns the number of pages fed.
int ScanFromFolder(const QString& folder, TScanSession& session,
                   const std::function<bool()>& afterSheet = {});

}  // namespace tallisk
