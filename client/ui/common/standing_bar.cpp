/*
 * Draws a batch's standing as a fixed-width bar of coloured parts in the order uploaded, held,
 * failed, waiting, followed by each kind's word and count. The same four entries make up the
 * tooltip and the accessible description. SetCounts stores the counts and then refreshes the text,
 * the minimum width and the painting. Recognised has a colour and a word but is not one of the
 * bar's parts.
 */
#include "common/standing_bar.h"

#include <QPainter>

#include <array>
#include <utility>

namespace tallisk::ui {

namespace {

constexpr int kBarWidth = 180;

// The one order the description, the bar and the numbers beside it all follow.
std::array<std::pair<TFaceKind, int>, 4> Parts(const TStandingCounts& counts) {
    return {{{TFaceKind::Uploaded, counts.uploaded},
             {TFaceKind::Held, counts.held},
             {TFaceKind::Failed, counts.failed},
             {TFaceKind::Waiting, counts.waiting}}};
}

}  // namespace

QColor StandingColour(TFaceKind kind) {
    switch (kind) {
        case TFaceKind::Waiting:
            return QColor(0x75, 0x75, 0x75);
        case TFaceKind::Recognised:
            return QColor(0x1f, 0x5f, 0xa8);
        case TFaceKind::Uploaded:
            return QColor(0x2e, 0x7d, 0x32);
        case TFaceKind::Held:
            return QColor(0xd9, 0x6c, 0x00);
        case TFaceKind::Failed:
            return QColor(0xc6, 0x28, 0x28);
    }
    // Reached only for a value that matches none of the cases.
    return Qt::gray;
}

QString StandingWord(TFaceKind kind) {
    switch (kind) {
        case TFaceKind::Waiting:
            return TStandingBar::tr("等待");
        case TFaceKind::Recognised:
            return TStandingBar::tr("已识别");
        case TFaceKind::Uploaded:
            return TStandingBar::tr("已上传");
        case TFaceKind::Held:
            return TStandingBar::tr("待复核");
        case TFaceKind::Failed:
            return TStandingBar::tr("失败");
    }
    return {};
}

TStandingBar::TStandingBar(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("批次状态"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString TStandingBar::Describe(const TStandingCounts& counts) {
    // An empty batch has no description, so SetCounts clears the tooltip and the accessible
    // description.
    if (counts.total() == 0) {
        return {};
    }
    QStringList parts;
    for (const auto& [kind, count] : Parts(counts)) {
        parts << QStringLiteral("%1 %2").arg(StandingWord(kind)).arg(count);
    }
    return parts.join(tr("，"));
}

void TStandingBar::SetCounts(const TStandingCounts& counts) {
    counts_ = counts;
    const QString text = Describe(counts);
    setAccessibleDescription(text);
    setToolTip(text);
    // The minimum width follows the hint so that a layout does not squeeze the numbers beside the
    // bar.
    setMinimumWidth(sizeHint().width());
    updateGeometry();
    update();
}

QSize TStandingBar::sizeHint() const {
    // 12 pixels separate the bar from the text and 8 follow it; the height leaves 3 pixels above
    // and below the bar.
    return {kBarWidth + 12 + fontMetrics().horizontalAdvance(Describe(counts_)) + 8,
            fontMetrics().height() + 6};
}

void TStandingBar::paintEvent(QPaintEvent*) {
    const int total = counts_.total();
    // Nothing is drawn for an empty batch; this also keeps the division by total below from seeing
    // zero.
    if (total == 0) {
        return;
    }
    QPainter painter(this);
    const QRect bar(0, 3, kBarWidth, height() - 6);
    int left = bar.left();
    int sum = 0;
    for (const auto& [kind, count] : Parts(counts_)) {
        if (count == 0) {
            continue;
        }
        // Rounded from the running sum: the parts end exactly at the bar's end.
        sum += count;
        // For example, with a width of 180 and counts 1, 1, 1 the right edges are 60, 120 and 180,
        // so the last part always ends at the bar's end. qint64 keeps width times sum from
        // overflowing int.
        const int right = bar.left() + int(qint64(bar.width()) * sum / total);
        // qMax still paints one pixel for a part whose share rounds to nothing.
        painter.fillRect(QRect(left, bar.top(), qMax(1, right - left), bar.height()),
                         StandingColour(kind));
        left = right;
    }
    painter.setPen(palette().color(QPalette::Mid));
    // The frame is pulled in one pixel on the right and bottom so it stays inside the bar's
    // rectangle.
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
    // The numbers beside the bar, each in its part's colour.
    int x = bar.right() + 12;
    const QFontMetrics metrics = fontMetrics();
    for (const auto& [kind, count] : Parts(counts_)) {
        const QString text = QStringLiteral("%1 %2").arg(StandingWord(kind)).arg(count);
        // A zero count is still listed, in the placeholder colour instead of its part's colour.
        painter.setPen(count > 0 ? StandingColour(kind)
                                 : palette().color(QPalette::PlaceholderText));
        painter.drawText(QRect(x, 0, metrics.horizontalAdvance(text) + 2, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text);
        // The next entry starts after this text plus the width of two spaces.
        x += metrics.horizontalAdvance(text) + metrics.horizontalAdvance(QStringLiteral("  "));
    }
}

}  // namespace tallisk::ui
