/*
 * Shows the student roster, refreshes it from the platform or a spreadsheet, searches it and
 * prints admission tickets. rows_ holds the rows read from the database, order_ holds indices into
 * rows_ in display order for the chosen grouping, and position_ indexes order_, so the current
 * student is rows_[order_[position_]]. Reload reads the rows and rebuilds order and grid; sync and
 * import do their work on a worker with their own connection and reload afterwards, while busy_
 * keeps a second one from starting. Options can replace dialogs, service, connection, file
 * choosers and printing. The ticket layout is read at the first show.
 */
#include "roster/frm_student_list.h"

#include "common/async_call.h"
#include "common/value_labels.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "roster/roster_file.h"
#include "service/sync_student.h"
#include "service/web_service.h"
#include "store/data_module.h"
#include "tickets/ticket_painter.h"
#include "tickets/ticket_students.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTime>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>
#include <tuple>

namespace tallisk::ui {

namespace {

// Also compared with the typed key in search, so a key equal to the hint counts as none.
constexpr const char* kSearchHint =
    QT_TRANSLATE_NOOP("tallisk::ui::TfrmStudentList", "按准考证号或姓名回车查找");
// Each student item keeps its index in rows_ under this role; group headers have none, which is
// how the handlers tell them apart.
constexpr int kRowRole = Qt::UserRole + 1;

// Tips of the platform synchronisation into the window's log.
// The synchronisation's own tips, shown in the windows' language (the
// synchronisation logs them as designed).
[[maybe_unused]] constexpr const char* kSyncTips[] = {
    QT_TRANSLATE_NOOP("tallisk::ui::TfrmStudentList", "同步学生信息完成"),
};

// Passes the sync job's tips from the worker to the window's log through a queued invocation,
// since AddTips is called off the window's thread. A non-empty subject is shown instead of the
// tips.
class TLogTips : public TTipsSink {
  public:
    explicit TLogTips(TfrmStudentList* window, std::function<void(QString)> log)
        : window_(window), log_(std::move(log)) {}
    void AddTips(const QString& subject, const QString& tips, const QString&,
                 const QString&) override {
        const QString text = subject.isEmpty() ? tips : subject;
        QMetaObject::invokeMethod(
            window_,
            [log = log_, text] {
                // A tip without a translation (a platform's message) shows as it came.
                log(TfrmStudentList::tr(text.toUtf8().constData()));
            },
            Qt::QueuedConnection);
    }

  private:
    QPointer<TfrmStudentList> window_;
    std::function<void(QString)> log_;
};

// Without preview the tickets are printed only when the print dialog is accepted. With preview,
// paintRequested repaints from layout and students taken by reference, which stay valid because
// exec blocks inside this function.
void PreviewOrPrint(QWidget* parent, const TTicketLayout& layout,
                    const QList<TTicketStudent>& students, bool preview) {
    QPrinter printer(QPrinter::HighResolution);
    PrepareTicketPrinter(printer, layout);
    if (!preview) {
        QPrintDialog dialog(&printer, parent);
        if (dialog.exec() == QDialog::Accepted) {
            PaintTickets(printer, layout, students);
        }
        return;
    }
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(TfrmStudentList::tr("打印预览"));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter* target) { PaintTickets(*target, layout, students); });
    dialog.exec();
}

}  // namespace

