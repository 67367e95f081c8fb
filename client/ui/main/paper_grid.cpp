/*
 * Shows query results from the local store in table views. TStoreGridModel wraps a QSqlQueryModel
 * as an identity proxy: it finds columns by field name without regard to case, rewrites a few
 * fields for display, and takes header captions from a TGridColumn list. TGridView hides the
 * columns a list leaves out and orders the rest as listed. It fits widths once, then puts the
 * stored widths back on later calls. TImageButtonDelegate draws a small button in the two
 * image-name columns; a click inside it passes the row's stored path to its opener, and
 * OpenStoredImage is a function that such an opener can use.
 */
#include "main/paper_grid.h"

#include "common/paper_state_text.h"
#include "foundation/globals.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QUrl>

namespace tallisk::ui {

// The list is static, so every model and view that holds a reference to it sees one list for the
// life of the program. The captions are marked under TStoreGridModel's context so that its tr() in
// headerData finds their translations.
const std::vector<TGridColumn>& PaperGridColumns() {
    static const std::vector<TGridColumn> columns = {
        {"Caption", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "序号")},
        {"StudentNumber", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "准考证号")},
        {"StudentName", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "学生")},
        {"PaperState", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "状态")},
        {"PaperAnswer", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "客观题答案")},
        {"UnfilledCount", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "[*]数量")},
        {"ClassName", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "班级")},
        {"PaperName", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "试卷名称")},
        {"ImageNameA", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "正面试卷")},
        {"ImageNameB", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "反面试卷")},
        {"PaperQCode", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "试卷ID")},
        {"NoneFlag", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "缺考")},
        {"IsLocalJSON", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "本地模板")},
    };
    return columns;
}

// This follows the same pattern as PaperGridColumns: field names as the query returns them, with
// captions translated when headers are asked for.
const std::vector<TGridColumn>& BatchListColumns() {
    static const std::vector<TGridColumn> columns = {
        {"BatchID", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "批次号")},
        {"CreateDt", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "扫描时间")},
        {"ExamTypeName", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "考试类型")},
        {"ExamName", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "考试项目")},
        {"CourseName", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "科目")},
        {"PaperName", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "试卷")},
        {"NumCount", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "扫描张数")},
        {"DetErrCount", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "识别异常")},
        {"DetCount", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "识别正常")},
        {"UplErrCount", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "无效上传")},
        {"UplCount", QT_TRANSLATE_NOOP("tallisk::ui::TStoreGridModel", "有效上传")},
    };
    return columns;
}

// Whitespace is trimmed first, so " 100-x" is not an alert and a blank state never is one; any
// other non-empty text is an alert.
bool IsAlertState(const QString& state) {
    const QString trimmed = state.trimmed();
    return !trimmed.isEmpty() && !trimmed.startsWith(QLatin1String("100-")) &&
           !trimmed.startsWith(QLatin1String("200-"));
}

TStoreGridModel::TStoreGridModel(const std::vector<TGridColumn>& columns, QObject* parent)
    : QIdentityProxyModel(parent), columns_(columns) {}

// Field names come from the source query's record. With no QSqlQueryModel source, every column
// maps to an empty name, which matches none of the special cases in data().
QString TStoreGridModel::fieldOf(int column) const {
    const auto* source = qobject_cast<const QSqlQueryModel*>(sourceModel());
    return source != nullptr ? source->record().fieldName(column) : QString();
}

