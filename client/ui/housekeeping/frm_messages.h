// The message window: the lines of the operator's message list with their
// level, subject and time; the selected line's level and details below.
// While one is open the main window's exception poll leaves the list alone.
#pragma once

#include "housekeeping/message_rows.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace tallisk::ui {

class TfrmMessages : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmMessages(QWidget* parent = nullptr);
    ~TfrmMessages() override;

    // Opens a message window modally.
    static void ShowMessages(QWidget* parent = nullptr);
    // Whether a message window is open (from its creation until it is
    // closed or freed).
    static bool IsOpen();

    // Closing ends the window's open state.
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    static QString shownLevel(const QString& level);
    void loadMessages();
    void showRow(int row);
    void release();

    static int openCount_;
    bool open_ = true;
    bool loaded_ = false;
    QList<TMessageRow> rows_;
    QTableWidget* grdMessages_;
    QLabel* lblLevel_;
    QPlainTextEdit* memDetail_;
    QPushButton* btnClose_;
};

}  // namespace tallisk::ui
