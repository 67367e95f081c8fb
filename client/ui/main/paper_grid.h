// The grids over the local store: the paper grids of the scan and records
// pages and the batch list, with their captions, hidden columns, display
// rules ("缺考" as 是/否, a state that is not good in red), the "无数据"
// text of an empty grid, the footer and the image buttons.
#pragma once

#include <QIdentityProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <vector>

class QLabel;
class QSqlQueryModel;

namespace tallisk::ui {

// The caption of a store column, or empty for a hidden one.
struct TGridColumn {
    const char* field;
    const char* caption;  // nullptr: hidden
};

// Columns of the paper grids and of the batch list, in the order shown.
const std::vector<TGridColumn>& PaperGridColumns();
const std::vector<TGridColumn>& BatchListColumns();

// A state the operator must look at: not empty, and neither "100-" nor
// "200-".
bool IsAlertState(const QString& state);

class TStoreGridModel : public QIdentityProxyModel {
    Q_OBJECT
  public:
    TStoreGridModel(const std::vector<TGridColumn>& columns, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The source column of `field`; -1 when the query has none.
    int Column(const char* field) const;
    // The value of `field` in `row`.
    QVariant Value(int row, const char* field) const;

  private:
    QString fieldOf(int column) const;
    const std::vector<TGridColumn>& columns_;
};

// A table that says "无数据" when it has no rows.
class TGridView : public QTableView {
    Q_OBJECT
  public:
    using QTableView::QTableView;
    // Shows the model's columns in the order of `columns`, hides the rest,
    // and fits the widths to the contents the first time there are rows
    // (fitting walks every row: not again for each sheet of a scan).
    void ArrangeColumns(const TStoreGridModel& model, const std::vector<TGridColumn>& columns);
    // The state column's least width: a held sheet's state read whole.
    int StateColumnWidth() const;
    static constexpr int kImageNameWidth = 110;  // an image name column's most, less its button

  signals:
    // Enter on a row: what a double click on it does.
    void rowEntered(const QModelIndex& index);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // The fitted widths by column; a reload of the query resets the header,
    // so order, hiding and widths are put back each time.
    std::vector<int> widths_;
};

// The ellipsis button of the two image columns: a click on it opens the
// stored image (ImagePath + stored path) with the desktop's viewer.
class TImageButtonDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using Opener = std::function<void(const QString& storedPath)>;
    TImageButtonDelegate(Opener opener, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

  private:
    static QRect buttonRect(const QRect& cell);
    Opener opener_;
};

// Fetches every row of a query model: a grid's footer counts them all and
// its last row can be shown (SQLite queries arrive 256 rows at a time).
void FetchAllRows(QSqlQueryModel& model);

// Opens a stored image path with the desktop's viewer; false when the path
// is empty or the file is missing.
bool OpenStoredImage(const QString& storedPath);

}  // namespace tallisk::ui
