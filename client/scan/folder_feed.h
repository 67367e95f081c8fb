// A folder of page files standing in for the scanner: the scanner-named
// JPEGs of a folder and its sub-folders, fed to a scan session in pairs.
#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace tallisk {

class TScanSession;

// A sheet of a folder of scanner-named pages: a front page (a name whose
// part from the 27th character is an odd number) and its partner (the same
// 26-character root and the next number), or no back when there is none.
struct TFolderSheet {
    QString front;
    QString back;
};

// The sheets of the JPEGs in `folder` and its sub-folders, in the order of
// the files' full paths.
QList<TFolderSheet> FolderSheets(const QString& folder);

// Feeds the pages of every sheet of FolderSheets(folder) to `session`,
// copying each into the batch folder (made by the session's Begin) under its
// own name. `afterSheet` runs after each
// pair (the place to let other work in); when it answers false the feed
// stops there. Returns the number of pages fed.
int ScanFromFolder(const QString& folder, TScanSession& session,
                   const std::function<bool()>& afterSheet = {});

}  // namespace tallisk
