// A device's dropout colour: the colour of print the scanner leaves out of
// the page. Backends name the option differently ("dropoutcolor",
// "dropout", "dropout-front" and "dropout-back", a "lamp" whose description
// says it drops a colour) and its values too ("None", "Default", "Red",
// "green", "Enhance Red", ...); what they share is the word "dropout" and a
// list of values that names colours.
#pragma once

#include "scanner/paper_print_colour.h"
#include "scanner/scanner_control.h"

namespace tallisk {

// What one value of a dropout option does.
enum class TDropoutValue {
    Other,          // a value of the device's own (e.g. "Enhance Red"): shown as it is
    Off,            // "None", "normal": nothing is dropped
    DeviceDefault,  // "Default": the device's own choice
    Red,
    Green,
    Blue,
    White,
};

TDropoutValue ClassifyDropoutValue(const QString& value);

// True when `option` is a dropout-colour option: a text option whose name,
// caption or description speaks of dropout and whose values name at least
// one of red, green and blue.
bool IsDropoutOption(const TScannerOption& option);

// The value of `choices` that drops the print's colour: red for a red print;
// green, else blue for a blue-green one (that ink is bright in both). Empty
// for black and unknown prints and when the device offers no such value.
QString DropoutValueFor(const QStringList& choices, TPrintColour print);

}  // namespace tallisk
