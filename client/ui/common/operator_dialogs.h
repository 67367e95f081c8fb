// The questions and notices a window puts to the operator. Windows ask
// through this interface so that tests answer for the operator (and record
// what was asked) without a modal box.
#pragma once

#include <QString>
#include <QStringList>

class QMessageBox;
class QWidget;

namespace tallisk::ui {

class TOperatorDialogs {
  public:
    virtual ~TOperatorDialogs() = default;
    // OK/Cancel; true for OK.
    virtual bool Confirm(QWidget* parent, const QString& text) = 0;
    virtual void Inform(QWidget* parent, const QString& text) = 0;
    virtual void Warn(QWidget* parent, const QString& text) = 0;
    virtual void Error(QWidget* parent, const QString& text) = 0;
    // One of `choices` (button captions, in order): its index. Enter gives
    // `defaultChoice`; Escape and closing the box give `escapeChoice`, or
    // `defaultChoice` when that is -1 (then the safe answer goes there).
    virtual int Choose(QWidget* parent, const QString& text, const QStringList& choices,
                       int defaultChoice, int escapeChoice = -1);
};

// The box Choose shows (not yet shown); each button carries its index in
// the property "choice".
QMessageBox* ChoiceBox(QWidget* parent, const QString& text, const QStringList& choices,
                       int defaultChoice, int escapeChoice = -1);

// The message boxes of the desktop.
TOperatorDialogs& MessageBoxes();

}  // namespace tallisk::ui
