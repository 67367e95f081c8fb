/*
 * Shows recent sheets as a horizontal strip of thumbnails. TSheetStrip owns a TThumbnailCache and
 * a TSheetStripModel. The model turns each TSheetFace into text, a tooltip and a thumbnail
 * requested from the cache, and TSheetStripDelegate paints the page, its coloured frame and its
 * badge. The cache decodes on one low-priority thread and emits ready when an image arrives. The
 * model answers with dataChanged for matching rows, so the view repaints and asks again, this time
 * getting the kept pixmap.
 */
#include "main/sheet_strip.h"

#include "common/paper_state_text.h"

#include <QFutureWatcher>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace tallisk::ui {

namespace {

// One thread: thumbnails wait behind one another rather than take a core
// from the detection thread during a scan.
QThreadPool& ThumbnailPool() {
    // The pool is created on first use and shared by every cache; with at most one thread,
    // requests are decoded one at a time.
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(1);
        // Behind the window's thread and the workers when the cores are busy.
        created->setThreadPriority(QThread::LowestPriority);
        return created;
    }();
    return *pool;
}

// JPEG pages are scaled while decoding: a fraction of a full decode.
QImage DecodeThumbnail(const QString& path, QSize box) {
    // Auto-transform applies the file's orientation before sizing. When the reader knows the full
    // size, decoding is asked for directly at the box size. The later scale catches readers that
    // ignored that request or gave no size, so a decoded image never exceeds the box.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid()) {
        reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (!image.isNull() && (image.width() > box.width() || image.height() > box.height())) {
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace

// 400 is the QCache's total cost. Each insert uses the default cost of 1, so up to 400 thumbnails
// are kept before the least recently used are dropped.
TThumbnailCache::TThumbnailCache(QSize size, QObject* parent)
    : QObject(parent), size_(size), kept_(400) {}

TThumbnailCache::~TThumbnailCache() = default;

QPixmap TThumbnailCache::Get(const QString& key, const QString& path) {
    // A kept pixmap is returned first, even for an empty path. A key that is already decoding, one
    // known to be unreadable, or an empty path returns null without starting work. Each key is
    // therefore decoded at most once while kept, and an unreadable key is never retried.
    if (const QPixmap* kept = kept_.object(key)) {
        return *kept;
    }
    if (pending_.contains(key) || unreadable_.contains(key) || path.isEmpty()) {
        return {};
    }
    pending_.insert(key);
    // The watcher is parented to the cache and connected before setFuture, so its finished signal
    // cannot be missed.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        pending_.remove(key);
        // A null image marks the key unreadable for the life of the cache. Otherwise the QPixmap
        // is made here rather than in the worker, because QPixmap belongs to the GUI thread.
        const QImage image = watcher->future().result();
        if (image.isNull()) {
            unreadable_.insert(key);
            return;
        }
        ++decoded_;
        kept_.insert(key, new QPixmap(QPixmap::fromImage(image)));
        emit ready(key);
    });
    // The path and the size are captured by value, so the worker touches no member of the cache.
    const QSize box = size_;
    watcher->setFuture(
        QtConcurrent::run(&ThumbnailPool(), [path, box] { return DecodeThumbnail(path, box); }));
    return {};
}

TSheetStripModel::TSheetStripModel(TThumbnailCache& cache, QObject* parent)
    : QAbstractListModel(parent), cache_(cache) {
    // Every row whose key matches is refreshed, since two rows may share a front page; only
    // DecorationRole is announced.
    connect(&cache_, &TThumbnailCache::ready, this, [this](const QString& key) {
        for (int row = 0; row < faces_.size(); ++row) {
            if (KeyOf(faces_[row]) == key) {
                emit dataChanged(index(row), index(row), {Qt::DecorationRole});
            }
        }
    });
}

// The suffix gives one page two keys: "\n0" while Waiting and "\n1" for every other kind. The
// thumbnail is thus decoded again once after reading, but not on later changes between kinds that
// are not waiting.
QString TSheetStripModel::KeyOf(const TSheetFace& face) {
    return face.frontPath +
           (face.kind == TFaceKind::Waiting ? QStringLiteral("\n0") : QStringLiteral("\n1"));
}

