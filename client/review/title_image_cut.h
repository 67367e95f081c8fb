// The subject title picture a moved template matches against: the title's
// rectangle cut out of the scanned page into the templates folder.
#pragma once

#include <QRect>
#include <QString>

namespace tallisk {

// Saves the part of the image inside `rect` (clipped to the image) as the
// JPEG folder + "A_" + local time "yyyyMMdd_hhmmss_zzz" + ".jpg" and returns
// its full path; empty when the image cannot be read, the rectangle misses
// it or the file cannot be written. An existing name is never overwritten.
QString SaveTitleCut(const QString& imagePath, const QRect& rect, const QString& folder);

}  // namespace tallisk
