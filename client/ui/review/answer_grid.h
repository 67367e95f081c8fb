// The review window's answer grid: one row per question ("题号", "答案").
// Built for the keyboard: typing option letters on a row starts editing
// that row's answer, Enter stores it (upper case, only the question's own
// option letters or "*") and moves to the next row. Open answers (empty,
// "*", "?") are painted red, doubtful ones amber.
#pragma once

#include "review/answer_list.h"

#include <QHash>
#include <QSet>
#include <QTableWidget>

namespace tallisk::ui {

class TAnswerGrid : public QTableWidget {
    Q_OBJECT
  public:
    explicit TAnswerGrid(QWidget* parent = nullptr);

    void SetRows(const QList<TAnswerRow>& rows);
    QList<TAnswerRow> Rows() const;
    // The option letters of each question; questions not listed take A to Z.
    void SetOptionLetters(const QHash<QString, QString>& letters);
    QString OptionsOf(int row) const;
    // Questions to mark as doubtful.
    void SetDoubtful(const QSet<QString>& numbers);
    // The question number of the current row; empty when none.
    QString CurrentNumber() const;
    // An absent student's sheet: its open answers are no faults, so they are
    // not painted red.
    void SetAbsent(bool absent);
    // Rows can only be selected, not edited.
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return readOnly_; }
    // Moves to the answer cell of the row (clamped); no-op on an empty grid.
    void GoToRow(int row);
    // The row of a question number; -1 when none.
    int RowOf(const QString& number) const;
    // Stores what is being typed in an answer cell, as Enter would, keeping
    // the row: a key that acts on the answers mid-edit sees the typed letters.
    void CommitEdit();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    friend class TAnswerDelegate;
    void paintRow(int row);
    void storeAnswer(int row, const QString& typed);

    QHash<QString, QString> letters_;
    QSet<QString> doubtful_;
    bool readOnly_ = false;
    bool absent_ = false;
};

}  // namespace tallisk::ui
