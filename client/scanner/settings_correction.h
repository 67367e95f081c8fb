// The automatic correction of a scanner's settings: both sides from the
// feeder where the device offers it, colour (else grey), 200 dpi, and raw
// frames, which this program encodes as JPEG pages itself. Each only where
// the device has the option and lets it be set.
#pragma once

#include "scanner/paper_print_colour.h"
#include "scanner/scanner_control.h"

#include <optional>

namespace tallisk {

// A red or blue-green `print` also sets each dropout option the device lets
// be set in the chosen mode to the value that drops that colour; the mode
// stays colour (else grey). Without such a dropout the colour scan lets the
// recognisers drop the print themselves. A black or unknown print leaves the
// dropout as it is.
void CorrectScannerSettings(TScannerControl& scanner, TPrintColour print = TPrintColour::Unknown);

// The choices the correction makes, given what the device offers. Empty or
// nothing when nothing fits.
QString FeederSource(const QStringList& sources);
QString ColourMode(const QStringList& modes);
std::optional<double> ResolutionNear(const TScannerOption& resolution, double wanted);

// True when a `source` value names a document feeder (the batch then runs
// until the feeder is empty; a flatbed gives one page).
bool IsFeederSource(const QString& source);

}  // namespace tallisk
