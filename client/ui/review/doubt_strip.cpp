/*
 * Builds zoomed crops of doubtful items and lines them up in a horizontal scroll strip. Each
 * TDoubtCrop cuts its box, grown by a margin, out of the page once in the constructor. It chooses
 * a scale and layout from how the option boxes spread, and paintEvent maps each option's page box
 * through shownBox onto the scaled crop to frame and label it. TDoubtStrip rebuilds its crops on
 * every SetTargets, sizes itself to the tallest one and relays clicks as the crop's index.
 */
#include "review/doubt_strip.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

namespace tallisk::ui {

namespace {

constexpr int kPad = 6;
constexpr int kCaptionHeight = 20;
constexpr int kImageHeight = 64;   // an item's crop, options side by side
constexpr int kStackHeight = 150;  // a stack of options (an admission column)
constexpr int kLabelBand = 30;     // letter and level under each option
constexpr int kLabelColumn = 64;   // digit and level beside each option
constexpr int kMaxImageWidth = 380;
constexpr int kLabelWidth = 40;  // room one option's level needs across
constexpr double kMaxScale = 2.5;

const QColor kReadColour(0xc6, 0x28, 0x28);
const QColor kBlankColour(0x1e, 0x63, 0xb4);
const QColor kCurrentColour(0xff, 0x8f, 0x00);

// Two decimals: 0.873 is shown as 0.87.
QString Level(double level) {
    return QString::number(level, 'f', 2);
}

}  // namespace

TDoubtCrop::TDoubtCrop(const TDoubtTarget& target, const QImage& page, const QString& reading,
                       QWidget* parent)
    : QAbstractButton(parent), target_(target), reading_(reading) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(target.IsColumn() ? QStringLiteral("准考证号第%1位").arg(target.column)
                                        : QStringLiteral("第%1题").arg(target.number));
    setAccessibleDescription(Caption() + u'\n' + OptionsText());
    setToolTip(accessibleDescription());

    // The crop covers the target box and every option box, so an option lying outside the target
    // box is still shown.
    QRect box = target.box;
    for (const TDoubtOption& option : target.options) {
        box = box.united(option.box);
    }
    if (!target.options.isEmpty()) {
        // The options' centres spread across (a question) or down (a column).
        const QRect first = target.options.first().box;
        const QRect last = target.options.last().box;
        // Orientation comes from the first and last option centres only: centres at x 100 and 220
        // on one line give a spread of 120 across against 0 down, so the options are across.
        across_ = std::abs(last.center().x() - first.center().x()) >=
                  std::abs(last.center().y() - first.center().y());
    }
    if (page.isNull() || box.isNull()) {
        return;
    }
    // The margin is a third of the shorter side, at least 6: a 90×30 box gets 10 on each side.
    // Clipping to the page shrinks the margin at a page edge.
    const int margin = std::max(6, std::min(box.width(), box.height()) / 3);
    region_ = box.adjusted(-margin, -margin, margin, margin).intersected(page.rect());
    if (region_.isEmpty()) {
        return;
    }
    crop_ = page.copy(region_).convertToFormat(QImage::Format_RGB32);
    if (across_) {
        // Across: fit 64 high and 380 wide, at most 2.5 times; a 300×40 region gives min(1.6,
        // 1.27, 2.5) = 1.27.
        scale_ = std::min({double(kImageHeight) / region_.height(),
                           double(kMaxImageWidth) / region_.width(), kMaxScale});
        // Wide enough that each option's level fits under it.
        int narrowest = 0;
        for (int i = 1; i < target.options.size(); ++i) {
            const int step = std::abs(target.options[i].box.center().x() -
                                      target.options[i - 1].box.center().x());
            // narrowest is the smallest horizontal gap between neighbouring option centres; it
            // stays 0 with fewer than two options or with all centres at one x.
            narrowest = narrowest == 0 ? step : std::min(narrowest, step);
        }
        if (narrowest > 0) {
            // Raises the scale until that gap is 40 pixels on screen, still capped by the width
            // limit but not by kMaxScale: a 20-pixel gap asks for 2.0.
            scale_ = std::max(scale_, std::min(double(kLabelWidth) / narrowest,
                                               double(kMaxImageWidth) / region_.width()));
        }
    } else {
        scale_ = std::min(double(kStackHeight) / region_.height(), kMaxScale);
    }
}

QString TDoubtCrop::Caption() const {
    const QString name = target_.IsColumn() ? tr("准考证号第%1位").arg(target_.column)
                                            : tr("第%1题").arg(target_.number);
    // With measured options the target's own reading is shown; without them, the grid's answer
    // passed in by the strip.
    const QString reading = target_.options.isEmpty() ? reading_ : target_.Reading();
    return name + QStringLiteral("  ") +
           tr("机读：%1").arg(reading.isEmpty() ? tr("未涂") : reading);
}

QString TDoubtCrop::OptionsText() const {
    if (target_.options.isEmpty()) {
        return tr("没有测量值");
    }
    QStringList lines;
    for (const TDoubtOption& option : target_.options) {
        lines << option.label + u' ' + Level(option.level) + u' ' +
                     (option.read ? tr("读为已涂") : tr("读为未涂"));
    }
    return lines.join(u'\n');
}

void TDoubtCrop::SetCurrent(bool current) {
    if (current_ != current) {
        current_ = current;
        update();
    }
}

