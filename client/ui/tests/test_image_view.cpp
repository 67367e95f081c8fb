// The image view offscreen: exact quarter turns with undo, saving over the
// file, layers moved and resized by the mouse and the keys, the fits and the
// mapping between view and image pixels.
#include "review/image_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <unistd.h>

namespace tallisk::ui {
namespace {

// A grey page with marks no turn maps onto themselves: a black 3x2 block
// near the top-left corner and a mid-grey pixel on the right edge.
QImage MarkedPage(int width = 40, int height = 24) {
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 2; y < 4; ++y) {
        for (int x = 3; x < 6; ++x) {
            image.scanLine(y)[x] = 0;
        }
    }
    image.scanLine(height / 2)[width - 1] = 128;
    return image;
}

// The page turned anticlockwise by `quarters` quarter turns, pixel by pixel.
QImage TurnedByHand(const QImage& image, int quarters) {
    QImage turned = image;
    for (int q = 0; q < quarters % 4; ++q) {
        const int width = turned.width();
        QImage next(turned.height(), width, QImage::Format_Grayscale8);
        for (int y = 0; y < turned.height(); ++y) {
            for (int x = 0; x < width; ++x) {
                next.scanLine(width - 1 - x)[y] = turned.constScanLine(y)[x];
            }
        }
        turned = next;
    }
    return turned;
}

// The view's image compared as grey pixels (turns may not keep the format).
QImage Grey(const QImage& image) {
    return image.convertToFormat(QImage::Format_Grayscale8);
}

QString WritePage(const QString& folder, const QString& name, const QImage& image) {
    const QString path = QDir(folder).filePath(name);
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ImageViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        view_.resize(400, 300);
        view_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
    }

    // Shows a white page of `size` at exactly `zoom`, scrolled to its top-left.
    void ShowPage(const QSize& size, double zoom) {
        QImage page(size, QImage::Format_Grayscale8);
        page.fill(255);
        view_.SetImage(page);
        view_.ZoomBy(zoom / view_.Zoom());
        Settle();
        view_.ScrollToImagePoint(QPoint(0, 0), 0);
    }

    QPoint ViewPoint(const QPointF& imagePoint) const {
        return view_.viewportTransform().map(imagePoint).toPoint();
    }

    void Drag(const QPoint& from, const QPoint& by) {
        QWidget* viewport = view_.viewport();
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
        // In steps, as a hand would, so only the end point counts.
        for (int step = 1; step <= 4; ++step) {
            QTest::mouseMove(viewport, from + by * step / 4);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, from + by);
    }

    void MoveMouse(const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), view_.viewport()->mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view_.viewport(), &move);
    }

    static void Settle() { QCoreApplication::processEvents(); }

    QTemporaryDir folder_;
    TImageView view_;
};

