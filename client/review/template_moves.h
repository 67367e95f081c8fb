// The kinds of position a template document holds, each moved through one
// affine transform (the answer library's FitTemp) and written back in the
// document's own text form. A value of the wrong shape becomes empty; a
// move the library refuses, or an option list it cannot pair, raises
// ETemplateMove with the operator's message.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <optional>
#include <stdexcept>

namespace tallisk {

// The transform (a, b, c, d, e, f) as MaskPoisition writes it, with room to spare.
using TTransform = std::array<double, 9>;

class ETemplateMove : public std::runtime_error {
  public:
    explicit ETemplateMove(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& Message() const { return message_; }

  private:
    QString message_;
};

// "x,y&w,h" <-> rectangle; nullopt unless exactly four numbers.
std::optional<QRect> ParseRectText(const QString& text);
QString RectText(const QRect& rect);

// "x,y" -> "x',y'".
QString MovePointText(const QString& key, const QString& value, const TTransform& transform);
// "x,y&w,h": the top-left and bottom-right corners moved, the size their difference.
QString MoveRectText(const QString& key, const QString& value, const TTransform& transform);
// Lists joined by ";", each element moved alone.
QString MoveRectListText(const QString& key, const QString& value, const TTransform& transform);
QString MovePointListText(const QString& key, const QString& value, const TTransform& transform);
// "A:x,y;B:x,y": labels kept, points moved.
QString MoveOptionListText(const QString& key, const QString& value, const TTransform& transform);
// "x,y&w,h": the bounding box of the four corners moved one by one, so a
// turned block still covers what it covered.
QString MoveBlockText(const QString& key, const QString& value, const TTransform& transform);
// A bubble of `size` at `point` ("x,y"): the size of that rectangle moved;
// nullopt when the point is not two numbers.
std::optional<QSize> MoveBubbleSize(const QString& key, const QString& point, const QSize& size,
                                    const TTransform& transform);

}  // namespace tallisk