QSize TDoubtCrop::sizeHint() const {
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int captionWidth = metrics.horizontalAdvance(Caption()) + 2 * kPad;
    // The same scaled size paintEvent draws into, so the hint holds the image exactly.
    const QSize image = crop_.isNull() ? QSize(0, 0) : crop_.size() * scale_;
    if (across_) {
        return {std::max(captionWidth, image.width() + 2 * kPad),
                kCaptionHeight + image.height() + kLabelBand + 2 * kPad};
    }
    return {std::max(captionWidth, image.width() + kLabelColumn + 2 * kPad),
            kCaptionHeight + image.height() + 2 * kPad};
}

QRect TDoubtCrop::shownBox(const QRect& pageBox) const {
    const QPointF origin(kPad, kPad + kCaptionHeight);
    // Page coordinates are shifted to the crop's corner, scaled, then placed below the caption: an
    // option 10 right and 4 down of region_'s corner at scale 2 lands at (26, 34).
    const QPointF topLeft = origin + QPointF(pageBox.topLeft() - region_.topLeft()) * scale_;
    return QRectF(topLeft, QSizeF(pageBox.size()) * scale_).toAlignedRect();
}

void TDoubtCrop::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QPen(current_ ? kCurrentColour : QColor(0xbd, 0xbd, 0xbd), current_ ? 3 : 1));
    painter.drawRect(rect().adjusted(1, 1, -2, -2));

    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(Qt::black);
    painter.drawText(QRect(kPad, kPad, width() - 2 * kPad, kCaptionHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, Caption());
    // Without an image, only the caption and the option lines are painted.
    if (crop_.isNull()) {
        painter.setFont(font());
        painter.drawText(QRect(kPad, kPad + kCaptionHeight, width() - 2 * kPad, kLabelBand),
                         Qt::AlignLeft | Qt::AlignVCenter, OptionsText());
        return;
    }
    const QRect image(QPoint(kPad, kPad + kCaptionHeight), crop_.size() * scale_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(image, crop_);

    QFont small = font();
    small.setPointSizeF(std::max(7.0, small.pointSizeF() - 1));
    for (const TDoubtOption& option : target_.options) {
        const QRect shown = shownBox(option.box);
        painter.setPen(QPen(option.read ? kReadColour : kBlankColour, option.read ? 2 : 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(shown);
        QFont labelFont = small;
        labelFont.setBold(option.read);
        painter.setFont(labelFont);
        painter.setPen(option.read ? kReadColour : QColor(0x42, 0x42, 0x42));
        const QString mark = option.read ? QStringLiteral("✔") : QString();
        if (across_) {
            // Each label is centred under its own box in a 40-pixel band, which is why the
            // constructor widens the scale until option centres are at least that far apart.
            const QRect band(shown.center().x() - kLabelWidth / 2, image.bottom() + 2, kLabelWidth,
                             kLabelBand);
            painter.drawText(band, Qt::AlignHCenter | Qt::AlignTop,
                             option.label + mark + u'\n' + Level(option.level));
        } else {
            const QRect line(image.right() + 4, shown.center().y() - 8, kLabelColumn - 4, 16);
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                             option.label + u' ' + Level(option.level) + mark);
        }
    }
}

// row_ starts without a parent; setWidget makes the scroll area its owner.
TDoubtStrip::TDoubtStrip(QWidget* parent) : QScrollArea(parent), row_(new QWidget) {
    setAccessibleName(QStringLiteral("可疑填涂"));
    setToolTip(
        tr("可疑填涂的题：F3 下一题，Shift+F3 上一题；点击可转到该题。\n"
           "选项下的数值是识别测得的填涂深浅：0 为同一选项空白，1 为本卷学生的正常填涂；"
           "红框和 ✔ 是机器读为已涂的选项。"));
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    layout_ = new QHBoxLayout(row_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
    // The trailing stretch keeps crops packed to the left; SetTargets inserts each crop before it.
    layout_->addStretch(1);
    setWidget(row_);
    hide();
}

void TDoubtStrip::Clear() {
    // Deleting a widget also takes it out of the layout.
    for (TDoubtCrop* crop : crops_) {
        delete crop;
    }
    crops_.clear();
    hide();
}

void TDoubtStrip::SetTargets(const QList<TDoubtTarget>& targets, const QStringList& readings,
                             const QImage& front, const QImage& back) {
    Clear();
    int height = 0;
    for (int i = 0; i < targets.size(); ++i) {
        auto* crop = new TDoubtCrop(targets[i], targets[i].side == 0 ? front : back,
                                    readings.value(i), row_);
        // The index is the target's position in the list passed in, so the window can map a click
        // back to its own list.
        connect(crop, &QAbstractButton::clicked, this, [this, i] { emit cropClicked(i); });
        crop->setToolTip(crop->toolTip() + QStringLiteral("\n\n") + toolTip());
        layout_->insertWidget(int(crops_.size()), crop, 0, Qt::AlignTop);
        crops_.append(crop);
        height = std::max(height, crop->sizeHint().height());
    }
    // The tallest crop plus room for the horizontal scroll bar and two pixels; the vertical bar is
    // always off.
    setFixedHeight(height + horizontalScrollBar()->sizeHint().height() + 2);
    setVisible(!crops_.isEmpty());
}

void TDoubtStrip::SetCurrent(int index) {
    for (int i = 0; i < crops_.size(); ++i) {
        crops_[i]->SetCurrent(i == index);
    }
    // value() gives null for an index out of range, so -1 only clears the marks and scrolls
    // nowhere.
    if (TDoubtCrop* crop = crops_.value(index)) {
        ensureWidgetVisible(crop, 20, 0);
    }
}

}  // namespace tallisk::ui
