/*
 * A zoomable QGraphicsView over one QImage. The full-resolution image is kept in image_, and the
 * view shows a copy reduced by a power of two chosen from the zoom. Cosmetic-pen boxes and
 * selectable TLayerItem layers are drawn above it in the scene, whose coordinates are image
 * pixels. LoadFile and SetImage reset the rotation history, boxes and layers. Rotate turns the
 * pixels themselves, keeping up to ten earlier images for UndoRotate and a running angle that Save
 * clears once the file is written. A page or width fit is re-applied on resize until a manual zoom
 * sets fit_ back to None; layers are numbered from 1 in the order added, with 0 meaning none.
 */
#include "review/image_view.h"

#include "review/layer_item.h"

#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImageReader>
#include <QImageWriter>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tallisk::ui {

namespace {

// At most this many earlier images are kept for UndoRotate; the oldest one is dropped first.
constexpr int kUndoDepth = 10;
constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 16.0;
constexpr double kZoomStep = 1.25;  // one key press or one wheel notch
// Level n shows the image scaled by 2 to the power -n.
constexpr int kMaxLevel = 4;        // the smallest shown copy is 1/16 of the image
constexpr int kJpegQuality = 95;
constexpr int kEnsureMargin = 10;  // view pixels left before a rectangle too big to centre
// Boxes sit above the pixmap, which keeps the default z of 0, and below the layers.
constexpr qreal kBoxZ = 1;
constexpr qreal kLayerZ = 2;
const QColor kGround(0x80, 0x80, 0x80);

// The image turned anticlockwise by `degrees`.
QImage Turned(const QImage& image, int degrees) {
    // Normalised into 0..359, so -90 gives 270 and 450 gives 90.
    const int anticlockwise = ((degrees % 360) + 360) % 360;
    // Qt's y axis points down, so its positive angles turn clockwise on
    // screen. Only 90, 180 and 270 give an exact matrix, which QImage turns
    // by moving pixels.
    QTransform turn;
    // Negative multiples of 90 land here too, since their remainder is 0.
    if (degrees % 90 == 0) {
        turn.rotate(360 - anticlockwise);
        QImage turned = image.transformed(turn);
        // A quarter turn swaps width and height, so the horizontal and vertical resolutions swap
        // with them.
        turned.setDotsPerMeterX(anticlockwise % 180 ? image.dotsPerMeterY()
                                                    : image.dotsPerMeterX());
        turned.setDotsPerMeterY(anticlockwise % 180 ? image.dotsPerMeterX()
                                                    : image.dotsPerMeterY());
        return turned;
    }
    // Any other angle is painted onto a canvas the size of the turned bounding box; translating by
    // minus its top-left corner brings the turned image inside the canvas.
    turn.rotate(-static_cast<qreal>(degrees));
    const QRect bounds = turn.mapRect(QRectF(image.rect())).toAlignedRect();
    QImage turned(bounds.size(), QImage::Format_RGB32);
    // The corners the turned image does not cover stay white.
    turned.fill(Qt::white);
    {
        QPainter painter(&turned);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(-bounds.topLeft());
        painter.setTransform(turn, true);
        painter.drawImage(0, 0, image);
    }
    // Painting needs an RGB canvas, so a grayscale source is converted back to grayscale
    // afterwards.
    if (image.format() == QImage::Format_Grayscale8) {
        turned = turned.convertToFormat(QImage::Format_Grayscale8);
    }
    turned.setDotsPerMeterX(image.dotsPerMeterX());
    turned.setDotsPerMeterY(image.dotsPerMeterY());
    return turned;
}

}  // namespace

