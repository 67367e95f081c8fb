/*
 * Keeps one two-column row per question and drives answer entry from the keyboard. The delegate
 * owns the answer cell's editor. It upper-cases text as typed and hands the text to storeAnswer on
 * commit. On Enter it commits, closes the editor and moves to the next row. storeAnswer cleans the
 * text against the row's letters from OptionsOf and repaints the row, and paintRow picks the
 * background from the answer, the doubtful set and the absent flag.
 */
#include "review/answer_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include <algorithm>

namespace tallisk::ui {

namespace {

constexpr int kNumberColumn = 0;
constexpr int kAnswerColumn = 1;

}  // namespace

// The answer cell's editor: upper case as typed; what is stored is cleaned
// by the grid, and Enter moves on to the next row.
class TAnswerDelegate : public QStyledItemDelegate {
  public:
    explicit TAnswerDelegate(TAnswerGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* editor = new QLineEdit(parent);
        editor->setAccessibleName(QStringLiteral("答案输入"));
        editor->setToolTip(TAnswerGrid::tr("可填：%1 或 *").arg(grid_->OptionsOf(index.row())));
        // textEdited fires only for user edits, not for setText, so this handler does not re-enter
        // itself; the cursor is put back because setText moves it to the end.
        QObject::connect(editor, &QLineEdit::textEdited, editor, [editor](const QString& text) {
            const int position = editor->cursorPosition();
            editor->setText(text.toUpper());
            editor->setCursorPosition(position);
        });
        return editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        // The editor's text is not written as typed: storeAnswer cleans it first and drops it when
        // the grid is read-only.
        grid_->storeAnswer(index.row(), static_cast<QLineEdit*>(editor)->text());
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                auto* editor = static_cast<QWidget*>(object);
                // The row is taken before commit and close, so the move is relative to the row
                // just edited.
                const int row = grid_->currentRow();
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                grid_->GoToRow(row + 1);
                // Returning true consumes the key, so the editor never receives Enter itself.
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

  private:
    TAnswerGrid* grid_;
};

TAnswerGrid::TAnswerGrid(QWidget* parent) : QTableWidget(0, 2, parent) {
    setHorizontalHeaderLabels({tr("题号"), tr("答案")});
    setAccessibleName(QStringLiteral("客观题答案"));
    setItemDelegateForColumn(kAnswerColumn, new TAnswerDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(22);
    horizontalHeader()->setSectionResizeMode(kNumberColumn, QHeaderView::ResizeToContents);
    horizontalHeader()->setStretchLastSection(true);
}

void TAnswerGrid::SetRows(const QList<TAnswerRow>& rows) {
    // clearContents deletes the old items and setRowCount sizes the table to the new list, so an
    // empty list leaves no rows.
    clearContents();
    setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        auto* number = new QTableWidgetItem(rows[row].number);
        number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        setItem(row, kNumberColumn, number);
        auto* answer = new QTableWidgetItem(rows[row].answer);
        // The edit flag follows readOnly_, which is why SetReadOnly rebuilds every row.
        answer->setFlags(readOnly_ ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                   : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        setItem(row, kAnswerColumn, answer);
        paintRow(row);
    }
}

QList<TAnswerRow> TAnswerGrid::Rows() const {
    QList<TAnswerRow> rows;
    for (int row = 0; row < rowCount(); ++row) {
        rows.append({item(row, kNumberColumn)->text(), item(row, kAnswerColumn)->text()});
    }
    return rows;
}

void TAnswerGrid::SetOptionLetters(const QHash<QString, QString>& letters) {
    letters_ = letters;
}

QString TAnswerGrid::OptionsOf(int row) const {
    const QTableWidgetItem* number = item(row, kNumberColumn);
    // The lookup key is the trimmed question number; a missing number item or an unlisted question
    // falls back to AllOptionLetters.
    const QString letters = number ? letters_.value(number->text().trimmed()) : QString();
    return letters.isEmpty() ? AllOptionLetters() : letters;
}

void TAnswerGrid::SetDoubtful(const QSet<QString>& numbers) {
    doubtful_ = numbers;
    for (int row = 0; row < rowCount(); ++row) {
        paintRow(row);
    }
}

void TAnswerGrid::SetAbsent(bool absent) {
    absent_ = absent;
    for (int row = 0; row < rowCount(); ++row) {
        paintRow(row);
    }
}

QString TAnswerGrid::CurrentNumber() const {
    const QTableWidgetItem* number = item(currentRow(), kNumberColumn);
    return number ? number->text().trimmed() : QString();
}

void TAnswerGrid::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                                   QAbstractItemView::EditKeyPressed);
    // Round-trips the current rows through SetRows, so each answer item is recreated with flags
    // for the new mode while the answers stay.
    SetRows(Rows());
}

void TAnswerGrid::GoToRow(int row) {
    if (rowCount() == 0) {
        return;
    }
    // Example: with 10 rows, Enter on the last row asks for row 10, which clamps to 9, so the
    // cursor stays on the last answer.
    setCurrentCell(std::clamp(row, 0, rowCount() - 1), kAnswerColumn);
}

int TAnswerGrid::RowOf(const QString& number) const {
    const QString wanted = number.trimmed();
    for (int row = 0; row < rowCount(); ++row) {
        const QTableWidgetItem* cell = item(row, kNumberColumn);
        if (cell != nullptr && cell->text().trimmed() == wanted) {
            return row;
        }
    }
    return -1;
}

void TAnswerGrid::CommitEdit() {
    if (state() != QAbstractItemView::EditingState) {
        return;
    }
    // The open editor is found as a visible line edit under the viewport. commitData routes its
    // text through the delegate's setModelData and storeAnswer, and the current row is left as it
    // was.
    for (auto* editor : viewport()->findChildren<QLineEdit*>()) {
        if (editor->isVisible()) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
            return;
        }
    }
}