void TSheetStripModel::SetFaces(const QList<TSheetFace>& faces, const QString& imageRoot) {
    // Rows count as the same only with the same count, the same ids in the same order, and the
    // same image root. Anything else resets the model, which drops the view's selection.
    bool sameRows = faces.size() == faces_.size() && imageRoot == imageRoot_;
    for (int i = 0; sameRows && i < faces.size(); ++i) {
        sameRows = faces[i].id == faces_[i].id;
    }
    if (!sameRows) {
        beginResetModel();
        faces_ = faces;
        imageRoot_ = imageRoot;
        endResetModel();
        return;
    }
    // When the rows are the same, only faces whose state, kind or front path changed are copied,
    // with one dataChanged per row.
    for (int i = 0; i < faces.size(); ++i) {
        if (faces[i].state != faces_[i].state || faces[i].kind != faces_[i].kind ||
            faces[i].frontPath != faces_[i].frontPath) {
            faces_[i] = faces[i];
            emit dataChanged(index(i), index(i));
        }
    }
}

int TSheetStripModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(faces_.size());
}

QVariant TSheetStripModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= faces_.size()) {
        return {};
    }
    const TSheetFace& face = faces_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
            return QStringLiteral("%1 %2").arg(face.caption).arg(StandingWord(face.kind));
        case Qt::DecorationRole:
            // Asking for the decoration may start a decode, and the delegate gets a null pixmap
            // until it arrives. An empty front path passes an empty path, so nothing is decoded.
            return cache_.Get(KeyOf(face),
                              face.frontPath.isEmpty() ? QString() : imageRoot_ + face.frontPath);
        case Qt::ToolTipRole:
            return DisplayedState(face.state);
        case Qt::AccessibleTextRole:
            return tr("第%1张：%2").arg(face.caption).arg(DisplayedState(face.state));
        // The custom roles give the delegate the kind as an int and give the strip the id it emits
        // in sheetOpened.
        case kKindRole:
            return int(face.kind);
        case kIdRole:
            return face.id;
        default:
            return {};
    }
}

QSize TSheetStripDelegate::ThumbnailSize() {
    return {84, 119};  // an A4 page's proportions
}

// The width covers the widest badge of all five kinds, with room for a three-digit caption. For
// example, a 90 px badge gives max(84, 94) + 14 = 108 px wide, and a 16 px font height gives 119 +
// 16 + 18 = 153 px tall.
QSize TSheetStripDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const QSize thumb = ThumbnailSize();
    // As wide as the longest badge, so that no standing is cut in any language.
    int badge = 0;
    for (TFaceKind kind : {TFaceKind::Waiting, TFaceKind::Recognised, TFaceKind::Uploaded,
                           TFaceKind::Held, TFaceKind::Failed}) {
        badge = qMax(badge, option.fontMetrics.horizontalAdvance(QStringLiteral("000 ") +
                                                                 StandingWord(kind)));
    }
    return {qMax(thumb.width(), badge + 4) + 14, thumb.height() + option.fontMetrics.height() + 18};
}

void TSheetStripDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    // The cell is inset 3 px on each side, while the selection fill covers the whole rect, so
    // selection shows as a margin around the page and badge.
    const QRect cell = option.rect.adjusted(3, 3, -3, -3);
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(option.rect, option.palette.highlight());
    }
    const auto kind = TFaceKind(index.data(TSheetStripModel::kKindRole).toInt());
    const QColor colour = StandingColour(kind);
    const int badgeHeight = option.fontMetrics.height() + 4;
    // The page is at most the thumbnail width plus 6 px, centred, and takes all the height above
    // the badge.
    const int pageWidth = qMin(cell.width(), ThumbnailSize().width() + 6);
    const QRect page(cell.left() + (cell.width() - pageWidth) / 2, cell.top(), pageWidth,
                     cell.height() - badgeHeight);
    painter->fillRect(page, Qt::white);
    const QPixmap thumb = index.data(Qt::DecorationRole).value<QPixmap>();
    if (!thumb.isNull()) {
        // The pixmap is decoded at twice the drawn size and scaled to fit 3 px inside the page,
        // keeping its proportions. A sheet whose thumbnail is not ready shows an ellipsis instead.
        const QSize shown = thumb.size().scaled(page.size() - QSize(6, 6), Qt::KeepAspectRatio);
        const QRect target(page.left() + (page.width() - shown.width()) / 2,
                           page.top() + (page.height() - shown.height()) / 2, shown.width(),
                           shown.height());
        painter->drawPixmap(target, thumb);
    } else {
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        painter->drawText(page, Qt::AlignCenter, QStringLiteral("…"));
    }
    // The frame and the badge carry the standing; a held or failed sheet is
    // framed thicker, so it is found among many.
    const int frame = kind == TFaceKind::Held || kind == TFaceKind::Failed ? 4 : 2;
    painter->setPen(QPen(colour, frame));
    painter->setBrush(Qt::NoBrush);
    // The rectangle is inset by half the pen so the stroke stays inside the page: a 4 px pen
    // insets 2 px on every side, and a 2 px pen insets 1 px.
    painter->drawRect(page.adjusted(frame / 2, frame / 2, -(frame + 1) / 2, -(frame + 1) / 2));
    const QRect badge(cell.left(), page.bottom() + 1, cell.width(), badgeHeight);
    painter->fillRect(badge, colour);
    painter->setPen(Qt::white);
    // The caption and the standing word are elided to fit the badge, 2 px clear of each edge.
    painter->drawText(badge, Qt::AlignCenter,
                      option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                    Qt::ElideRight, badge.width() - 4));
    painter->restore();
}

TSheetStrip::TSheetStrip(QWidget* parent) : QListView(parent) {
    // Thumbnails are decoded at twice the page size drawn in a cell, 168 × 238.
    cache_ = new TThumbnailCache(TSheetStripDelegate::ThumbnailSize() * 2, this);
    model_ = new TSheetStripModel(*cache_, this);
    setModel(model_);
    setItemDelegate(new TSheetStripDelegate(this));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSpacing(2);
    // The height is fixed from a temporary delegate's size hint with a default style option, plus
    // spacing, frame, the always-shown scroll bar and 4 px, so one row of cells fits with no
    // vertical scrolling.
    const QSize cell = TSheetStripDelegate().sizeHint(QStyleOptionViewItem(), QModelIndex());
    setFixedHeight(cell.height() + 2 * spacing() + 2 * frameWidth() +
                   horizontalScrollBar()->sizeHint().height() + 4);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        emit sheetOpened(index.data(TSheetStripModel::kIdRole).toString());
    });
}

void TSheetStrip::SetFaces(const QList<TSheetFace>& faces, const QString& imageRoot) {
    QScrollBar* bar = horizontalScrollBar();
    // The scroll position and the current id are read before the model changes, since a reset
    // loses them. The 4 px of slack counts a position just short of the right end as at the end.
    const bool atEnd = bar->value() >= bar->maximum() - 4;
    const QString current = currentIndex().data(TSheetStripModel::kIdRole).toString();
    model_->SetFaces(faces, imageRoot);
    // The current sheet is found again by id, so it stays current even when its row has moved.
    for (int row = 0; !current.isEmpty() && row < model_->rowCount(); ++row) {
        if (model_->Faces()[row].id == current) {
            setCurrentIndex(model_->index(row));
        }
    }
    // The newest sheet stays in view unless the operator scrolled back.
    if (atEnd && model_->rowCount() > 0) {
        scrollTo(model_->index(model_->rowCount() - 1));
    }
}

void TSheetStrip::keyPressEvent(QKeyEvent* event) {
    // Unlike the paper grid, Enter opens the sheet even with a modifier held.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        currentIndex().isValid()) {
        emit sheetOpened(currentIndex().data(TSheetStripModel::kIdRole).toString());
        return;
    }
    QListView::keyPressEvent(event);
}

void TSheetStrip::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    // The hint is drawn over the base painting only when the strip has no sheets.
    if (model_->rowCount() == 0) {
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(viewport()->rect(), Qt::AlignCenter, tr("扫描的试卷在这里显示"));
    }
}

}  // namespace tallisk::ui