// The roster is loaded here; the ticket layout waits for the first showEvent.
TfrmStudentList::TfrmStudentList(TStudentListOptions options, QWidget* parent)
    : QDialog(parent), options_(std::move(options)) {
    setWindowTitle(tr("学生信息"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    buildWindow();
    // The count and the busy state are heard as values by screen readers.
    FollowValueLabels(this);
    // The ticket layout folder is made for the operator to put a layout in.
    QDir().mkpath(LoginInfo.SysPath + QStringLiteral("Report"));
    Reload();
}

void TfrmStudentList::buildWindow() {
    // Accessible names are fixed, untranslated texts, so they stay the same in every language.
    const auto named = [](auto* widget, const QString& name) {
        widget->setAccessibleName(name);
        return widget;
    };
    btnSync = named(new QPushButton(tr("下载平台学生信息")), QStringLiteral("下载平台学生信息"));
    btnImport = named(new QPushButton(tr("本地Excel")), QStringLiteral("本地Excel"));
    btnImport->setToolTip(
        tr("导入 .xls / .xlsx / .et / .csv 表格：第1行为标题，"
           "从第2行起 A列姓名、B列班级、C列准考证号、D列考场、"
           "E列考场座位，遇A列为空的行结束"));
    cbxGrouping = named(new QComboBox, QStringLiteral("分组查看"));
    cbxGrouping->addItems({tr("不分组"), tr("按考场分组"), tr("按班级分组")});
    edtSearch = named(new QLineEdit, QStringLiteral("查找学生"));
    edtSearch->setPlaceholderText(tr(kSearchHint));
    btnSearch = named(new QPushButton(tr("查找")), QStringLiteral("查找"));
    lblBusy = named(new QLabel, QStringLiteral("处理状态"));

    auto* top = new QHBoxLayout;
    top->addWidget(btnSync);
    top->addWidget(btnImport);
    top->addSpacing(16);
    top->addWidget(new QLabel(tr("分组查看：")));
    top->addWidget(cbxGrouping);
    top->addSpacing(16);
    top->addWidget(edtSearch, 1);
    top->addWidget(btnSearch);
    top->addWidget(lblBusy);

    grdStudents = named(new QTreeWidget, QStringLiteral("学生列表"));
    grdStudents->setHeaderLabels(
        {tr("准考证号"), tr("年级"), tr("班级"), tr("姓名"), tr("考场"), tr("考场座位")});
    grdStudents->setRootIsDecorated(false);
    grdStudents->setUniformRowHeights(true);
    grdStudents->setAlternatingRowColors(true);
    grdStudents->header()->setStretchLastSection(true);
    grdStudents->header()->setMinimumSectionSize(80);
    lblCount = named(new QLabel, QStringLiteral("学生数目"));

    btnPrintRoom = named(new QPushButton, QStringLiteral("打印准考证按考场"));
    btnPrintClass = named(new QPushButton, QStringLiteral("打印准考证按班级"));
    btnPrintSingle = named(new QPushButton, QStringLiteral("打印准考证单张"));
    chkPreview = named(new QCheckBox(tr("打印预览")), QStringLiteral("打印预览"));
    chkPreview->setChecked(true);
    btnPdf = named(new QPushButton(tr("导出PDF【按考场】")), QStringLiteral("导出PDF"));
    btnPdf->setToolTip(tr("把当前学生所在考场的准考证保存为PDF文件（无需打印机）"));
    auto* prints = new QHBoxLayout;
    prints->addWidget(lblCount);
    prints->addStretch(1);
    prints->addWidget(btnPrintRoom);
    prints->addWidget(btnPrintClass);
    prints->addWidget(btnPrintSingle);
    prints->addWidget(chkPreview);
    prints->addWidget(btnPdf);

    memLog = named(new QPlainTextEdit, QStringLiteral("日志"));
    memLog->setReadOnly(true);
    memLog->setMaximumBlockCount(2000);
    memLog->setFixedHeight(120);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grdStudents, 1);
    layout->addLayout(prints);
    layout->addWidget(memLog);
    resize(1100, 760);

    connect(btnSync, &QPushButton::clicked, this, &TfrmStudentList::sync);
    connect(btnImport, &QPushButton::clicked, this, &TfrmStudentList::import);
    // Regrouping keeps the same student current: its index in rows_ comes from the pointer offset,
    // then its new position in order_; with no current student the first is taken.
    connect(cbxGrouping, &QComboBox::currentIndexChanged, this, [this] {
        const TRosterRow* current = CurrentStudent();
        const int row = current ? int(current - rows_.constData()) : -1;
        order_ = RosterDisplayOrder(rows_, grouping());
        fillGrid();
        goToPosition(row >= 0 ? int(order_.indexOf(row)) : 0);
    });
    connect(edtSearch, &QLineEdit::returnPressed, btnSearch, &QPushButton::click);
    connect(edtSearch, &QLineEdit::textEdited, this, [this] { btnSearch->setText(tr("查找")); });
    connect(btnSearch, &QPushButton::clicked, this, &TfrmStudentList::search);
    // Choosing a group header leaves position_ as it was; the captions are refreshed in either
    // case.
    connect(grdStudents, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr && item->data(0, kRowRole).isValid()) {
            position_ = int(order_.indexOf(item->data(0, kRowRole).toInt()));
        }
        showCaptions();
    });
    connect(btnPrintRoom, &QPushButton::clicked, this, [this] { print(TTicketSelection::Room); });
    connect(btnPrintClass, &QPushButton::clicked, this, [this] { print(TTicketSelection::Class); });
    connect(btnPrintSingle, &QPushButton::clicked, this,
            [this] { print(TTicketSelection::Number); });
    connect(btnPdf, &QPushButton::clicked, this, &TfrmStudentList::exportPdf);
}