TImageView::TImageView(QWidget* parent) : QGraphicsView(parent) {
    auto* scene = new QGraphicsScene(this);
    scene->setBackgroundBrush(kGround);
    setScene(scene);
    pixmap_ = scene->addPixmap(QPixmap());
    pixmap_->setTransformationMode(Qt::SmoothTransformation);
    // Hit tests use the whole image rectangle, not just its opaque pixels.
    pixmap_->setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
    setRenderHint(QPainter::SmoothPixmapTransform);
    setDragMode(QGraphicsView::ScrollHandDrag);
    // Zooming and resizing keep the scene point at the view's centre in place.
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setFocusPolicy(Qt::StrongFocus);
    // mouseImagePos follows the mouse without a button held.
    viewport()->setMouseTracking(true);
}

TImageView::~TImageView() = default;

bool TImageView::LoadFile(const QString& path) {
    QImageReader reader(path);
    // The pixels as stored are what the recognisers read.
    reader.setAutoTransform(false);
    // Asked before reading: the reader forgets it once it has read.
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull()) {
        Clear();
        return false;
    }
    // SetImage clears the file name and format, so they are set after it.
    SetImage(image);
    fileName_ = path;
    format_ = format;
    return true;
}

// An image set here has no file behind it, so Save fails until LoadFile is called again.
void TImageView::SetImage(const QImage& image) {
    forgetImageState();
    image_ = image;
    fileName_.clear();
    format_.clear();
    showImage();
}

void TImageView::Clear() {
    SetImage(QImage());
}

bool TImageView::IsEmpty() const {
    return image_.isNull();
}

void TImageView::forgetImageState() {
    undo_.clear();
    undoAngles_.clear();
    totalAngle_ = 0;
    ClearBoxes();
    ClearLayers();
}

void TImageView::showImage() {
    scene()->setSceneRect(QRectF(image_.rect()));
    // Forces showPixmapLevel to rebuild the pixmap even when the level is unchanged, because the
    // image itself has changed.
    level_ = -1;
    if (fit_ != TFit::None) {
        applyFit();
    }
    showPixmapLevel();
}

