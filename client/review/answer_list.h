// The objective answers of one paper as the review grid shows them: the
// stored text "1.A,2.BC,3.*" split into rows of question number and answer,
// and joined back. Cells accept only the paper's option letters and "*":
// a "," or "." typed into a cell would shift every later answer.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace tallisk {

struct TAnswerRow {
    QString number;
    QString answer;
    friend bool operator==(const TAnswerRow&, const TAnswerRow&) = default;
};

// Splits at "," (entries trimmed, empty ones skipped) and each entry at its
// first "."; an entry without "." is a number with an empty answer.
QList<TAnswerRow> SplitAnswers(const QString& paperAnswer);

// Every row as number "." answer, upper-cased, an empty answer as "*",
// joined by "," in row order.
QString CollectAnswers(const QList<TAnswerRow>& rows);

// Appends a row with an empty answer for every number from `first` to
// `last` that has no row yet; nothing when last < first. Returns how many.
int AddAnswerRange(QList<TAnswerRow>& rows, int first, int last);

// Empty, "*" or "?": the cell is painted as an open answer.
bool IsOpenAnswer(const QString& cell);
// The text has an open answer ("?" or "*") somewhere.
bool HasOpenAnswers(const QString& paperAnswer);

// What a typed cell keeps: upper case, only letters of `options` in their
// order, each once; "*" alone when no letter is left and a "*" was typed;
// otherwise empty.
QString CleanAnswerCell(const QString& typed, const QString& options);

// Every letter A to Z: the options when a question's own are not known.
QString AllOptionLetters();

// The option letters of each question of a template document (its
// "sub_Item_Ps" labels), by question number; questions appearing on several
// groups get the union. Empty for a text that does not parse.
QHash<QString, QString> OptionLettersByQuestion(const QString& templateText);

}  // namespace tallisk