void TfrmStudentList::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The layout is read once, on the first show; later shows keep what was read.
    if (layoutRead_) {
        return;
    }
    layoutRead_ = true;
    const TTicketLayoutLoad load =
        LoadTicketLayout(options_.layoutPath.isEmpty() ? TicketLayoutPath() : options_.layoutPath);
    layout_ = load.layout;
    if (!layout_) {
        for (QWidget* control : std::initializer_list<QWidget*>{
                 btnPrintRoom, btnPrintClass, btnPrintSingle, chkPreview, btnPdf}) {
            control->setEnabled(false);
        }
        // A missing file gets a fixed message; any other failure shows the loader's message.
        addLog(load.missing ? tr("准考证制作文件丢失！") : load.message);
    }
}

// ---------------------------------------------------------------- the grid

void TfrmStudentList::Reload() {
    // rows_ takes whatever the read produced even when it fails, and the first student becomes
    // current.
    QList<TRosterRow> rows;
    QString error;
    if (!ReadRosterRows(connection(), AllStudentsQuery(), &rows, &error)) {
        WriteLog(QStringLiteral("TfrmStudentList.Reload"), error, LogError);
        addLog(error);
    }
    rows_ = rows;
    order_ = RosterDisplayOrder(rows_, grouping());
    fillGrid();
    goToPosition(0);
}

// A new header starts whenever RosterGroupOf differs from the previous student's, so a group value
// found in two separate runs of order_ gets two headers.
void TfrmStudentList::fillGrid() {
    grdStudents->clear();
    const TRosterGrouping by = grouping();
    grdStudents->setRootIsDecorated(by != TRosterGrouping::None);
    QTreeWidgetItem* group = nullptr;
    QString groupName;
    int inGroup = 0;
    // Writes a header's caption once its count is known, for example "考场：101    数目:30"; an empty
    // group name shows as 未分配 for rooms and （无） for classes.
    const auto closeGroup = [&] {
        if (group != nullptr) {
            const bool byRoom = by == TRosterGrouping::ByRoom;
            // Students without a room are the room their tickets name
            // (kUnassignedRoom).
            const QString none = byRoom ? tr("未分配") : tr("（无）");
            group->setText(0, tr("%1：%2    数目:%3")
                                  .arg(byRoom ? tr("考场") : tr("班级"),
                                       groupName.isEmpty() ? none : groupName)
                                  .arg(inGroup));
            group->setFirstColumnSpanned(true);
        }
    };
    QList<QTreeWidgetItem*> items;
    for (const int row : order_) {
        const TRosterRow& student = rows_[row];
        if (by != TRosterGrouping::None) {
            const QString name = RosterGroupOf(student, by);
            if (group == nullptr || name != groupName) {
                closeGroup();
                group = new QTreeWidgetItem;
                items.append(group);
                groupName = name;
                inGroup = 0;
            }
            ++inGroup;
        }
        auto* item = new QTreeWidgetItem({student.student.number, student.gradeName,
                                          student.student.className, student.student.name,
                                          student.student.room, student.student.seat});
        item->setData(0, kRowRole, row);
        if (group != nullptr) {
            group->addChild(item);
        } else {
            items.append(item);
        }
    }
    // The last group is closed after the loop.
    closeGroup();
    grdStudents->addTopLevelItems(items);
    // Columns are measured on the students, so the groups are open then.
    grdStudents->expandAll();
    // Counts students, not the lines shown with their headers.
    lblCount->setText(rows_.isEmpty() ? tr("无数据") : tr("数目:%1").arg(rows_.size()));
    // The last column is skipped because it stretches to the remaining width.
    for (int column = 0; column < grdStudents->columnCount() - 1; ++column) {
        grdStudents->resizeColumnToContents(column);
    }
}

