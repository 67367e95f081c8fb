#include "review/template_boxes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace tallisk {

namespace {

QJsonArray Sides(const QString& templateText) {
    return QJsonDocument::fromJson(templateText.toUtf8())
        .object()
        .value(QLatin1String("s_Infos"))
        .toArray();
}

bool IsFront(const QJsonObject& side) {
    const QJsonValue flag = side.value(QLatin1String("s_Flag"));
    return flag.isDouble() ? flag.toInt() == 1 : flag.toString().trimmed() == QLatin1String("1");
}

QString TextOf(const QJsonValue& value) {
    return value.isDouble() ? QString::number(value.toInt()) : value.toString().trimmed();
}

}  // namespace

std::optional<QRect> ParseTemplateRect(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[,&]"));
    const QStringList parts = text.split(separators);
    if (parts.size() != 4) {
        return std::nullopt;
    }
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    return QRect(values[0], values[1], values[2], values[3]);
}

QList<TQuestionBoxes> QuestionBoxes(const QString& templateText, const QString& number) {
    QList<TQuestionBoxes> found;
    const QString wanted = number.trimmed();
    for (const QJsonValue& sideValue : Sides(templateText)) {
        const QJsonObject side = sideValue.toObject();
        for (const QJsonValue& groupValue : side.value(QLatin1String("sub_Infos")).toArray()) {
            const QJsonObject group = groupValue.toObject();
            const int width = group.value(QLatin1String("sub_P_W")).toInt();
            const int height = group.value(QLatin1String("sub_P_H")).toInt();
            for (const QJsonValue& itemValue : group.value(QLatin1String("sub_Items")).toArray()) {
                const QJsonObject item = itemValue.toObject();
                if (TextOf(item.value(QLatin1String("sub_Item_Num"))) != wanted) {
                    continue;
                }
                TQuestionBoxes boxes;
                boxes.front = IsFront(side);
                if (const auto rect =
                        ParseTemplateRect(item.value(QLatin1String("sub_Item_R")).toString())) {
                    boxes.boxes.append(*rect);
                }
                for (const QString& option :
                     item.value(QLatin1String("sub_Item_Ps")).toString().split(u';')) {
                    const QStringList corner = option.section(u':', 1).split(u',');
                    bool okX = false;
                    bool okY = false;
                    const int x = corner.value(0).trimmed().toInt(&okX);
                    const int y = corner.value(1).trimmed().toInt(&okY);
                    if (corner.size() == 2 && okX && okY) {
                        boxes.boxes.append(QRect(x, y, width, height));
                    }
                }
                found.append(boxes);
            }
        }
    }
    return found;
}

std::optional<QRect> AdmissionBlock(const QString& templateText) {
    for (const QJsonValue& sideValue : Sides(templateText)) {
        const QJsonObject side = sideValue.toObject();
        if (IsFront(side)) {
            return ParseTemplateRect(side.value(QLatin1String("zkz_Info"))
                                         .toObject()
                                         .value(QLatin1String("zkz_R"))
                                         .toString());
        }
    }
    return std::nullopt;
}

std::optional<QRect> AdmissionColumnBox(const QString& templateText, int column) {
    for (const QJsonValue& sideValue : Sides(templateText)) {
        const QJsonObject side = sideValue.toObject();
        if (IsFront(side)) {
            const QJsonArray columns = side.value(QLatin1String("zkz_Info"))
                                           .toObject()
                                           .value(QLatin1String("zkz_Ps"))
                                           .toArray();
            if (column < 1 || column > columns.size()) {
                return std::nullopt;
            }
            return ParseTemplateRect(
                columns[column - 1].toObject().value(QLatin1String("zkz_item_R")).toString());
        }
    }
    return std::nullopt;
}

}  // namespace tallisk