// This is a linear search over the record's field names that ignores case, and the first match
// wins. It returns -1 both when the source is not a query model and when the field is absent.
int TStoreGridModel::Column(const char* field) const {
    const auto* source = qobject_cast<const QSqlQueryModel*>(sourceModel());
    if (source == nullptr) {
        return -1;
    }
    const QSqlRecord record = source->record();
    for (int i = 0; i < record.count(); ++i) {
        if (record.fieldName(i).compare(QLatin1String(field), Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

// This reads the base proxy data in DisplayRole and bypasses this class's data(). PaperState and
// NoneFlag therefore come back as stored rather than as their shown text. An unknown field gives
// an invalid QVariant.
QVariant TStoreGridModel::Value(int row, const char* field) const {
    const int column = Column(field);
    return column < 0 ? QVariant() : QIdentityProxyModel::data(index(row, column), Qt::DisplayRole);
}

// Each role of a special field is decided from the raw DisplayRole value. Anything not handled
// here falls through to the source data for the role, which may have been rewritten.
QVariant TStoreGridModel::data(const QModelIndex& index, int role) const {
    const QString field = fieldOf(index.column());
    const QVariant raw = QIdentityProxyModel::data(index, Qt::DisplayRole);
    // The tooltip is answered by the same rules as the shown text, so a NoneFlag tooltip reads 是/否
    // and a PaperState tooltip shows the displayed state.
    if (role == Qt::ToolTipRole) {
        role = Qt::DisplayRole;  // the whole text of a cut cell
    }
    if (field.compare(QLatin1String("NoneFlag"), Qt::CaseInsensitive) == 0) {
        if (role == Qt::DisplayRole) {
            // Only the integer 1 reads as 是; 0, null or any other value reads as 否.
            return raw.toInt() == 1 ? tr("是") : tr("否");
        }
        if (role == Qt::ForegroundRole && raw.toInt() == 1) {
            return QColor(Qt::red);
        }
    }
    if (field.compare(QLatin1String("PaperState"), Qt::CaseInsensitive) == 0) {
        if (role == Qt::ForegroundRole && IsAlertState(raw.toString())) {
            return QColor(Qt::red);
        }
        // The store keeps the designed state; Value() reads it as stored.
        if (role == Qt::DisplayRole) {
            // The red test above is still made on the stored text; only the shown text goes
            // through DisplayedState.
            return DisplayedState(raw.toString());
        }
    }
    // This column is shown as a check box only. Its text is suppressed so the raw boolean does not
    // print beside the box.
    if (field.compare(QLatin1String("IsLocalJSON"), Qt::CaseInsensitive) == 0) {
        if (role == Qt::CheckStateRole) {
            return raw.toBool() ? Qt::Checked : Qt::Unchecked;
        }
        if (role == Qt::DisplayRole) {
            return QVariant();
        }
    }
    return QIdentityProxyModel::data(index, role);
}

// Captions are looked up by the field at that section, not by position, so a query that returns
// its columns in another order still gets the right captions. A field that is not in columns_, or
// one with a null caption, shows its raw name.
QVariant TStoreGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        const QString field = fieldOf(section);
        for (const TGridColumn& column : columns_) {
            if (field.compare(QLatin1String(column.field), Qt::CaseInsensitive) == 0 &&
                column.caption != nullptr) {
                return tr(column.caption);
            }
        }
        return field;
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

// No edit flag is ever set, so the grid is read-only.
Qt::ItemFlags TStoreGridModel::flags(const QModelIndex& index) const {
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled |
           (index.isValid() ? Qt::ItemNeverHasChildren : Qt::NoItemFlags);
}

// Every column is hidden first. Then each listed field that the query has and that has a caption
// is shown and moved to the next visual slot. Listed columns thus appear in list order, and
// columns the list does not name stay hidden.
void TGridView::ArrangeColumns(const TStoreGridModel& model,
                               const std::vector<TGridColumn>& columns) {
    QHeaderView* header = horizontalHeader();
    for (int i = 0; i < model.columnCount(); ++i) {
        setColumnHidden(i, true);
    }
    int visual = 0;
    for (const TGridColumn& column : columns) {
        const int logical = model.Column(column.field);
        if (logical < 0 || column.caption == nullptr) {
            continue;
        }
        setColumnHidden(logical, false);
        header->moveSection(header->visualIndex(logical), visual++);
    }
    // Cached widths are reused only when their count matches the model's columns; a query of
    // another shape falls through to a fresh fit.
    if (int(widths_.size()) == model.columnCount()) {
        for (int i = 0; i < model.columnCount(); ++i) {
            setColumnWidth(i, widths_[std::size_t(i)]);
        }
        return;
    }
    // With no rows, widths_ is left untouched, so the fit happens on the first call that has rows.
    if (model.rowCount() == 0) {
        return;
    }
    resizeColumnsToContents();
    for (const TGridColumn& column : columns) {
        const int logical = model.Column(column.field);
        if (logical < 0) {
            continue;
        }
        // The 320 px cap is applied before the state rule below, so PaperState can still grow past
        // 320 to StateColumnWidth().
        if (columnWidth(logical) > 320) {
            setColumnWidth(logical, 320);  // long answers and names stay readable in a tooltip
        }
        if (qstrcmp(column.field, "PaperState") == 0) {
            // The first rows of a scan are all waiting: a held sheet's state
            // that comes later must still be read whole.
            setColumnWidth(logical, qMax(columnWidth(logical), StateColumnWidth()));
        }
        // For example, a name fitted to 200 px becomes min(200, 110) + 26 = 136, and one fitted to
        // 80 px becomes 106. The 26 px leaves room for the button, which is at most 22 px plus its
        // margin.
        if (qstrcmp(column.field, "ImageNameA") == 0 || qstrcmp(column.field, "ImageNameB") == 0) {
            // A scanner's file name says little to the operator: the name is
            // in the tooltip, and the width goes to the state.
            setColumnWidth(logical, qMin(columnWidth(logical), kImageNameWidth) + 26);
        }
    }
    // The widths of all columns are recorded, hidden ones too, so the count check above matches on
    // the next call.
    widths_.clear();
    for (int i = 0; i < model.columnCount(); ++i) {
        widths_.push_back(columnWidth(i));
    }
}

// This measures a long held-sheet state as it is displayed, in the view's own font, plus 24 px for
// cell padding.
int TGridView::StateColumnWidth() const {
    return fontMetrics().horizontalAdvance(
               DisplayedState(QStringLiteral("116-存在可疑填涂，需人工确定(3,17)"))) +
           24;
}

// The base table paints first. The placeholder is drawn over it only when there is no model or the
// model has no rows.
void TGridView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (model() == nullptr || model()->rowCount() == 0) {
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(viewport()->rect(), Qt::AlignCenter, tr("无数据"));
    }
}

// Only a bare Return or Enter with a current cell is taken here; with a modifier held, or with no
// current cell, QTableView handles the key as usual.
void TGridView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
        emit rowEntered(currentIndex());
        return;
    }
    QTableView::keyPressEvent(event);
}

TImageButtonDelegate::TImageButtonDelegate(Opener opener, QObject* parent)
    : QStyledItemDelegate(parent), opener_(std::move(opener)) {}

// The button is a square on the cell's right edge, centred vertically, with side = min(height - 2,
// 22). For a cell at top 100, right 300 and height 30: side is 22, x = 300 - 22 - 1 = 277 and y =
// 100 + 4 = 104. A 20 px cell gives an 18 px button.
QRect TImageButtonDelegate::buttonRect(const QRect& cell) {
    const int side = qMin(cell.height() - 2, 22);
    return {cell.right() - side - 1, cell.top() + (cell.height() - side) / 2, side, side};
}

namespace {

// Only the two image-name columns carry the button.
bool IsImageColumn(const QModelIndex& index) {
    // Columns are found by name in the index's own model, so the check holds whatever order the
    // view shows them in. Indexes from any other model never get the button.
    const auto* grid = qobject_cast<const TStoreGridModel*>(index.model());
    return grid != nullptr && (grid->Column("ImageNameA") == index.column() ||
                               grid->Column("ImageNameB") == index.column());
}

}  // namespace

void TImageButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // The cell's normal text is painted first, and the button is drawn over its right end using
    // the application style.
    QStyledItemDelegate::paint(painter, option, index);
    if (!IsImageColumn(index)) {
        return;
    }
    QStyleOptionButton button;
    button.rect = buttonRect(option.rect);
    button.text = QStringLiteral("…");
    button.state = QStyle::State_Enabled;
    QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
}