void TImageView::showPixmapLevel() {
    if (image_.isNull()) {
        pixmap_->setPixmap(QPixmap());
        level_ = -1;
        return;
    }
    // The largest copy no bigger than twice the view's size of the image:
    // smooth drawing then never skips source pixels.
    int level = 0;
    // For example, zoom 0.3 passes the test at 0.5 but not at 0.25 and stops at level 1, a
    // half-size copy. Zoom 0.05 reaches the cap at level 4.
    while (level < kMaxLevel && Zoom() <= std::ldexp(1.0, -(level + 1))) {
        ++level;
    }
    if (level == level_) {
        return;
    }
    level_ = level;
    if (level == 0) {
        pixmap_->setPixmap(QPixmap::fromImage(image_));
        pixmap_->setTransform(QTransform());
        return;
    }
    const double factor = std::ldexp(1.0, -level);
    // The floor of 1 keeps a very small image from scaling down to an empty size.
    const QSize size(std::max(1, qRound(image_.width() * factor)),
                     std::max(1, qRound(image_.height() * factor)));
    pixmap_->setPixmap(
        QPixmap::fromImage(image_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    // The item's transform scales the reduced copy back to full image size, so boxes and layers
    // keep image-pixel coordinates at every level.
    pixmap_->setTransform(QTransform::fromScale(double(image_.width()) / size.width(),
                                                double(image_.height()) / size.height()));
}

void TImageView::FitPage() {
    fit_ = TFit::Page;
    applyFit();
}

void TImageView::FitWidth() {
    fit_ = TFit::Width;
    applyFit();
    // A fitted width starts at the top-left of the page.
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}

void TImageView::applyFit() {
    if (image_.isNull()) {
        return;
    }
    // The room without scroll bars: a fitted page needs none, a fitted
    // width needs the vertical one only when the page is taller than that.
    const QSize room = maximumViewportSize();
    const double width = image_.width();
    const double height = image_.height();
    // For example, with a room of 1000 by 800 and an image of 2000 by 3000, the zoom starts at
    // 0.5. The height of 1500 is over 800, so the width is recomputed without the vertical scroll
    // bar.
    double zoom = room.width() / width;
    if (fit_ == TFit::Page) {
        zoom = std::min(zoom, room.height() / height);
    } else if (height * zoom > room.height()) {
        zoom = (room.width() - verticalScrollBar()->sizeHint().width()) / width;
    }
    setZoom(zoom);
}

void TImageView::ZoomBy(double factor) {
    // A zero or negative factor is ignored; any manual zoom ends the current fit mode.
    if (factor <= 0) {
        return;
    }
    fit_ = TFit::None;
    setZoom(Zoom() * factor);
}

double TImageView::Zoom() const {
    // setZoom only ever sets a uniform scale, so m11 equals the zoom.
    return transform().m11();
}

void TImageView::setZoom(double zoom) {
    // When the clamped zoom is unchanged, the pixmap level and the layers are left alone.
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (zoom == Zoom()) {
        return;
    }
    setTransform(QTransform::fromScale(zoom, zoom));
    zoomChanged();
}

void TImageView::zoomChanged() {
    showPixmapLevel();
    for (TLayerItem* layer : std::as_const(layers_)) {
        // Each layer is told of the new view scale.
        layer->ViewScaleChanged();
    }
}

void TImageView::Rotate(int degrees) {
    // Turns by a multiple of 360 leave no undo entry.
    if (image_.isNull() || degrees % 360 == 0) {
        return;
    }
    // The image before the turn is stored together with its angle, so UndoRotate can subtract that
    // angle from totalAngle_.
    undo_.append(image_);
    undoAngles_.append(degrees);
    if (undo_.size() > kUndoDepth) {
        undo_.removeFirst();
        undoAngles_.removeFirst();
    }
    image_ = Turned(image_, degrees);
    totalAngle_ += degrees;
    // Boxes are dropped on every turn, but layers are not.
    ClearBoxes();
    showImage();
}

bool TImageView::UndoRotate() {
    if (undo_.isEmpty()) {
        return false;
    }
    image_ = undo_.takeLast();
    totalAngle_ -= undoAngles_.takeLast();
    ClearBoxes();
    showImage();
    return true;
}

bool TImageView::Save(QString* error) {
    const auto fail = [error](const QString& text) {
        if (error) {
            *error = text;
        }
        return false;
    };
    if (image_.isNull() || fileName_.isEmpty()) {
        return fail(tr("没有可保存的图像文件"));
    }
    // The format the reader detected is used when known; otherwise the file suffix decides it.
    const QByteArray format =
        format_.isEmpty() ? QFileInfo(fileName_).suffix().toLower().toLatin1() : format_;
    // QSaveFile writes a temporary file beside the target and renames it
    // over the target only when everything was written.
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(tr("无法保存图像 %1：%2").arg(fileName_, file.errorString()));
    }
    QImageWriter writer(&file, format);
    if (format == "jpeg" || format == "jpg") {
        writer.setQuality(kJpegQuality);
    }
    if (!writer.write(image_)) {
        const QString reason = writer.errorString();
        // Cancelling leaves the target file as it was.
        file.cancelWriting();
        return fail(tr("无法保存图像 %1：%2").arg(fileName_, reason));
    }
    if (!file.commit()) {
        return fail(tr("无法保存图像 %1：%2").arg(fileName_, file.errorString()));
    }
    // The saved image becomes the new baseline, so the earlier images can no longer be restored.
    undo_.clear();
    undoAngles_.clear();
    totalAngle_ = 0;
    return true;
}

void TImageView::AddBox(const QRect& rect, const QColor& color, int penWidth) {
    QPen pen(color, penWidth);
    // A cosmetic pen stays penWidth view pixels wide at any zoom.
    pen.setCosmetic(true);
    pen.setJoinStyle(Qt::MiterJoin);
    QGraphicsRectItem* box = scene()->addRect(QRectF(rect.normalized()), pen);
    box->setZValue(kBoxZ);
    boxes_.append(box);
}

void TImageView::ClearBoxes() {
    qDeleteAll(boxes_);
    boxes_.clear();
}

int TImageView::BoxCount() const {
    return static_cast<int>(boxes_.size());
}

QList<std::pair<QRect, QColor>> TImageView::Boxes() const {
    QList<std::pair<QRect, QColor>> boxes;
    for (const QGraphicsItem* item : boxes_) {
        // boxes_ is only filled by AddBox, and only with rectangle items.
        const auto* box = static_cast<const QGraphicsRectItem*>(item);
        boxes.append({box->rect().toRect(), box->pen().color()});
    }
    return boxes;
}

void TImageView::ScrollToImagePoint(const QPoint& point, int margin) {
    // The image point ends up margin view pixels from the viewport's top-left corner, as far as
    // the scroll bars allow.
    const QPointF at = viewportTransform().map(QPointF(point));
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + qRound(at.x() - margin));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + qRound(at.y() - margin));
}