TEST_F(ImageViewTest, QuarterTurnsMovePixelsExactlyAndUndoInOrder) {
    const QImage page = MarkedPage();
    const struct {
        int degrees;
        int quarters;  // anticlockwise
    } cases[] = {{90, 1}, {-90, 3}, {180, 2}, {270, 3}, {-270, 1}, {450, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        view_.SetImage(page);
        view_.Rotate(c.degrees);
        EXPECT_EQ(Grey(view_.Image()), TurnedByHand(page, c.quarters));
        EXPECT_EQ(view_.TotalAngle(), c.degrees);
        EXPECT_TRUE(view_.UndoRotate());
        EXPECT_EQ(Grey(view_.Image()), page);
        EXPECT_EQ(view_.TotalAngle(), 0);
        EXPECT_FALSE(view_.UndoRotate());
    }

    view_.SetImage(page);
    for (int turn = 0; turn < 4; ++turn) {
        view_.Rotate(90);
    }
    EXPECT_EQ(Grey(view_.Image()), page);
    EXPECT_EQ(view_.TotalAngle(), 360);
}

TEST_F(ImageViewTest, OtherAnglesTurnOntoAWhiteGround) {
    QImage page(60, 40, QImage::Format_Grayscale8);
    page.fill(0);
    view_.SetImage(page);
    view_.Rotate(30);
    const QImage turned = view_.Image();
    // The bounding box of a 60x40 rectangle turned by 30 degrees.
    EXPECT_NEAR(turned.width(), 60 * 0.866 + 40 * 0.5, 1.5);
    EXPECT_NEAR(turned.height(), 60 * 0.5 + 40 * 0.866, 1.5);
    EXPECT_EQ(turned.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(turned.pixel(0, 0)), 255);
    EXPECT_EQ(qGray(turned.pixel(turned.width() / 2, turned.height() / 2)), 0);
    // Anticlockwise the top-right corner rises to the top, about 0.72 of
    // the width across: near the top, right of centre is dark and the
    // mirrored point white.
    const int row = turned.height() / 6;
    EXPECT_LT(qGray(turned.pixel(turned.width() * 7 / 10, row)), 128);
    EXPECT_EQ(qGray(turned.pixel(turned.width() * 3 / 10, row)), 255);
    EXPECT_TRUE(view_.UndoRotate());
    EXPECT_EQ(Grey(view_.Image()), page);
}

TEST_F(ImageViewTest, UndoKeepsTheLastTenTurnsAndTurnsDropBoxesOnly) {
    const QImage page = MarkedPage();
    view_.SetImage(page);
    view_.AddBox(QRect(1, 1, 5, 5));
    const int layer = view_.AddLayer(QRect(2, 3, 8, 6));
    for (int turn = 0; turn < 12; ++turn) {
        view_.Rotate(90);
    }
    EXPECT_EQ(view_.BoxCount(), 0);
    EXPECT_EQ(view_.LayerCount(), 1);
    EXPECT_EQ(view_.LayerRect(layer), QRect(2, 3, 8, 6));

    for (int undo = 0; undo < 10; ++undo) {
        EXPECT_TRUE(view_.UndoRotate()) << undo;
    }
    EXPECT_FALSE(view_.UndoRotate());
    EXPECT_EQ(Grey(view_.Image()), TurnedByHand(page, 2));
    EXPECT_EQ(view_.TotalAngle(), 180);
}

TEST_F(ImageViewTest, SaveWritesTheTurnedImageOverTheFileInItsOwnFormat) {
    const QImage page = MarkedPage(64, 40);
    const struct {
        const char* name;
        QByteArray format;
        bool exact;
    } cases[] = {{"page.png", "png", true}, {"page.jpg", "jpeg", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = WritePage(folder.path(), QString::fromLatin1(c.name), page);
        ASSERT_TRUE(view_.LoadFile(path));
        EXPECT_EQ(view_.FileName(), path);
        view_.Rotate(90);
        QString error;
        ASSERT_TRUE(view_.Save(&error)) << error.toStdString();
        EXPECT_EQ(view_.TotalAngle(), 0);
        EXPECT_FALSE(view_.UndoRotate());
        // Nothing but the page is left in the folder.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{c.name});

        QImageReader reader(path);
        EXPECT_EQ(reader.format(), c.format);
        const QImage saved = reader.read();
        ASSERT_EQ(saved.size(), QSize(40, 64));
        EXPECT_TRUE(saved.isGrayscale());
        const QImage expected = TurnedByHand(page, 1);
        if (c.exact) {
            EXPECT_EQ(Grey(saved), expected);
        } else {
            // The block near the top-left corner is now near the bottom-left one.
            EXPECT_LT(qGray(saved.pixel(2, 64 - 1 - 4)), 80);
            EXPECT_GT(qGray(saved.pixel(2, 4)), 200);
        }
    }
}

TEST_F(ImageViewTest, FailedSaveLeavesTheFileAndTheTurns) {
    QString error;
    view_.SetImage(MarkedPage());
    view_.Rotate(90);
    EXPECT_FALSE(view_.Save(&error));
    EXPECT_FALSE(error.isEmpty());

    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into a read-only folder";
    }
    const QString path = WritePage(folder_.path(), QStringLiteral("page.png"), MarkedPage());
    const QByteArray before = FileBytes(path);
    ASSERT_TRUE(view_.LoadFile(path));
    view_.Rotate(90);
    QFile::Permissions writable = QFile::permissions(folder_.path());
    ASSERT_TRUE(QFile::setPermissions(folder_.path(), QFile::ReadOwner | QFile::ExeOwner));
    error.clear();
    const bool saved = view_.Save(&error);
    QFile::setPermissions(folder_.path(), writable);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(view_.TotalAngle(), 90);
    EXPECT_TRUE(view_.UndoRotate());
}

TEST_F(ImageViewTest, LoadingForgetsTurnsBoxesAndLayersAndFailsOnUnreadableFiles) {
    const QString good = WritePage(folder_.path(), QStringLiteral("page.png"), MarkedPage());
    const QString garbage = QDir(folder_.path()).filePath(QStringLiteral("broken.jpg"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xff\xd8 not a picture");
    file.close();
    const QString cases[] = {good, garbage, QDir(folder_.path()).filePath("missing.png")};
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(view_.LoadFile(good));
        view_.Rotate(90);
        view_.AddBox(QRect(1, 1, 4, 4));
        view_.AddLayer(QRect(2, 2, 6, 6));
        view_.SetCurrentLayer(1);

        const bool loaded = view_.LoadFile(path);
        EXPECT_EQ(loaded, path == good);
        EXPECT_EQ(view_.IsEmpty(), !loaded);
        EXPECT_EQ(view_.FileName(), loaded ? path : QString());
        EXPECT_EQ(view_.TotalAngle(), 0);
        EXPECT_FALSE(view_.UndoRotate());
        EXPECT_EQ(view_.BoxCount(), 0);
        EXPECT_EQ(view_.LayerCount(), 0);
        EXPECT_EQ(view_.CurrentLayer(), 0);
    }
}

TEST_F(ImageViewTest, MouseDragsMoveAndResizeALayer) {
    // At three view pixels per image pixel a drag of 2 view pixels is 2/3
    // of an image pixel: rounded to 1, where truncation would give 0.
    ShowPage(QSize(400, 300), 3.0);
    const QRect start(20, 20, 40, 30);
    const struct {
        const char* what;
        QPointF press;  // image point
        QPoint by;      // view pixels
        QRect expected;
    } cases[] = {
        {"move", {40, 35}, {30, 15}, {30, 25, 40, 30}},
        {"move rounded", {40, 35}, {2, 5}, {21, 22, 40, 30}},
        {"move kept inside", {40, 35}, {-300, -30}, {0, 10, 40, 30}},
        {"bottom-right corner", {60, 50}, {30, 60}, {20, 20, 50, 50}},
        {"top-left corner", {20, 20}, {-15, 9}, {15, 23, 45, 27}},
        {"right edge", {60, 35}, {24, 40}, {20, 20, 48, 30}},
        {"right edge to the minimum", {60, 35}, {-300, 0}, {20, 20, 4, 30}},
        {"top edge kept inside", {40, 20}, {9, -300}, {20, 0, 40, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view_.ClearLayers();
        view_.AddLayer(QRect(0, 200, 10, 10));
        const int layer = view_.AddLayer(start);
        QSignalSpy selected(&view_, &TImageView::layerSelected);
        QSignalSpy changed(&view_, &TImageView::layerChanged);

        Drag(ViewPoint(c.press), c.by);

        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected[0][0].toInt(), layer);
        ASSERT_EQ(changed.size(), 1);
        EXPECT_EQ(changed[0][0].toInt(), layer);
        EXPECT_EQ(changed[0][1].toRect(), c.expected);
        EXPECT_EQ(view_.LayerRect(layer), c.expected);
        EXPECT_EQ(view_.CurrentLayer(), layer);
        EXPECT_EQ(view_.LayerRect(1), QRect(0, 200, 10, 10));
    }

    // A press without a drag selects and changes nothing.
    QSignalSpy selected(&view_, &TImageView::layerSelected);
    QSignalSpy changed(&view_, &TImageView::layerChanged);
    QTest::mouseClick(view_.viewport(), Qt::LeftButton, Qt::NoModifier, ViewPoint(QPointF(5, 205)));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0][0].toInt(), 1);
    EXPECT_EQ(view_.CurrentLayer(), 1);
    EXPECT_EQ(changed.size(), 0);

    // A drag on the page outside the layers pans it.
    const int scrolled = view_.horizontalScrollBar()->value();
    Drag(ViewPoint(QPointF(100, 100)), QPoint(-40, 0));
    EXPECT_EQ(view_.horizontalScrollBar()->value(), scrolled + 40);
    EXPECT_EQ(selected.size(), 1);
    EXPECT_EQ(changed.size(), 0);

    // Zoomed out, a layer too small for grips inside it moves from its
    // middle and resizes from just outside its edge.
    view_.ZoomBy(1 / 3.0);
    const int small = view_.AddLayer(QRect(100, 100, 8, 8));
    Drag(ViewPoint(QPointF(104, 104)), QPoint(10, 5));
    EXPECT_EQ(view_.LayerRect(small), QRect(110, 105, 8, 8));
    Drag(ViewPoint(QPointF(120, 109)), QPoint(10, 0));
    EXPECT_EQ(view_.LayerRect(small), QRect(110, 105, 18, 8));
}

TEST_F(ImageViewTest, ArrowKeysMoveTheCurrentLayerInsideTheImage) {
    ShowPage(QSize(200, 150), 1.0);
    view_.AddLayer(QRect(0, 0, 10, 10));
    view_.AddLayer(QRect(50, 50, 20, 20));
    QSignalSpy selected(&view_, &TImageView::layerSelected);
    QSignalSpy changed(&view_, &TImageView::layerChanged);
    view_.SetCurrentLayer(2);
    EXPECT_EQ(view_.CurrentLayer(), 2);
    EXPECT_EQ(selected.size(), 0);

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QRect expected;
    } cases[] = {
        {Qt::Key_Right, Qt::NoModifier, {51, 50, 20, 20}},
        {Qt::Key_Left, Qt::ShiftModifier, {41, 50, 20, 20}},
        {Qt::Key_Down, Qt::ShiftModifier, {41, 60, 20, 20}},
        {Qt::Key_Up, Qt::NoModifier, {41, 59, 20, 20}},
    };
    for (const auto& c : cases) {
        changed.clear();
        QTest::keyClick(&view_, c.key, c.modifiers);
        ASSERT_EQ(changed.size(), 1);
        EXPECT_EQ(changed[0][0].toInt(), 2);
        EXPECT_EQ(changed[0][1].toRect(), c.expected);
        EXPECT_EQ(view_.LayerRect(2), c.expected);
    }
    EXPECT_EQ(view_.LayerRect(1), QRect(0, 0, 10, 10));

    // At the image's edge a key moves nothing and says nothing.
    changed.clear();
    view_.SetCurrentLayer(1);
    QTest::keyClick(&view_, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&view_, Qt::Key_Up);
    EXPECT_EQ(view_.LayerRect(1), QRect(0, 0, 10, 10));
    EXPECT_EQ(changed.size(), 0);

    view_.DeselectLayers();
    EXPECT_EQ(view_.CurrentLayer(), 0);
    QTest::keyClick(&view_, Qt::Key_Right);
    EXPECT_EQ(view_.LayerRect(1), QRect(0, 0, 10, 10));
    EXPECT_EQ(view_.LayerRect(2), QRect(41, 59, 20, 20));
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(selected.size(), 0);
}

