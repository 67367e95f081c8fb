// A folder of page files standing in for the scanner: the scanner-named
// JPEGs of a folder and its sub-folders, fed to a scan session in pairs.
#pragma once

#include <QList>
#include <QSet>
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
// own name, except the sheets whose front page name is in `storedFronts`
// (stored by an earlier feed of the same batch). `afterSheet` runs after each
// pair (the place to let other work in); when it answers false the feed
// stops there. The feed also stops when the session takes no more sheets or
// a page cannot be copied (the session's StopReason tells why). Returns the
// number of pages fed.
int ScanFromFolder(const QString& folder, TScanSession& session,
                   const std::function<bool()>& afterSheet = {},
                   const QSet<QString>& storedFronts = {});

// The folder a batch was fed from (its canonical path), kept in the batch's
// image folder: a feed run again on the same folder, after a crash or not,
// continues that batch instead of storing its sheets twice.
void MarkFeedSource(const QString& batchFolder, const QString& folder);
// The batch folder's feed source; empty when it has none (a scanner's batch).
QString FeedSource(const QString& batchFolder);

}  // namespace tallisk