void TImageView::EnsureVisible(const QRect& rect) {
    const QRectF at = viewportTransform().mapRect(QRectF(rect.normalized()));
    // Per axis: centred when it fits, else its start a little inside.
    const auto place = [](QScrollBar* bar, double start, double length, int room) {
        // For example, in an 800-pixel viewport a rectangle mapped to start 1000 and length 200
        // shifts by 700, putting its centre at 400. One 1200 pixels long shifts by 990 instead.
        const double shift =
            length <= room ? start + length / 2 - room / 2.0 : start - kEnsureMargin;
        bar->setValue(bar->value() + qRound(shift));
    };
    place(horizontalScrollBar(), at.left(), at.width(), viewport()->width());
    place(verticalScrollBar(), at.top(), at.height(), viewport()->height());
}

int TImageView::AddLayer(const QRect& rect) {
    auto* layer = new TLayerItem(this, rect.normalized());
    layer->setZValue(kLayerZ);
    scene()->addItem(layer);
    layers_.append(layer);
    // The returned count is the new layer's 1-based number.
    return static_cast<int>(layers_.size());
}

void TImageView::ClearLayers() {
    // current_ is cleared before the layers are deleted, so it never points at a freed item.
    current_ = nullptr;
    qDeleteAll(layers_);
    layers_.clear();
}

int TImageView::LayerCount() const {
    return static_cast<int>(layers_.size());
}

QRect TImageView::LayerRect(int layer) const {
    return layer >= 1 && layer <= layers_.size() ? layers_[layer - 1]->Rect() : QRect();
}

void TImageView::SetLayerRect(int layer, const QRect& rect) {
    if (layer >= 1 && layer <= layers_.size()) {
        layers_[layer - 1]->SetRect(rect.normalized());
    }
}

int TImageView::CurrentLayer() const {
    return layerNumber(current_);
}

void TImageView::SetCurrentLayer(int layer) {
    // Any number outside 1..LayerCount, 0 included, deselects all layers.
    TLayerItem* chosen = layer >= 1 && layer <= layers_.size() ? layers_[layer - 1] : nullptr;
    if (current_) {
        current_->SetCurrent(false);
    }
    current_ = chosen;
    if (current_) {
        current_->SetCurrent(true);
    }
}

void TImageView::DeselectLayers() {
    SetCurrentLayer(0);
}

int TImageView::layerNumber(const TLayerItem* layer) const {
    // A layer that is not in the list also gives 0, because indexOf returns -1.
    return layer ? static_cast<int>(layers_.indexOf(layer)) + 1 : 0;
}

void TImageView::layerPressed(TLayerItem* layer) {
    const int number = layerNumber(layer);
    SetCurrentLayer(number);
    // Remembered so that a release emits layerChanged only when the drag actually moved or resized
    // the layer.
    pressedRect_ = layer->Rect();
    emit layerSelected(number);
}

