// Admission numbers that a workbook stored as numbers: a number keeps no
// leading zeros, so "04301156" typed into a General cell comes back as
// "4301156". Where the file's other admission numbers agree on one width,
// such a number is given its zeros back; where they do not, nothing is
// guessed and the numbers are counted for the operator to check.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tallisk {

struct TAdmissionPadding {
    int padded = 0;  // numbers given back their leading zeros
    int width = 0;   // the width they were padded to
    // Numbers stored as numbers that are shorter than the widest, left as
    // they are because the file's numbers stored as text disagree on their
    // width (so the zeros they lost cannot be told).
    int leftShort = 0;
    QList<int> widths;  // the widths of the file's all-digit admission numbers, ascending

    bool Changed() const { return padded > 0; }
    bool NeedsChecking() const { return leftShort > 0; }
};

// Pads the admission numbers stored as numbers (`storedAsNumber` runs
// beside `numbers`) with leading zeros to the width of the file's widest
// all-digit number, when every all-digit number stored as text has that
// width too; only all-digit numbers take part.
TAdmissionPadding PadAdmissionNumbers(QStringList* numbers, const QList<bool>& storedAsNumber);

// What the padding did, for a log or the command line; empty when nothing
// was padded or left to check.
QString AdmissionPaddingNote(const TAdmissionPadding& padding);

}  // namespace tallisk
