// The scan page's strip of the newest sheets: each sheet's front page small,
// framed and labelled in the colour of its standing, so a double feed, a
// blank or an upside-down page shows at a glance. The pages are decoded at
// thumbnail size on a thread of their own and kept, so a reload during a
// long scan costs the window's thread one small query and no decoding.
#pragma once

#include "common/standing_bar.h"
#include "scan/sheet_faces.h"

#include <QAbstractListModel>
#include <QCache>
#include <QListView>
#include <QPixmap>
#include <QSet>
#include <QStyledItemDelegate>

namespace tallisk::ui {

// Thumbnails of page files, decoded off the window's thread at most once
// per key; `ready` tells when one has arrived.
class TThumbnailCache : public QObject {
    Q_OBJECT
  public:
    explicit TThumbnailCache(QSize size, QObject* parent = nullptr);
    ~TThumbnailCache() override;
    // The thumbnail under `key`, decoding `path` for it when it is neither
    // kept nor on its way; a null pixmap until then (and for a page that
    // cannot be read).
    QPixmap Get(const QString& key, const QString& path);
    int Decoded() const { return decoded_; }
    // Decoding requests not answered yet.
    int Pending() const { return int(pending_.size()); }

  signals:
    void ready(const QString& key);

  private:
    QSize size_;
    QCache<QString, QPixmap> kept_;
    QSet<QString> pending_;
    QSet<QString> unreadable_;
    int decoded_ = 0;
};

class TSheetStripModel : public QAbstractListModel {
    Q_OBJECT
  public:
    static constexpr int kKindRole = Qt::UserRole + 1;
    static constexpr int kIdRole = Qt::UserRole + 2;
    explicit TSheetStripModel(TThumbnailCache& cache, QObject* parent = nullptr);
    // Shows `faces` (paths relative to `imageRoot`); rows that stay are
    // changed in place, so a view keeps its place.
    void SetFaces(const QList<TSheetFace>& faces, const QString& imageRoot);
    const QList<TSheetFace>& Faces() const { return faces_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    // A page is turned or swapped while it is read: its thumbnail is made
    // again once, when the sheet is no longer waiting for its reading.
    static QString KeyOf(const TSheetFace& face);
    TThumbnailCache& cache_;
    QList<TSheetFace> faces_;
    QString imageRoot_;
};

class TSheetStripDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static QSize ThumbnailSize();
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The strip itself: one row of sheets, the newest in view.
class TSheetStrip : public QListView {
    Q_OBJECT
  public:
    static constexpr int kShownSheets = 60;
    explicit TSheetStrip(QWidget* parent = nullptr);
    void SetFaces(const QList<TSheetFace>& faces, const QString& imageRoot);
    TSheetStripModel* Model() const { return model_; }
    TThumbnailCache* Cache() const { return cache_; }

  signals:
    // A double click or Enter on a sheet.
    void sheetOpened(const QString& paperId);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    TThumbnailCache* cache_;
    TSheetStripModel* model_;
};

}  // namespace tallisk::ui
