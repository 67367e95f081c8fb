// The template adjustment without widgets: the anchor marks of a template
// document as rows the operator places on a scanned sheet, and the
// recalculation that carries every position of each side through the affine
// transform from the template's anchors onto the placed ones.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <functional>

namespace tallisk {

enum class TSheetSide { Front, Back };

struct TAnchorRow {
    TSheetSide side = TSheetSide::Front;
    int index = 0;         // 1-based within its side object
    QString templateRect;  // "x,y&w,h" as the template holds it
    QString placedRect;    // "x,y&w,h" where the operator put it; empty until moved
    int sideObject = 0;    // position of the side object in s_Infos
    friend bool operator==(const TAnchorRow&, const TAnchorRow&) = default;
};

// One row per rectangle of each side object's loc_Rs: the front side objects
// (s_Flag "1") first, then the back ones, each in template order. Empty when
// the text is no template.
QList<TAnchorRow> AnchorRows(const QString& templateText);

struct TRecalculateCallbacks {
    // The stage, for the waiting panel.
    std::function<void(const QString&)> progress;
    // Cuts the rectangle (image pixels) out of that side's image into a file
    // and returns its full path; empty when it could not. Without it the
    // title images are left as they are.
    std::function<QString(TSheetSide, const QRect&)> cutTitle;
};

struct TRecalculateResult {
    bool ok = false;
    QString error;        // the operator's message when not ok
    int missingRow = -1;  // the first row without a placed rectangle
    QString document;     // the moved template, keys in their order
};

// Moves every position of the template through the transform of its side;
// the top-level positions (paper name, optional groups) take the last side's.
// Nothing is kept between calls.
TRecalculateResult Recalculate(const QString& templateText, const QList<TAnchorRow>& rows,
                               const TRecalculateCallbacks& callbacks);

}  // namespace tallisk
