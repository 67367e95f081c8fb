// One page image on screen for the review windows: zoom (wheel with Ctrl,
// keys), fit page and fit width, quarter and half turns with undo, boxes
// drawn over the image (template positions, doubtful items) and movable,
// resizable rectangles ("layers", the template anchors). Every coordinate
// in the interface is an image pixel of the image as currently shown (after
// its turns). The file on disk changes only through Save.
//
// Keys: Ctrl++ (or Ctrl+=) and Ctrl+- zoom, Ctrl+0 fits the page; the arrow
// keys move the current layer by one pixel (ten with Shift), or scroll when
// no layer is current. Ctrl+wheel zooms about the mouse; dragging the page
// outside a layer pans it.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QGraphicsView>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <utility>

class QGraphicsPixmapItem;

namespace tallisk::ui {

class TLayerItem;

class TImageView : public QGraphicsView {
    Q_OBJECT
  public:
    explicit TImageView(QWidget* parent = nullptr);
    ~TImageView() override;

    // Loads the file (forgetting turns, boxes and layers); false with the
    // view emptied when it cannot be read.
    bool LoadFile(const QString& path);
    // Shows an image that has no file (Save then fails); forgets turns,
    // boxes and layers as LoadFile does.
    void SetImage(const QImage& image);
    void Clear();
    bool IsEmpty() const;
    QString FileName() const { return fileName_; }
    // The image as shown (turns applied).
    QImage Image() const { return image_; }

    // Fit the whole page, or the width scrolled to the top. The fit holds
    // through resizes, turns and loads until the zoom is changed by hand.
    void FitPage();
    void FitWidth();
    // Multiplies the zoom (kept between 1/20 and 16) and leaves the fit.
    void ZoomBy(double factor);
    // View pixels per image pixel.
    double Zoom() const;

    // Turns the image; positive degrees turn it anticlockwise. Quarter turns
    // move pixels exactly; other angles resample onto a white ground. Boxes
    // are dropped, layers stay where they are in image pixels.
    void Rotate(int degrees);
    // Takes back the last turn (up to 10 are kept); false when none is left.
    bool UndoRotate();
    // Sum of the turns since the image was loaded or saved (not reduced
    // modulo 360: four quarter turns give 360).
    int TotalAngle() const { return totalAngle_; }
    // Writes the shown image over the loaded file through a temporary file
    // and a rename in the same folder, then counts its turns from zero.
    // False (with `error` set) when nothing was written; the file is intact.
    bool Save(QString* error = nullptr);

    // Boxes over the image: red, unfilled, 2-pixel pen unless told. The pen
    // is cosmetic (its width in view pixels) so a fitted page still shows it.
    void AddBox(const QRect& rect, const QColor& color = Qt::red, int penWidth = 2);
    void ClearBoxes();
    int BoxCount() const;
    // Each box with its colour, in the order added.
    QList<std::pair<QRect, QColor>> Boxes() const;
    // Scrolls so the point lies `margin` view pixels right of and below the
    // view's top-left corner (as far as the scroll range allows).
    void ScrollToImagePoint(const QPoint& point, int margin = 50);
    // Scrolls so the rectangle is in view (centred when it fits).
    void EnsureVisible(const QRect& rect);

    // Layers: numbered from 1 in the order added. A layer is moved by a drag
    // inside it and resized by a drag at a corner or an edge (at least 4x4
    // pixels, within the image); every press on a layer emits layerSelected.
    int AddLayer(const QRect& rect);
    void ClearLayers();
    int LayerCount() const;
    QRect LayerRect(int layer) const;
    void SetLayerRect(int layer, const QRect& rect);
    // 0 when none is current.
    int CurrentLayer() const;
    // Makes the layer current (selected) without emitting layerSelected.
    void SetCurrentLayer(int layer);
    void DeselectLayers();

  signals:
    // The image pixel under the mouse.
    void mouseImagePos(const QPoint& pos);
    // The operator selected a layer with the mouse.
    void layerSelected(int layer);
    // The operator moved or resized a layer (emitted when the drag ends,
    // and for each arrow key).
    void layerChanged(int layer, const QRect& rect);

  protected:
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    friend class TLayerItem;
    enum class TFit { None, Page, Width };

    void showImage();
    void applyFit();
    void setZoom(double zoom);
    void zoomChanged();
    void showPixmapLevel();
    void forgetImageState();
    void layerPressed(TLayerItem* layer);
    void layerReleased(TLayerItem* layer);
    void moveCurrentLayer(int dx, int dy);
    int layerNumber(const TLayerItem* layer) const;

    QString fileName_;
    QImage image_;
    QList<QImage> undo_;  // earlier images, at most 10
    QList<int> undoAngles_;
    int totalAngle_ = 0;
    QGraphicsPixmapItem* pixmap_ = nullptr;
    QList<QGraphicsItem*> boxes_;
    QList<TLayerItem*> layers_;
    TLayerItem* current_ = nullptr;
    QRect pressedRect_;  // the current layer's rectangle when the mouse took it
    QByteArray format_;  // the loaded file's format, written again by Save
    TFit fit_ = TFit::Page;
    // The shown pixmap is the image scaled by 2^-level_ so a zoomed-out page
    // is drawn from an area-averaged copy, not from every other pixel.
    int level_ = -1;
};

}  // namespace tallisk::ui
