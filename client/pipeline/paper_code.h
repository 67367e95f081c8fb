// The paper code of a sheet as detection reads it: the printed code, else the
// engine's own code reader.
#pragma once

#include <QString>

namespace tallisk {

// ReadPrintedPaperCode; when neither side holds a code it can read, the
// engine's DetectBarcode_R answer, which may turn both image files and carries
// no direction or side. Empty when it finds nothing either.
QString ReadPaperCode(const QString& frontPath, const QString& backPath, bool onlyCode);

}  // namespace tallisk
