/*
 * Cuts a rectangle out of an image file and writes it as a JPEG named by the current local time.
 * SaveTitleCut reads the image with OpenCV and clips the rectangle to it. It then creates the
 * folder, picks an unused name through FreeFileName and writes the cropped region. Any failure
 * along the way returns an empty string.
 */
#include "review/title_image_cut.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace tallisk {

namespace {

// The time stamp names the file; two titles cut within one millisecond
// would share it, so the second waits for the next.
QString FreeFileName(const QString& folder) {
    for (;;) {
        const QString path =
            folder + QStringLiteral("A_") +
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss_zzz")) +
            QStringLiteral(".jpg");
        if (!QFileInfo::exists(path)) {
            return path;
        }
        // Waiting one millisecond moves the clock to the next stamp, so the loop tries a new name
        // each time.
        QThread::msleep(1);
    }
}

}  // namespace

QString SaveTitleCut(const QString& imagePath, const QRect& rect, const QString& folder) {
    cv::Mat image;
    try {
        // Throws for a declared size beyond OPENCV_IO_MAX_IMAGE_PIXELS.
        image = cv::imread(QFile::encodeName(imagePath).toStdString(), cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        return QString();
    }
    if (image.empty()) {
        return QString();
    }
    // normalized() first turns a negative width or height positive. The overlap then clips the
    // rectangle, so (-10,-10,50,50) on a 100x100 image becomes (0,0,40,40).
    const QRect inside = rect.normalized().intersected(QRect(0, 0, image.cols, image.rows));
    if (inside.isEmpty()) {
        return QString();
    }
    QString root = folder;
    if (!root.isEmpty() && !root.endsWith(u'/')) {
        // Without the slash, the file name would be glued onto the folder's last name instead of
        // placed inside it.
        root += u'/';
    }
    if (!QDir().mkpath(root)) {
        return QString();
    }
    const QString path = FreeFileName(root);
    // An OpenCV region is a view into the loaded image's pixels, so only the region is encoded.
    const cv::Mat part = image(cv::Rect(inside.x(), inside.y(), inside.width(), inside.height()));
    try {
        if (!cv::imwrite(QFile::encodeName(path).toStdString(), part)) {
            return QString();
        }
    } catch (const cv::Exception&) {
        return QString();
    }
    // The result is absolute even when `folder` was relative.
    return QFileInfo(path).absoluteFilePath();
}

}  // namespace tallisk