void TAnswerGrid::keyPressEvent(QKeyEvent* event) {
    // Plain Enter moves down a row without opening an editor; with any modifier the event is
    // ignored so it propagates to the parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() == Qt::NoModifier) {
            GoToRow(currentRow() + 1);
            return;
        }
        event->ignore();  // Ctrl+Enter belongs to the window
        return;
    }
    // Typing always edits the answer, whichever column is current.
    if (!readOnly_ && currentColumn() == kNumberColumn && !event->text().isEmpty() &&
        event->text()[0].isLetterOrNumber()) {
        // Switching to the answer column before the base class handles the key lets AnyKeyPressed
        // open the answer editor with this same keystroke.
        setCurrentCell(currentRow(), kAnswerColumn);
    }
    QTableWidget::keyPressEvent(event);
}

void TAnswerGrid::paintRow(int row) {
    QTableWidgetItem* number = item(row, kNumberColumn);
    QTableWidgetItem* answer = item(row, kAnswerColumn);
    if (number == nullptr || answer == nullptr) {
        return;
    }
    QBrush background;
    // Red wins over amber: an open answer on a present student's sheet is red even when the
    // question is also doubtful. A default brush clears any earlier colour.
    if (IsOpenAnswer(answer->text()) && !absent_) {
        background = QColor(0xf4, 0x43, 0x36);
    } else if (doubtful_.contains(number->text().trimmed())) {
        background = QColor(0xff, 0xc1, 0x07);
    }
    number->setBackground(background);
    answer->setBackground(background);
}

void TAnswerGrid::storeAnswer(int row, const QString& typed) {
    QTableWidgetItem* answer = item(row, kAnswerColumn);
    if (answer == nullptr || readOnly_) {
        return;
    }
    // The stored answer depends on the row's own option letters, so it follows whatever
    // SetOptionLetters last set.
    answer->setText(CleanAnswerCell(typed, OptionsOf(row)));
    paintRow(row);
}

}  // namespace tallisk::ui
