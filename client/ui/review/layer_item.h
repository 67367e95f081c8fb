// One movable, resizable rectangle over the page image of a TImageView (a
// template anchor): red border, handles and a tint while it is the view's
// current layer, moved by a drag inside it and resized by a drag at a
// corner or an edge. Its rectangle is in image pixels (scene coordinates).
#pragma once

#include <QGraphicsItem>
#include <QPointF>
#include <QRect>

namespace tallisk::ui {

class TImageView;

class TLayerItem : public QGraphicsItem {
  public:
    // Smallest width and height a drag leaves, in image pixels.
    static constexpr int kMinSize = 4;

    TLayerItem(TImageView* view, const QRect& rect);

    QRect Rect() const { return rect_; }
    void SetRect(const QRect& rect);
    bool IsCurrent() const { return current_; }
    void SetCurrent(bool current);
    // The view's zoom changed: the grip zones and handles keep their size
    // in view pixels, so the item's extent in image pixels changes.
    void ViewScaleChanged();

    // `rect` moved back inside `bounds` without changing its size (left as
    // it is along an axis where it does not fit, or when `bounds` is empty).
    static QRect KeptInside(const QRect& rect, const QRect& bounds);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

  private:
    int grabAt(const QPointF& pos) const;
    QRect dragged(const QPointF& delta) const;
    double toImage(double viewPixels) const;

    TImageView* view_;
    QRect rect_;
    bool current_ = false;
    bool dragging_ = false;
    int grab_ = 0;  // the edges the press took (layer_item.cpp), none to move
    QPointF pressPos_;
    QRect pressRect_;
};

}  // namespace tallisk::ui