TEST_F(ImageViewTest, FitsFollowTheViewportThroughResizes) {
    QImage page(200, 400, QImage::Format_Grayscale8);
    page.fill(255);
    view_.SetImage(page);
    const QSize sizes[] = {{300, 250}, {640, 480}, {250, 900}, {400, 300}};

    view_.FitPage();
    for (const QSize& size : sizes) {
        SCOPED_TRACE(size.width());
        view_.resize(size);
        Settle();
        const QSize room = view_.maximumViewportSize();
        EXPECT_NEAR(view_.Zoom(), std::min(room.width() / 200.0, room.height() / 400.0), 1e-9);
        EXPECT_EQ(view_.horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(view_.verticalScrollBar()->maximum(), 0);
    }

    view_.FitWidth();
    for (const QSize& size : sizes) {
        SCOPED_TRACE(size.width());
        view_.resize(size);
        Settle();
        EXPECT_NEAR(view_.Zoom(), view_.viewport()->width() / 200.0, 1e-9);
        EXPECT_EQ(view_.horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(view_.verticalScrollBar()->value(), view_.verticalScrollBar()->minimum());
    }
    // The tall, narrow view shows the whole fitted width without a scroll bar.
    view_.resize(250, 900);
    Settle();
    EXPECT_EQ(view_.verticalScrollBar()->maximum(), 0);

    // A zoom by hand leaves the fit; Ctrl+0 takes the page fit back.
    view_.resize(400, 300);
    Settle();
    const double fitted = view_.Zoom();
    QTest::keyClick(&view_, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_NEAR(view_.Zoom(), fitted * 1.25, 1e-9);
    view_.resize(500, 600);
    Settle();
    EXPECT_NEAR(view_.Zoom(), fitted * 1.25, 1e-9);
    QTest::keyClick(&view_, Qt::Key_0, Qt::ControlModifier);
    const QSize room = view_.maximumViewportSize();
    EXPECT_NEAR(view_.Zoom(), std::min(room.width() / 200.0, room.height() / 400.0), 1e-9);
}

TEST_F(ImageViewTest, ViewAndImagePixelsMapBothWaysUnderAZoom) {
    ShowPage(QSize(600, 500), 3.0);
    view_.ScrollToImagePoint(QPoint(100, 80), 50);
    EXPECT_EQ(view_.viewportTransform().map(QPointF(100, 80)), QPointF(50, 50));

    QSignalSpy moved(&view_, &TImageView::mouseImagePos);
    // 31 and 62 view pixels right of and below (100, 80) less 50 are
    // 10.3 and 20.7 image pixels past it: the pixel holding the point.
    MoveMouse(QPoint(50 + 31, 50 + 62));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved[0][0].toPoint(), QPoint(110, 100));

    // Ctrl+wheel zooms by a step per notch and keeps the image point under
    // the mouse where it was.
    const QPoint mouse(120, 90);
    const QPointF under = view_.viewportTransform().inverted().map(QPointF(mouse));
    QWheelEvent wheel(QPointF(mouse), view_.viewport()->mapToGlobal(QPointF(mouse)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view_.viewport(), &wheel);
    EXPECT_NEAR(view_.Zoom(), 3.0 * 1.25, 1e-9);
    const QPointF after = view_.viewportTransform().map(under);
    EXPECT_NEAR(after.x(), mouse.x(), 1.0);
    EXPECT_NEAR(after.y(), mouse.y(), 1.0);

    // The scroll range stops a point near the top-left corner short.
    view_.ScrollToImagePoint(QPoint(5, 5), 50);
    EXPECT_EQ(view_.viewportTransform().map(QPointF(0, 0)), QPointF(0, 0));

    // A rectangle that fits is centred.
    view_.EnsureVisible(QRect(400, 300, 30, 20));
    const QPointF centre = view_.viewportTransform().map(QPointF(415, 310));
    EXPECT_NEAR(centre.x(), view_.viewport()->width() / 2.0, 1.0);
    EXPECT_NEAR(centre.y(), view_.viewport()->height() / 2.0, 1.0);
}

}  // namespace
}  // namespace tallisk::ui
