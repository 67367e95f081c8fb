// A device's options as TScannerOption records, read from and written to an
// open SANE handle. Options holding arrays (gamma tables and the like) are
// left out: a settings dialog has no control for them.
#pragma once

#include "scanner/scanner_control.h"

#include <sane/sane.h>

namespace tallisk {

// Every option in the device's order. Each group is an entry of kind Group
// (its title as title and group) followed by its options, whose `group`
// names it; options before the first group have an empty group.
QList<TScannerOption> ReadSaneOptions(SANE_Handle handle);

// Sets one option (a Button is pressed; `value` is then ignored). False with
// `error` set, in words for the operator, when there is no such option or
// the device refuses the value.
bool WriteSaneOption(SANE_Handle handle, const QString& name, const QVariant& value,
                     QString* error);

}  // namespace tallisk
