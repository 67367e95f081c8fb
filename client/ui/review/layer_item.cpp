/*
 * Draws a view's layer rectangle and handles the mouse on it. A press records which edges lie
 * under the pointer, the scene position and the rectangle at that moment. Each move rebuilds the
 * rectangle from that snapshot through dragged, which keeps it inside the view's image and at
 * least kMinSize on a side. The release applies a last step and reports to the view through
 * layerReleased. Grip zones, handles and the number are sized in view pixels and converted with
 * the view's zoom, so boundingRect and shape follow the zoom and ViewScaleChanged must be called
 * when it changes.
 */
#include "review/layer_item.h"

#include "review/image_view.h"

#include <QCursor>
#include <QFont>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace tallisk::ui {

namespace {

// Sizes in view pixels, so they stay the same at every zoom.
constexpr double kGrip = 5.0;       // how far from an edge a press still takes it
constexpr double kHandle = 7.0;     // side of a drawn handle
constexpr double kLabelRise = 4.0;  // gap between the number and the border
// Pixel size of the number's font, and the box kept for the number in boundingRect.
constexpr int kLabelPixels = 13;
constexpr double kLabelWidth = 28.0;
constexpr double kLabelHeight = 18.0;

// What a press takes: the edges it drags (a corner takes two), or none to
// move the whole rectangle.
enum TGrab { kMove = 0, kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };

const QColor kBorder(Qt::red);
const QColor kTint(255, 0, 0, 40);

// Maps grabbed edges to a cursor: kLeft|kTop (3) and kRight|kBottom (12) lie on the falling
// diagonal (SizeFDiag), kRight|kTop (6) and kLeft|kBottom (9) on the rising one, and no edge gives
// the move cursor.
Qt::CursorShape CursorFor(int grab) {
    const bool horizontal = grab & (kLeft | kRight);
    const bool vertical = grab & (kTop | kBottom);
    if (horizontal && vertical) {
        const bool falling = grab == (kLeft | kTop) || grab == (kRight | kBottom);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (horizontal) {
        return Qt::SizeHorCursor;
    }
    if (vertical) {
        return Qt::SizeVerCursor;
    }
    return Qt::SizeAllCursor;
}

// `start` moved along one axis back inside [low, high) when `length` fits.
int KeptBetween(int start, int length, int low, int high) {
    // The start is left alone when the length exceeds the range, since std::clamp needs low not
    // above high - length. Example: range [0, 100), length 30, start 85 gives 70.
    if (length > high - low) {
        return start;
    }
    return std::clamp(start, low, high - length);
}

}  // namespace

// Only the left button is taken; hover events keep the cursor matched to the edge under the
// pointer.
TLayerItem::TLayerItem(TImageView* view, const QRect& rect) : view_(view), rect_(rect) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    setCursor(Qt::SizeAllCursor);
}

// prepareGeometryChange must come before rect_ changes because boundingRect is derived from rect_;
// equal rectangles skip both.
void TLayerItem::SetRect(const QRect& rect) {
    if (rect == rect_) {
        return;
    }
    prepareGeometryChange();
    rect_ = rect;
}

// Repaints only on a change, since the tint and the handles depend on current_.
void TLayerItem::SetCurrent(bool current) {
    if (current != current_) {
        current_ = current;
        update();
    }
}

// Nothing stored changes, but boundingRect and shape are computed through the zoom, so the scene
// is told the extent is about to differ.
void TLayerItem::ViewScaleChanged() {
    prepareGeometryChange();
}

// Example: a 50x20 rectangle at (90, 10) in bounds (0, 0, 100x100) comes back at (50, 10).
QRect TLayerItem::KeptInside(const QRect& rect, const QRect& bounds) {
    if (bounds.isEmpty()) {
        return rect;
    }
    const int x = KeptBetween(rect.x(), rect.width(), bounds.x(), bounds.x() + bounds.width());
    const int y = KeptBetween(rect.y(), rect.height(), bounds.y(), bounds.y() + bounds.height());
    return QRect(x, y, rect.width(), rect.height());
}

// Example: at zoom 0.5, 5 view pixels are 10 image pixels. A zoom of zero or less counts view
// pixels as image pixels.
double TLayerItem::toImage(double viewPixels) const {
    const double zoom = view_->Zoom();
    return zoom > 0 ? viewPixels / zoom : viewPixels;
}

// The rectangle widened by the grip plus 2 view pixels, united with the number's box above the
// top-left corner, so hover, pen and label all fall inside.
QRectF TLayerItem::boundingRect() const {
    const double margin = toImage(kGrip + 2);
    const QRectF r(rect_);
    QRectF bounds = r.adjusted(-margin, -margin, margin, margin);
    // The number stands above the top-left corner.
    const QRectF label(r.left() - margin, r.top() - toImage(kLabelHeight + kLabelRise),
                       toImage(kLabelWidth) + margin, toImage(kLabelHeight + kLabelRise));
    return bounds.united(label);
}

// The hit area reaches the grip distance outside each edge, so a press just outside still takes an
// edge; the number lies outside it.
QPainterPath TLayerItem::shape() const {
    const double grip = toImage(kGrip);
    QPainterPath path;
    path.addRect(QRectF(rect_).adjusted(-grip, -grip, grip, grip));
    return path;
}

void TLayerItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->save();
    QPen border(kBorder, 2);
    border.setCosmetic(true);
    border.setJoinStyle(Qt::MiterJoin);
    painter->setPen(border);
    painter->setBrush(current_ ? QBrush(kTint) : QBrush(Qt::NoBrush));
    const QRectF r(rect_);
    painter->drawRect(r);

    // Handles and the number are drawn in view pixels.
    const QTransform toView = painter->worldTransform();
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing, false);
    if (current_) {
        const QPointF middle = r.center();
        // Eight handles: the corners and the edge midpoints, clockwise from the top-left.
        const QPointF handles[] = {
            r.topLeft(),     {middle.x(), r.top()},    r.topRight(),   {r.right(), middle.y()},
            r.bottomRight(), {middle.x(), r.bottom()}, r.bottomLeft(), {r.left(), middle.y()}};
        painter->setPen(QPen(kBorder, 1));
        painter->setBrush(Qt::white);
        for (const QPointF& handle : handles) {
            const QPointF at = toView.map(handle);
            painter->drawRect(QRectF(at.x() - kHandle / 2, at.y() - kHandle / 2, kHandle, kHandle));
        }
    }
    QFont font = painter->font();
    font.setPixelSize(kLabelPixels);
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(kBorder);
    const QPointF corner = toView.map(r.topLeft());
    // The number is the layer's position in the view, from 1, with its baseline kLabelRise view
    // pixels above the top-left corner.
    painter->drawText(QPointF(corner.x(), corner.y() - kLabelRise),
                      QString::number(view_->layerNumber(this)));
    painter->restore();
}

// At most one horizontal and one vertical edge is taken. Example at zoom 1 (grip 5) on (0, 0,
// 100x50): a press at (98, 2) is 2 from the right and 2 from the top, giving kRight|kTop.
int TLayerItem::grabAt(const QPointF& pos) const {
    const QRectF r(rect_);
    const double grip = toImage(kGrip);
    // A rectangle too small on screen for an inner grip zone is moved from
    // anywhere inside it; its edges are taken from just outside.
    const bool small = std::min(r.width(), r.height()) < 4 * grip;
    if (small && r.contains(pos)) {
        return kMove;
    }
    int grab = kMove;
    const double left = std::abs(pos.x() - r.left());
    const double right = std::abs(pos.x() - r.right());
    const double top = std::abs(pos.y() - r.top());
    const double bottom = std::abs(pos.y() - r.bottom());
    if (std::min(left, right) <= grip) {
        // The nearer edge wins; a tie goes to the left (or top) edge.
        grab |= left <= right ? kLeft : kRight;
    }
    if (std::min(top, bottom) <= grip) {
        grab |= top <= bottom ? kTop : kBottom;
    }
    return grab;
}

QRect TLayerItem::dragged(const QPointF& delta) const {
    // From the rectangle at the press, so rounding never accumulates.
    const int dx = qRound(delta.x());
    const int dy = qRound(delta.y());
    // The image as shown, read through the view's friendship; an empty image leaves moves and
    // resizes unbounded.
    const QRect bounds = view_->image_.rect();
    if (grab_ == kMove) {
        return KeptInside(pressRect_.translated(dx, dy), bounds);
    }
    // Right and bottom are exclusive (x + width). Each moved edge first keeps kMinSize from the
    // opposite one, then is clamped to the image. Example: a 20x20 rectangle at (10, 10) dragged
    // by the left edge with dx 25 gives left min(35, 26) = 26, width 4.
    int left = pressRect_.x();
    int top = pressRect_.y();
    int right = left + pressRect_.width();
    int bottom = top + pressRect_.height();
    const bool bounded = !bounds.isEmpty();
    if (grab_ & kLeft) {
        left = std::min(left + dx, right - kMinSize);
        left = bounded ? std::max(left, bounds.left()) : left;
    }
    if (grab_ & kRight) {
        right = std::max(right + dx, left + kMinSize);
        right = bounded ? std::min(right, bounds.x() + bounds.width()) : right;
    }
    if (grab_ & kTop) {
        top = std::min(top + dy, bottom - kMinSize);
        top = bounded ? std::max(top, bounds.top()) : top;
    }
    if (grab_ & kBottom) {
        bottom = std::max(bottom + dy, top + kMinSize);
        bottom = bounded ? std::min(bottom, bounds.y() + bounds.height()) : bottom;
    }
    return QRect(left, top, right - left, bottom - top);
}

void TLayerItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    setCursor(CursorFor(grabAt(event->scenePos())));
}

// Other buttons are ignored so they reach the view. The press snapshots grab, position and
// rectangle before the view hears of it through layerPressed.
void TLayerItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    grab_ = grabAt(event->scenePos());
    pressPos_ = event->scenePos();
    pressRect_ = rect_;
    dragging_ = true;
    event->accept();
    view_->layerPressed(this);
}

// Moves only update the rectangle; the view is told nothing until the release.
void TLayerItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (dragging_) {
        SetRect(dragged(event->scenePos() - pressPos_));
    }
}

// A release without a press here, or of another button, does nothing.
void TLayerItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) {
        return;
    }
    SetRect(dragged(event->scenePos() - pressPos_));
    dragging_ = false;
    view_->layerReleased(this);
}

}  // namespace tallisk::ui