// The indices follow the order of the items added in buildWindow.
TRosterGrouping TfrmStudentList::grouping() const {
    switch (cbxGrouping->currentIndex()) {
        case 1:
            return TRosterGrouping::ByRoom;
        case 2:
            return TRosterGrouping::ByClass;
        default:
            return TRosterGrouping::None;
    }
}

const TRosterRow* TfrmStudentList::CurrentStudent() const {
    // Null when position_ is out of range, as after a search finds nothing.
    return position_ >= 0 && position_ < order_.size() ? &rows_[order_[position_]] : nullptr;
}

// The matching item is made current with the grid's signals blocked, so currentItemChanged does
// not write position_ back; captions are refreshed even when no item matches.
void TfrmStudentList::goToPosition(int position) {
    position_ = position;
    if (const TRosterRow* row = CurrentStudent()) {
        const int index = int(row - rows_.constData());
        for (QTreeWidgetItemIterator it(grdStudents); *it != nullptr; ++it) {
            if ((*it)->data(0, kRowRole).isValid() && (*it)->data(0, kRowRole).toInt() == index) {
                const QSignalBlocker block(grdStudents);
                grdStudents->setCurrentItem(*it);
                grdStudents->scrollToItem(*it);
                break;
            }
        }
    }
    showCaptions();
}

void TfrmStudentList::showCaptions() {
    const TRosterRow* row = CurrentStudent();
    btnPrintRoom->setText(RoomTicketCaption(row));
    btnPrintClass->setText(ClassTicketCaption(row));
    btnPrintSingle->setText(SingleTicketCaption(row));
}

QStringList TfrmStudentList::LogLines() const {
    return memLog->toPlainText().split(u'\n', Qt::SkipEmptyParts);
}

