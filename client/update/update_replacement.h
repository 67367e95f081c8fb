// The replace pass of an update as one unit: each installed file is moved
// aside as its ".bak" copy and the checked download put in its place; when
// any file fails, RollBack puts every ".bak" copy back, so the installation
// is never half old and half new. With a journal, a pass cut short by the
// process's end is undone at the next start as well.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tallisk {

class TReplacementJournal;

class TFileReplacement {
  public:
    // `folder`: the installation folder, `stagingFolder`: where the checked
    // downloads lie under the same relative paths; `journal` (optional)
    // notes each file before it is touched.
    TFileReplacement(QString folder, QString stagingFolder, TReplacementJournal* journal = nullptr);

    // Replaces folder + path by stagingFolder + path, keeping the old file as
    // path + ".bak" (an older ".bak" is deleted first). A replaced file keeps
    // the permissions of the file it replaces; a new program (ELF or script)
    // is made executable. False with `error` set on failure; the file is then
    // left as it was.
    bool Replace(const QString& path, QString& error);

    // Undoes every replacement made so far, newest first.
    void RollBack();

    // The ".bak" copies made, relative to the folder.
    QStringList Backups() const;

  private:
    struct TDone {
        QString target;
        QString backup;
        bool hadOriginal = false;
    };

    QString folder_;
    QString stagingFolder_;
    TReplacementJournal* journal_;
    QList<TDone> done_;
};

}  // namespace tallisk
