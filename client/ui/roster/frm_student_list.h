// The roster window "学生信息": the local student table (by class and
// admission number), refilled from the platform or from a school's
// spreadsheet (read whole and checked, the operator asked before the students
// there are replaced, the table replaced in one transaction; admission
// numbers the sheet stored as numbers padded and told), a forward search by
// admission number or name, grouping by exam room or class, and the
// admission tickets by room, by class or for one student (preview, printer
// or PDF). The platform call and the import run off the window's thread.
#pragma once

#include "common/operator_dialogs.h"
#include "roster/roster_file.h"
#include "roster/roster_store.h"
#include "roster/roster_walk.h"
#include "tickets/ticket_layout.h"
#include "tickets/ticket_student.h"
#include "tickets/ticket_students.h"

#include <QDialog>
#include <QSqlDatabase>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace tallisk {
class TWebServiceClass;
}

namespace tallisk::ui {

struct TStudentListOptions {
    TOperatorDialogs* dialogs = nullptr;  // the desktop's message boxes when null
    TWebServiceClass* service = nullptr;  // ZELK_WebService when null
    // The connection the window reads through (the data module's).
    std::function<QSqlDatabase()> connection;
    // The database file the background work opens its own connection to
    // (LoginInfo.AdoConnStr when empty).
    QString databaseFile;
    // The spreadsheet the operator picks; empty when none was picked.
    std::function<QString(QWidget* parent)> chooseFile;
    // Shows or prints the tickets; the print preview (or the printer
    // directly when `preview` is false) when empty.
    std::function<void(QWidget* parent, const TTicketLayout& layout,
                       const QList<TTicketStudent>& students, bool preview)>
        printTickets;
    // The PDF file to write the current selection to; empty when none.
    std::function<QString(QWidget* parent)> choosePdf;
    QString layoutPath;  // TicketLayoutPath() when empty
};

class TfrmStudentList : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmStudentList(TStudentListOptions options = {}, QWidget* parent = nullptr);

    // Reads the student table again (keeps the grouping, goes to the first
    // student).
    void Reload();
    int StudentCount() const { return int(rows_.size()); }
    // The current student; null when none.
    const TRosterRow* CurrentStudent() const;
    bool IsBusy() const { return busy_; }
    QStringList LogLines() const;
    // What an import did to admission numbers stored as numbers, for the
    // operator; "" when nothing.
    static QString PaddingText(const TAdmissionPadding& padding);

    QPushButton* btnSync;
    QPushButton* btnImport;
    QComboBox* cbxGrouping;
    QLineEdit* edtSearch;
    QPushButton* btnSearch;
    QTreeWidget* grdStudents;
    QLabel* lblCount;
    QLabel* lblBusy;
    QPushButton* btnPrintRoom;
    QPushButton* btnPrintClass;
    QPushButton* btnPrintSingle;
    QCheckBox* chkPreview;
    QPushButton* btnPdf;
    QPlainTextEdit* memLog;

  signals:
    void syncFinished();
    void importFinished(bool ok);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void buildWindow();
    void fillGrid();
    void showCaptions();
    void addLog(const QString& text);
    void setBusy(bool busy, const QString& text = QString());
    void sync();
    void import();
    void search();
    void print(TTicketSelection selection);
    void exportPdf();
    std::optional<QList<TTicketStudent>> selectTickets(TTicketSelection selection,
                                                       const TRosterRow* row);
    TRosterGrouping grouping() const;
    void goToPosition(int position);

    // The read roster replaces the table, after the operator agreed when
    // students are there already.
    void replaceWith(const TRosterRead& read);
    void importFailed(const QString& reason);

    TOperatorDialogs& dialogs() const;
    TWebServiceClass* service() const;
    QSqlDatabase connection() const;

    TStudentListOptions options_;
    QList<TRosterRow> rows_;
    QList<int> order_;   // display order of rows_
    int position_ = -1;  // current display position; rows_.size() when past the last
    std::optional<TTicketLayout> layout_;
    bool layoutRead_ = false;
    bool busy_ = false;
};

// Opens the roster window modally.
void ShowStudentList(QWidget* parent, TStudentListOptions options);

}  // namespace tallisk::ui