bool TImageButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                       const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    // Only a mouse release inside the button rectangle opens the image. A release elsewhere in the
    // cell, or any other event, gets the default delegate handling.
    if (event->type() == QEvent::MouseButtonRelease && IsImageColumn(index)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (buttonRect(option.rect).contains(mouse->position().toPoint())) {
            const auto* grid = qobject_cast<const TStoreGridModel*>(model);
            // The stored path lives in the hidden column beside the name.
            if (grid != nullptr) {
                // The front column reads ImagePathA and the back column reads ImagePathB. When the
                // query lacks that column, Value gives an empty string and the opener receives it.
                const bool front = grid->Column("ImageNameA") == index.column();
                opener_(grid->Value(index.row(), front ? "ImagePathA" : "ImagePathB").toString());
            }
            // The click is consumed even when the model is not a TStoreGridModel.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// This loops until the model reports nothing more to fetch; an empty or already complete query
// returns at once.
void FetchAllRows(QSqlQueryModel& model) {
    while (model.canFetchMore()) {
        model.fetchMore();
    }
}

// The stored path is appended to LoginInfo.ImagePath as it is, with no separator added. The
// existence check keeps a missing file from reaching the desktop handler, and the result is what
// openUrl returns.
bool OpenStoredImage(const QString& storedPath) {
    if (storedPath.isEmpty()) {
        return false;
    }
    const QString path = LoginInfo.ImagePath + storedPath;
    if (!QFileInfo::exists(path)) {
        return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace tallisk::ui
