// The journal of a replace pass under way, so that a pass cut short by a
// killed process or a power cut is undone at the next start: before a file
// is touched, a line names it and the installed original gets a second name
// (a hard link, else a copy) under UpdateRollback/. The start-up's sweep of
// "*.bak" files does not reach those.
#pragma once

#include <QString>

namespace tallisk {

// Where the journal lies below the installation folder; no listed file may
// go there.
inline constexpr const char* kUpdateJournalFolder = "UpdateRollback/";

class TReplacementJournal {
  public:
    // `folder`: the installation folder, with a trailing "/".
    explicit TReplacementJournal(QString folder);

    // Writes the line of `path` to the disk and keeps the original when
    // there is one; false with `error` set when either failed (the file
    // must then stay untouched).
    bool Note(const QString& path, bool hadOriginal, QString& error);

    // The pass ended (installed or put back in the running process): the
    // journal goes.
    void Close();

  private:
    QString folder_;
    QString journal_;
};

// Undoes the replace pass an unclosed journal shows: each original put back,
// each file the pass added removed, then the journal removed. Returns the
// number of files put back or removed; 0 when there is no journal.
int RecoverInterruptedUpdate(const QString& folder);

}  // namespace tallisk
