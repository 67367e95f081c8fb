// Controls that show a value: the scanner's state, the signed-in user, a
// count. A label keeps the accessible name automation finds it by, and a
// screen reader hears the value itself through the label's accessible
// description, which follows what the label shows. A button that shows a
// value (the status bar's counts) is named after what it shows, in any
// language.
#pragma once

#include <QString>

class QWidget;

namespace tallisk::ui {

// Makes `widget` expose what it shows: a label through its description
// (read when asked, announced when a new text is painted), a button through
// its name, which the English windows' naming then leaves to its text.
// Other widgets are left as they are.
void FollowShownValue(QWidget* widget);

// Whether FollowShownValue was applied to `widget`.
bool FollowsShownValue(const QWidget* widget);

// FollowShownValue for what under `root` shows a value: every label with a
// name of its own other than its text that captions no field, and every
// button of a status bar. Call it once the controls have their names.
void FollowValueLabels(QWidget* root);

// A label's or a button's text as plain text (markup and the mnemonic "&"
// left out); "" for other widgets.
QString ShownText(const QWidget* widget);

}  // namespace tallisk::ui
