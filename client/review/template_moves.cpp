/*
 * Parses and rewrites a template's position texts: points "x,y", rectangles "x,y&w,h", and
 * ';'-separated lists of these or of labelled options "A:x,y". Each point goes through FitTemp
 * with the side's transform. A point the library refuses throws ETemplateMove naming the member
 * key and the original text, while text that does not parse yields an empty result instead.
 * Rectangles are rebuilt from their moved corners, so their size follows the transform.
 */
#include "review/template_moves.h"

#include <bubblis.h>

#include <QPoint>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace tallisk {

namespace {

// Example: "12.7" gives 12 and "-3.5" gives -3; reals outside ±1e9 are rejected, which keeps the
// cast within int.
std::optional<int> NumberOf(const QString& text) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    const int number = trimmed.toInt(&ok);
    if (ok) {
        return number;
    }
    const double real = trimmed.toDouble(&ok);
    if (ok && real > -1e9 && real < 1e9) {
        return static_cast<int>(real);
    }
    return std::nullopt;
}

// Every piece a number, and exactly `count` of them.
std::optional<QList<int>> NumbersOf(const QStringList& pieces, qsizetype count) {
    if (pieces.size() != count) {
        return std::nullopt;
    }
    QList<int> numbers;
    for (const QString& piece : pieces) {
        const std::optional<int> number = NumberOf(piece);
        if (!number) {
            return std::nullopt;
        }
        numbers.append(*number);
    }
    return numbers;
}

std::optional<QList<int>> RectNumbers(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[,&]"));
    // Example: "10,20&30,40" splits on both separators into 10, 20, 30 and 40; "10,20" has too few
    // pieces and gives nullopt.
    return NumbersOf(text.split(separators), 4);
}

// Moves (x, y); false when the library refuses.
bool Fit(int& x, int& y, const TTransform& transform) {
    std::int32_t point[2] = {x, y};
    // FitTemp returning 0 means the point could not be moved; x and y are then left unchanged.
    if (FitTemp(point, transform.data()) == 0) {
        return false;
    }
    x = point[0];
    y = point[1];
    return true;
}

QString Failure(const char* format, const QString& key, const QString& value) {
    return QString::fromUtf8(format).arg(key, value);
}

void FitOrRaise(int& x, int& y, const TTransform& transform, const char* format, const QString& key,
                const QString& value) {
    if (!Fit(x, y, transform)) {
        throw ETemplateMove(Failure(format, key, value));
    }
}

QString PairText(int x, int y) {
    return QString::asprintf("%d,%d", x, y);
}

QString RectText(int x, int y, int w, int h) {
    return QString::asprintf("%d,%d&%d,%d", x, y, w, h);
}

QString WithoutTrailingSeparators(QString text) {
    // Strips the separators that empty elements leave behind, e.g. "1,2&3,4;" becomes "1,2&3,4".
    while (text.endsWith(u';')) {
        text.chop(1);
    }
    return text;
}

template <typename Move>
QString MoveList(const QString& value, Move move) {
    QStringList moved;
    // A trailing ";" yields an empty element, whose move gives empty text and is then cut off by
    // WithoutTrailingSeparators.
    for (const QString& element : value.split(u';')) {
        moved.append(move(element));
    }
    return WithoutTrailingSeparators(moved.join(u';'));
}

}  // namespace

std::optional<QRect> ParseRectText(const QString& text) {
    const std::optional<QList<int>> numbers = RectNumbers(text);
    if (!numbers) {
        return std::nullopt;
    }
    return QRect((*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]);
}

QString RectText(const QRect& rect) {
    return RectText(rect.x(), rect.y(), rect.width(), rect.height());
}

QString MovePointText(const QString& key, const QString& value, const TTransform& transform) {
    const std::optional<QList<int>> numbers = NumbersOf(value.split(u','), 2);
    if (!numbers) {
        return QString();
    }
    int x = (*numbers)[0];
    int y = (*numbers)[1];
    FitOrRaise(x, y, transform, "计算【%1】【%2】不成功", key, value);
    return PairText(x, y);
}

