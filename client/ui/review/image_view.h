// One page image on screen for the review windows: zoom (wheel with Ctrl,
// keys), fit page and fit width, quarter and half turns with undo, boxes
// drawn over the image (template positions, doubtful items) and movable,
// resizable rectangles ("layers", the template anchors). Every coordinate
// in the interface is an image pixel of the image as currently shown (after
// its turns). The file on disk changes only through Save.
#pragma once

#include <QColor>
#include <QGraphicsView>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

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
    void SetImage(const QImage& image);
    void Clear();
    bool IsEmpty() const;
    QString FileName() const { return fileName_; }
    // The image as shown (turns applied).
    QImage Image() const { return image_; }

    // Fit the whole page, or the width scrolled to the top.
    void FitPage();
    void FitWidth();
    void ZoomBy(double factor);
    double Zoom() const;

    // Turns the image; positive degrees turn it anticlockwise. Boxes are
    // dropped, layers stay where they are in image pixels.
    void Rotate(int degrees);
    // Takes back the last turn (up to 10 are kept); false when none is left.
    bool UndoRotate();
    // Sum of the turns since the image was loaded or saved.
    int TotalAngle() const { return totalAngle_; }
    // Writes the shown image over the loaded file through a temporary file
    // and a rename in the same folder, then counts its turns from zero.
    // False (with `error` set) when nothing was written; the file is intact.
    bool Save(QString* error = nullptr);

    // Boxes over the image: red, unfilled, 2-pixel pen unless told.
    void AddBox(const QRect& rect, const QColor& color = Qt::red, int penWidth = 2);
    void ClearBoxes();
    int BoxCount() const;
    // Scrolls so the point lies `margin` view pixels right of and below the
    // view's top-left corner (as far as the scroll range allows).
    void ScrollToImagePoint(const QPoint& point, int margin = 50);
    // Scrolls so the rectangle is in view (centred when it fits).
    void EnsureVisible(const QRect& rect);

    // Layers: numbered from 1 in the order added.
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
    // The operator moved or resized a layer (emitted when the drag ends).
    void layerChanged(int layer, const QRect& rect);

  protected:
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    friend class TLayerItem;
    void showImage();
    void layerPressed(TLayerItem* layer);
    void layerReleased(TLayerItem* layer);

    QString fileName_;
    QImage image_;
    QList<QImage> undo_;  // earlier images, at most 10
    QList<int> undoAngles_;
    int totalAngle_ = 0;
    QGraphicsPixmapItem* pixmap_ = nullptr;
    QList<QGraphicsItem*> boxes_;
    QList<TLayerItem*> layers_;
};

}  // namespace tallisk::ui
