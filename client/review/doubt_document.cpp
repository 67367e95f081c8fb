#include "review/doubt_document.h"

#include "pipeline/detect_task.h"
#include "pipeline/reading_rework.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <optional>

namespace tallisk {

namespace {

// [x, y, w, h] from four JSON numbers starting at `first`; nullopt for an
// empty or malformed box.
std::optional<QRect> BoxAt(const QJsonArray& values, int first) {
    if (values.size() < first + 4) {
        return std::nullopt;
    }
    for (int i = first; i < first + 4; ++i) {
        if (!values[i].isDouble()) {
            return std::nullopt;
        }
    }
    const QRect box(qRound(values[first].toDouble()), qRound(values[first + 1].toDouble()),
                    qRound(values[first + 2].toDouble()), qRound(values[first + 3].toDouble()));
    if (box.width() <= 0 || box.height() <= 0) {
        return std::nullopt;
    }
    return box;
}

bool IsSide(const QJsonValue& value) {
    return value.isDouble() && (value.toInt() == 0 || value.toInt() == 1);
}

}  // namespace

QString TDoubtTarget::Reading() const {
    QString letters;
    for (const TDoubtOption& option : options) {
        if (option.read) {
            letters += option.label;
        }
    }
    return letters;
}

TDoubtDocument::TDoubtDocument(const QString& doubtJson, const QString& templateText) {
    const QJsonObject root = QJsonDocument::fromJson(doubtJson.toUtf8()).object();
    const QString itemKey = root.value(QLatin1String("item_Key")).toString();
    const bool byPosition = itemKey == QLatin1String(kDoubtKeyPosition);
    if (!byPosition && itemKey != QLatin1String(kDoubtKeyNumber)) {
        return;
    }
    QList<TTemplateItem> items;
    try {
        items = TemplateItems(templateText);
    } catch (const std::exception&) {
        // Without the template a position is named by itself ("#3").
    }
    const auto templateItem = [&](qint64 key) -> const TTemplateItem* {
        if (byPosition) {
            return key >= 1 && key <= items.size() ? &items[key - 1] : nullptr;
        }
        const auto found = std::find_if(items.cbegin(), items.cend(), [key](const auto& item) {
            return item.number == QString::number(key);
        });
        return found != items.cend() ? &*found : nullptr;
    };
    const auto numberOf = [&](qint64 key) {
        if (!byPosition) {
            return QString::number(key);
        }
        const TTemplateItem* item = templateItem(key);
        return item != nullptr ? item->number : QStringLiteral("#%1").arg(key);
    };

    QHash<qint64, QList<TSideBox>> boxesByKey;
    for (const QJsonValue& value : root.value(QLatin1String("item_Boxes")).toArray()) {
        const QJsonArray entry = value.toArray();
        const std::optional<QRect> box = BoxAt(entry, 2);
        if (entry.size() != 6 || !entry[0].isDouble() || !IsSide(entry[1]) || !box) {
            continue;
        }
        const qint64 key = entry[0].toInteger();
        const TSideBox sideBox{entry[1].toInt(), *box};
        boxesByKey[key].append(sideBox);
        itemBoxes_.append({numberOf(key), sideBox});
    }

    // The marks of each doubtful item (by key) and column.
    QHash<qint64, QList<QJsonObject>> itemMarks;
    QHash<qint64, QList<QJsonObject>> columnMarks;
    for (const QJsonValue& value : root.value(QLatin1String("marks")).toArray()) {
        const QJsonObject mark = value.toObject();
        if (!IsSide(mark.value(QLatin1String("side"))) ||
            !mark.value(QLatin1String("option")).isDouble()) {
            continue;
        }
        if (mark.value(QLatin1String("item")).isDouble()) {
            itemMarks[mark.value(QLatin1String("item")).toInteger()].append(mark);
        } else if (mark.value(QLatin1String("column")).isDouble()) {
            columnMarks[mark.value(QLatin1String("column")).toInteger()].append(mark);
        }
    }

    const auto target = [&](const QList<QJsonObject>& marks, const QString& labels, bool column) {
        TDoubtTarget found;
        for (const QJsonObject& mark : marks) {
            const std::optional<QRect> box = BoxAt(mark.value(QLatin1String("box")).toArray(), 0);
            if (!box) {
                continue;
            }
            TDoubtOption option;
            option.option = mark.value(QLatin1String("option")).toInt();
            option.label = column                          ? QString::number(option.option)
                           : option.option < labels.size() ? QString(labels[option.option])
                                                           : QString(QChar(u'A' + option.option));
            option.box = *box;
            option.level = mark.value(QLatin1String("level")).toDouble();
            option.read = mark.value(QLatin1String("read")).toInt() == 1;
            if (found.options.isEmpty()) {
                found.side = mark.value(QLatin1String("side")).toInt();
            }
            // Options of one target lie on one side.
            if (mark.value(QLatin1String("side")).toInt() == found.side) {
                found.options.append(option);
                found.box = found.box.united(option.box);
            }
        }
        std::sort(found.options.begin(), found.options.end(),
                  [](const TDoubtOption& a, const TDoubtOption& b) { return a.option < b.option; });
        return found;
    };

    for (const QJsonValue& value : root.value(QLatin1String("doubt_Items")).toArray()) {
        const qint64 key = value.toInteger();
        const TTemplateItem* item = templateItem(key);
        TDoubtTarget doubt = target(itemMarks.value(key), item ? item->labels : QString(), false);
        doubt.number = numberOf(key);
        // The item's own box frames its options; an item the reader could not
        // measure still has it when it was located.
        const QList<TSideBox> boxes = boxesByKey.value(key);
        const auto onSide = std::find_if(boxes.cbegin(), boxes.cend(), [&](const TSideBox& box) {
            return doubt.options.isEmpty() || box.side == doubt.side;
        });
        if (onSide != boxes.cend()) {
            doubt.side = onSide->side;
            doubt.box = onSide->box;
        }
        targets_.append(doubt);
    }
    for (const QJsonValue& value : root.value(QLatin1String("doubt_Columns")).toArray()) {
        const qint64 column = value.toInteger();
        if (column < 1) {
            continue;
        }
        TDoubtTarget doubt = target(columnMarks.value(column), QString(), true);
        doubt.column = int(column);
        targets_.append(doubt);
    }
}

const TDoubtTarget* TDoubtDocument::Target(const QString& number, int column) const {
    const QString wanted = number.trimmed();
    for (const TDoubtTarget& target : targets_) {
        if (wanted.isEmpty() ? target.column == column && column > 0 : target.number == wanted) {
            return &target;
        }
    }
    return nullptr;
}

QList<TSideBox> TDoubtDocument::ItemBoxes(const QString& number) const {
    QList<TSideBox> boxes;
    const QString wanted = number.trimmed();
    for (const TKeyedBox& entry : itemBoxes_) {
        if (entry.number == wanted) {
            boxes.append(entry.box);
        }
    }
    return boxes;
}

}  // namespace tallisk