void TImageView::layerReleased(TLayerItem* layer) {
    if (layer->Rect() != pressedRect_) {
        emit layerChanged(layerNumber(layer), layer->Rect());
    }
}

void TImageView::moveCurrentLayer(int dx, int dy) {
    // Only called from keyPressEvent, after checking that current_ is set.
    const QRect before = current_->Rect();
    // KeptInside holds the rectangle within the image, so a push against an edge leaves it
    // unchanged and emits nothing.
    current_->SetRect(TLayerItem::KeptInside(before.translated(dx, dy), image_.rect()));
    if (current_->Rect() != before) {
        emit layerChanged(layerNumber(current_), current_->Rect());
    }
}

void TImageView::wheelEvent(QWheelEvent* event) {
    // Without Ctrl, or with no image, the wheel scrolls as usual.
    if (!(event->modifiers() & Qt::ControlModifier) || image_.isNull()) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    event->accept();
    // One wheel notch is 120, giving a factor of 1.25; a half notch from a fine-grained wheel
    // gives its square root.
    const int notches = event->angleDelta().y();
    if (notches == 0) {
        return;
    }
    // The image point under the mouse stays under it.
    const QPointF mouse = event->position();
    // The scene point under the mouse is taken before zooming; after zooming the view scrolls by
    // however far that point has moved from the mouse.
    const QPointF anchor = viewportTransform().inverted().map(mouse);
    fit_ = TFit::None;
    setZoom(Zoom() * std::pow(kZoomStep, notches / 120.0));
    const QPointF moved = viewportTransform().map(anchor);
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + qRound(moved.x() - mouse.x()));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + qRound(moved.y() - mouse.y()));
}

void TImageView::mouseMoveEvent(QMouseEvent* event) {
    QGraphicsView::mouseMoveEvent(event);
    if (image_.isNull()) {
        return;
    }
    const QPointF at = viewportTransform().inverted().map(event->position());
    // The pixel whose square holds the point, also left of and above zero.
    const QPoint pixel(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
    if (image_.rect().contains(pixel)) {
        emit mouseImagePos(pixel);
    }
}

void TImageView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & Qt::ControlModifier) {
        switch (event->key()) {
            case Qt::Key_Plus:
            // Ctrl with = zooms in like Ctrl with +, which would otherwise need Shift on many
            // layouts.
            case Qt::Key_Equal:
                ZoomBy(kZoomStep);
                return;
            case Qt::Key_Minus:
                ZoomBy(1 / kZoomStep);
                return;
            case Qt::Key_0:
                FitPage();
                return;
            default:
                break;
        }
    }
    // Arrows move the current layer by 1 pixel, or 10 with Shift. With Ctrl or Alt, or with no
    // current layer, they go to QGraphicsView, which scrolls.
    if (current_ && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
        const int step = modifiers & Qt::ShiftModifier ? 10 : 1;
        switch (event->key()) {
            case Qt::Key_Left:
                moveCurrentLayer(-step, 0);
                return;
            case Qt::Key_Right:
                moveCurrentLayer(step, 0);
                return;
            case Qt::Key_Up:
                moveCurrentLayer(0, -step);
                return;
            case Qt::Key_Down:
                moveCurrentLayer(0, step);
                return;
            default:
                break;
        }
    }
    QGraphicsView::keyPressEvent(event);
}

void TImageView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    if (fit_ == TFit::Page) {
        applyFit();
    } else if (fit_ == TFit::Width && !image_.isNull()) {
        // The image row at the top stays at the top.
        const double top = viewportTransform().inverted().map(QPointF(0, 0)).y();
        applyFit();
        const double shift = viewportTransform().map(QPointF(0, top)).y();
        verticalScrollBar()->setValue(verticalScrollBar()->value() + qRound(shift));
    }
}

}  // namespace tallisk::ui
