#include "common/value_labels.h"

#include "common/ui_language.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTextDocumentFragment>

namespace tallisk::ui {

namespace {

constexpr const char* kFollows = "tallisk_followsShownValue";
// The text last announced to screen readers.
constexpr const char* kAnnounced = "tallisk_announcedValue";

// A value label as screen readers see it: its own name, and what it shows
// as its description, read from the label whenever they ask. Qt's own
// interface of a named label gives the name only.
class TValueLabelAccessible : public QAccessibleWidget {
  public:
    explicit TValueLabelAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        const QString name = widget()->accessibleName();
        if (kind == QAccessible::Name && name.isEmpty()) {
            return ShownText(widget());
        }
        if (kind == QAccessible::Description && !name.isEmpty()) {
            return ShownText(widget());
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }
};

QAccessibleInterface* ValueLabelFactory(const QString&, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (label != nullptr && label->property(kFollows).toBool()) {
        return new TValueLabelAccessible(label);
    }
    return nullptr;
}

// A label has no signal for a new text, but it paints every one it shows:
// a changed text is announced then, the way Qt announces the text of an
// unnamed label.
class TValueAnnouncer : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const QString shown = ShownText(widget);
            if (widget->property(kAnnounced).toString() != shown) {
                widget->setProperty(kAnnounced, shown);
                QAccessibleEvent changed(widget, QAccessible::DescriptionChanged);
                QAccessible::updateAccessibility(&changed);
            }
        }
        return false;
    }
};

TValueAnnouncer* Announcer() {
    static TValueAnnouncer* announcer = [] {
        QAccessible::installFactory(ValueLabelFactory);
        return new TValueAnnouncer(QCoreApplication::instance());
    }();
    return announcer;
}

}  // namespace

QString ShownText(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        const QString text = label->text();
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        QString text = button->text();
        return text.remove(u'&');
    }
    return QString();
}

void FollowShownValue(QWidget* widget) {
    if (widget == nullptr || FollowsShownValue(widget)) {
        return;
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->installEventFilter(Announcer());
        label->setProperty(kFollows, true);
        // An interface Qt made before is cached: drop it, so that the next
        // question gets the value label's.
        QAccessibleInterface* made = QAccessible::queryAccessibleInterface(label);
        if (made != nullptr && dynamic_cast<TValueLabelAccessible*>(made) == nullptr) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        }
    } else if (qobject_cast<QAbstractButton*>(widget) != nullptr) {
        // A button is named after its text when it has no name of its own.
        widget->setProperty(kFollows, true);
    }
}

bool FollowsShownValue(const QWidget* widget) {
    return widget != nullptr && widget->property(kFollows).toBool();
}

void FollowValueLabels(QWidget* root) {
    if (root == nullptr) {
        return;
    }
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // A label named after its own text (in the designed language) is a
        // caption, not a value.
        const QString name = label->accessibleName();
        const QString shown = ShownText(label);
        if (label->buddy() == nullptr && !name.isEmpty() && name != shown &&
            name != DesignedText(shown)) {
            FollowShownValue(label);
        }
    }
    for (QStatusBar* bar : root->findChildren<QStatusBar*>()) {
        for (QAbstractButton* button : bar->findChildren<QAbstractButton*>()) {
            FollowShownValue(button);
        }
    }
}

}  // namespace tallisk::ui