void TfrmStudentList::addLog(const QString& text) {
    memLog->appendPlainText(
        tr("【%1】%2").arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")), text));
}

// Only sync and import are disabled; search and printing stay usable while busy.
void TfrmStudentList::setBusy(bool busy, const QString& text) {
    busy_ = busy;
    lblBusy->setText(text);
    btnSync->setEnabled(!busy);
    btnImport->setEnabled(!busy);
    if (busy) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
}

// ---------------------------------------------------------------- sync and import

void TfrmStudentList::sync() {
    // Does nothing without a service or while busy.
    TWebServiceClass* platform = service();
    if (platform == nullptr || busy_) {
        return;
    }
    setBusy(true, tr("同步学生数据...."));
    // Shared so the tips object lives as long as the worker lambda holding it.
    auto tips = std::make_shared<TLogTips>(this, [this](const QString& text) { addLog(text); });
    const QString file =
        options_.databaseFile.isEmpty() ? LoginInfo.AdoConnStr : options_.databaseFile;
    RunAsyncVoid(
        this,
        [platform, tips, file] {
            // The worker opens its own connection from the database file, since a Qt connection is
            // used only from the thread that made it.
            TDbConnection own(file);
            TSyncStudent job(platform, own.database(), tips.get());
            // The platform's changes are fetched from the LastSync timestamp in the settings.
            job.FTimeStamp = ReadString(QStringLiteral("SYSTEM"), QStringLiteral("LastSync"), {});
            job.SyncStudentFormWeb();
        },
        [this] {
            // Runs whatever the job did: busy is cleared, the grid reloaded and completion
            // reported.
            setBusy(false);
            Reload();
            addLog(tr("同步学生数据完成"));
            emit syncFinished();
        });
}

void TfrmStudentList::import() {
    if (busy_) {
        return;
    }
    // An empty path means the choice was cancelled; nothing is logged or changed then.
    const QString path =
        options_.chooseFile ? options_.chooseFile(this)
                            : QFileDialog::getOpenFileName(this, tr("本地Excel"), QString(),
                                                           tr("表格文件 (*.xls *.xlsx *.et *.csv);;"
                                                              "Excel97/2000/2003表格 文件(*.xls);;"
                                                              "Excel2007表格 文件(*.xlsx);;"
                                                              "WPS表格 文件(*.et);;"
                                                              "CSV 文件(*.csv)"));
    if (path.isEmpty()) {
        return;
    }
    addLog(path);
    addLog(tr("数据导入中......"));
    setBusy(true, tr("数据导入中......"));
    // The whole file is read and checked first, so that the question names
    // both rosters and a file that does not read changes nothing.
    RunAsync(
        this, [path] { return ReadRosterFile(path); },
        [this](const TRosterRead& read) { replaceWith(read); });
}

// Two cases: when the numbers stored as digits could not be padded because the other numbers
// differ in width (for example widths 8 and 9, joined as "8、9"), and when they were padded to the
// common width. Empty when neither applies.
QString TfrmStudentList::PaddingText(const TAdmissionPadding& padding) {
    if (padding.NeedsChecking()) {
        QStringList widths;
        for (const int width : padding.widths) {
            widths << QString::number(width);
        }
        return tr("表格中有 %1 个准考证号存为数字且比其他准考证号短，可能丢失了前导零；"
                  "但各准考证号的位数不一致（%2 位），无法确定应补几个零，已按原样导入，请核对。")
            .arg(padding.leftShort)
            .arg(widths.join(tr("、")));
    }
    if (padding.Changed()) {
        return tr("表格中有 %1 个准考证号存为数字而丢失了前导零，已按其他准考证号的位数补足为 %2 "
                  "位。")
            .arg(padding.padded)
            .arg(padding.width);
    }
    return QString();
}

// Ends an import that changed nothing: busy cleared, logged, shown in an error box,
// importFinished(false) emitted.
void TfrmStudentList::importFailed(const QString& reason) {
    setBusy(false);
    addLog(tr("导入失败：%1（原学生名单未改动）").arg(reason));
    WriteLog(QStringLiteral("TfrmStudentList.btnImportClick"), reason, LogError);
    dialogs().Error(this, reason);
    emit importFinished(false);
}

// Runs on the window's thread after the file read. A failed read or a failed count (a negative
// size) stops before anything is written.
void TfrmStudentList::replaceWith(const TRosterRead& read) {
    if (!read.ok) {
        importFailed(read.error);
        return;
    }
    const QString padding = PaddingText(read.numbers);
    QString countError;
    const int existing = RosterSize(connection(), &countError);
    if (existing < 0) {
        importFailed(countError);
        return;
    }
    // The question is asked only when students are there to replace; an empty roster is filled
    // without asking.
    if (existing > 0) {
        QString question = tr("导入将用表格中的 %1 个学生替换现有的 %2 个学生。")
                               .arg(read.students.size())
                               .arg(existing);
        if (!padding.isEmpty()) {
            question += u'\n' + padding;
        }
        question += u'\n' + tr("是否替换现有的学生名单？");
        // Enter and closing the box keep the roster that is there.
        const int answer = dialogs().Choose(this, question, {tr("替换"), tr("不替换")}, 1);
        if (answer != 0) {
            setBusy(false);
            addLog(tr("已取消导入，原学生名单未改动"));
            emit importFinished(false);
            return;
        }
    }
    const QString file =
        options_.databaseFile.isEmpty() ? LoginInfo.AdoConnStr : options_.databaseFile;
    // The replacement runs on a worker with its own connection; the result comes back as ok, error
    // and the number of replaced students.
    RunAsync(
        this,
        [file, students = read.students] {
            TDbConnection own(file);
            QString error;
            int replaced = 0;
            const bool ok = ReplaceRoster(own.database(), students, &error, &replaced);
            return std::make_tuple(ok, error, replaced);
        },
        [this, padding, asked = existing > 0,
         numbers = read.numbers](const std::tuple<bool, QString, int>& result) {
            const auto& [ok, error, replaced] = result;
            if (!ok) {
                importFailed(error);
                return;
            }
            setBusy(false);
            const QSignalBlocker block(cbxGrouping);
            Reload();
            // After an import the groups are collapsed so only their headers show.
            for (int i = 0; i < grdStudents->topLevelItemCount(); ++i) {
                grdStudents->topLevelItem(i)->setExpanded(false);
            }
            // The count is the rows read back from the database after the replacement.
            addLog(tr("数据导入完成，共导入 %1 个学生").arg(rows_.size()));
            if (replaced > 0) {
                addLog(tr("原有的 %1 个学生已被替换").arg(replaced));
            }
            if (!padding.isEmpty()) {
                addLog(padding);
                // The question already told it.
                if (!asked) {
                    if (numbers.NeedsChecking()) {
                        dialogs().Warn(this, padding);
                    } else {
                        dialogs().Inform(this, padding);
                    }
                }
            }
            emit importFinished(true);
        });
}

// ---------------------------------------------------------------- search

void TfrmStudentList::search() {
    // The search button's caption holds the search state: 查找 starts at the first position, and
    // after a search it reads 向下查找 so the next one starts after the current student. Editing the
    // text sets it back to 查找.
    const QString key = edtSearch->text().trimmed();
    if (key.isEmpty() || key == tr(kSearchHint)) {
        dialogs().Inform(this, tr("请输入准考证或姓名"));
        edtSearch->setFocus();
        return;
    }
    if (rows_.isEmpty()) {
        return;
    }
    int from = position_ + 1;
    if (btnSearch->text() == tr("查找")) {
        btnSearch->setText(tr("向下查找"));
        from = 0;
    }
    const int found = FindRosterRow(rows_, order_, from, key);
    // With no match, position_ goes past the end, so no student is current and the captions show
    // none.
    if (found < 0) {
        position_ = int(order_.size());
        addLog(tr("没有找到相关学生信息"));
        showCaptions();
        return;
    }
    goToPosition(found);
    const TRosterStudent& student = rows_[order_[found]].student;
    addLog(tr("找到 %1 / %2 /%3").arg(student.number, student.className, student.name));
}

// ---------------------------------------------------------------- tickets

std::optional<QList<TTicketStudent>> TfrmStudentList::selectTickets(TTicketSelection selection,
                                                                    const TRosterRow* row) {
    // The value is the current student's room, class or number, trimmed; nothing is read when the
    // roster is empty or no student is current.
    if (rows_.isEmpty() || row == nullptr) {
        dialogs().Warn(this, tr("没有学生信息，请尝试同步学生信息！"));
        return std::nullopt;
    }
    const QString value = selection == TTicketSelection::Room    ? row->student.room.trimmed()
                          : selection == TTicketSelection::Class ? row->student.className.trimmed()
                                                                 : row->student.number.trimmed();
    const TTicketStudentsRead read = ReadTicketStudents(connection(), selection, value);
    if (!read.ok) {
        addLog(read.error);
        return std::nullopt;
    }
    return read.students;
}

void TfrmStudentList::print(TTicketSelection selection) {
    if (!layout_) {
        return;
    }
    const std::optional<QList<TTicketStudent>> students =
        selectTickets(selection, CurrentStudent());
    if (!students) {
        return;
    }
    // Only the single ticket may go straight to the printer.
    const bool preview = selection != TTicketSelection::Number || chkPreview->isChecked();
    // A printTickets option replaces the built-in preview and printing.
    if (options_.printTickets) {
        options_.printTickets(this, *layout_, *students, preview);
    } else {
        PreviewOrPrint(this, *layout_, *students, preview);
    }
}

// The PDF always holds the tickets of the current student's room.
void TfrmStudentList::exportPdf() {
    if (!layout_) {
        return;
    }
    const std::optional<QList<TTicketStudent>> students =
        selectTickets(TTicketSelection::Room, CurrentStudent());
    if (!students) {
        return;
    }
    const QString path = options_.choosePdf
                             ? options_.choosePdf(this)
                             : QFileDialog::getSaveFileName(this, tr("导出PDF"), tr("准考证.pdf"),
                                                            tr("PDF 文件(*.pdf)"));
    if (path.isEmpty()) {
        return;
    }
    QString error;
    if (WriteTicketsPdf(path, *layout_, *students, &error)) {
        addLog(tr("准考证已保存：%1（%2 张）").arg(path).arg(students->size()));
    } else {
        addLog(error);
        dialogs().Error(this, error);
    }
}

// Each option falls back to the application's message boxes, web service or default database
// connection.
TOperatorDialogs& TfrmStudentList::dialogs() const {
    return options_.dialogs ? *options_.dialogs : MessageBoxes();
}

TWebServiceClass* TfrmStudentList::service() const {
    return options_.service ? options_.service : ZELK_WebService;
}

QSqlDatabase TfrmStudentList::connection() const {
    return options_.connection ? options_.connection() : QSqlDatabase::database();
}

// The window is modal, maximised and destroyed when it closes.
void ShowStudentList(QWidget* parent, TStudentListOptions options) {
    TfrmStudentList window(std::move(options), parent);
    window.setWindowState(Qt::WindowMaximized);
    window.exec();
}

}  // namespace tallisk::ui
