// The waiting panel every long operation shows: one borderless text panel
// placed on a 3 x 3 grid of its owner's client area. It never blocks: the
// work it announces runs elsewhere, or in steps the event loop interleaves.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>

class QLabel;
class QWidget;

namespace tallisk::ui {

// Position 1..9: top-left, top-centre, top-right, middle-left, centre,
// middle-right, bottom-left, bottom-centre, bottom-right; 30 pixels from the
// edges; anything else is the centre.
QPoint WaitingPanelPos(QSize client, QSize panel, int position);

class TfrmWaiting {
  public:
    static constexpr const char* kDefaultText =
        QT_TRANSLATE_NOOP("tallisk::ui::TfrmWaiting", "系统处理中，请稍候。。。。。。");

    // Shows the panel over `owner` with `text` (the default text when empty)
    // at `position`; a panel already shown only changes text, owner and
    // position.
    static void ShowWaiting(QWidget* owner, const QString& text, int position = 5);
    // Frees the panel; nothing when none is shown.
    static void HideWaiting();

    static bool IsShown();
    static QString Text();
    static QLabel* Panel();

  private:
    static QPointer<QLabel>& panel();
};

}  // namespace tallisk::ui