QString MoveRectText(const QString& key, const QString& value, const TTransform& transform) {
    const std::optional<QList<int>> numbers = RectNumbers(value);
    if (!numbers) {
        return QString();
    }
    int left = (*numbers)[0];
    int top = (*numbers)[1];
    // Example: "10,20&30,40" moves the corners (10,20) and (40,60), and the new size is the
    // difference between the moved corners.
    int right = left + (*numbers)[2];
    int bottom = top + (*numbers)[3];
    FitOrRaise(left, top, transform, "计算【%1】【%2】左上角不成功", key, value);
    FitOrRaise(right, bottom, transform, "计算【%1】【%2】右下角不成功", key, value);
    return RectText(left, top, right - left, bottom - top);
}

QString MoveRectListText(const QString& key, const QString& value, const TTransform& transform) {
    return MoveList(value,
                    [&](const QString& element) { return MoveRectText(key, element, transform); });
}

QString MovePointListText(const QString& key, const QString& value, const TTransform& transform) {
    return MoveList(value,
                    [&](const QString& element) { return MovePointText(key, element, transform); });
}

QString MoveOptionListText(const QString& key, const QString& value, const TTransform& transform) {
    static const QRegularExpression separators(QStringLiteral("[:;]"));
    // Empty pieces (a trailing ";") are no options.
    const QStringList pieces = value.split(separators, Qt::SkipEmptyParts);
    if (pieces.size() % 2 != 0) {
        throw ETemplateMove(Failure("计算【%1】【%2】不成功,数据格式异常", key, value));
    }
    QStringList options;
    for (qsizetype i = 0; i < pieces.size(); i += 2) {
        options.append(pieces[i] + u':' + MovePointText(key, pieces[i + 1], transform));
    }
    return WithoutTrailingSeparators(options.join(u';'));
}

QString MoveBlockText(const QString& key, const QString& value, const TTransform& transform) {
    const std::optional<QList<int>> numbers = RectNumbers(value);
    if (!numbers) {
        return QString();
    }
    const int left = (*numbers)[0];
    const int top = (*numbers)[1];
    const int right = left + (*numbers)[2];
    const int bottom = top + (*numbers)[3];
    // All four corners are moved and their bounding box is kept, so a rotated block still covers
    // every moved corner.
    const auto corner = [&](int x, int y) {
        FitOrRaise(x, y, transform, "计算【%1】【%2】不成功", key, value);
        return QPoint(x, y);
    };
    const QPoint topLeft = corner(left, top);
    const QPoint topRight = corner(right, top);
    const QPoint bottomLeft = corner(left, bottom);
    const QPoint bottomRight = corner(right, bottom);
    const int newLeft = std::min(topLeft.x(), bottomLeft.x());
    const int newTop = std::min(topLeft.y(), topRight.y());
    const int newRight = std::max(topRight.x(), bottomRight.x());
    const int newBottom = std::max(bottomLeft.y(), bottomRight.y());
    return RectText(newLeft, newTop, newRight - newLeft, newBottom - newTop);
}

std::optional<QSize> MoveBubbleSize(const QString& key, const QString& point, const QSize& size,
                                    const TTransform& transform) {
    const std::optional<QList<int>> numbers = NumbersOf(point.split(u','), 2);
    if (!numbers) {
        return std::nullopt;
    }
    // Example: point "100,200" with size 20×10 becomes the rectangle "100,200&20,10"; the result
    // is the size of that rectangle after the move.
    const QString moved = MoveRectText(
        key, RectText((*numbers)[0], (*numbers)[1], size.width(), size.height()), transform);
    const std::optional<QRect> rect = ParseRectText(moved);
    if (!rect) {
        return std::nullopt;
    }
    return rect->size();
}

}  // namespace tallisk
