// A scanner's settings in an INI file: section [Options], one key per
// settable option (the device's option name), its value as text.
#pragma once

#include "scanner/scanner_control.h"

namespace tallisk {

// Writes every active, settable option that has a value. False when the file
// cannot be written.
bool SaveScannerSettings(const TScannerControl& scanner, const QString& file);

// Sets the options the file holds, in the device's order, skipping those the
// device already has at that value; an option that another one switches on
// is set once it is active. False when the file is missing or unreadable
// or a value was refused (the refusal is logged; the other values still apply).
bool LoadScannerSettings(TScannerControl& scanner, const QString& file);

}  // namespace tallisk
