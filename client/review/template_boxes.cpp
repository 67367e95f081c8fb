/*
 * Reads a template's JSON once into its s_Infos array and answers the review window's lookups from
 * that copy. Question scans every side, objective group and item for a question number. The
 * admission lookups use only the first front side's zkz_Info. Members that are missing or have the
 * wrong type read as empty, so lookups then find nothing rather than failing.
 */
#include "review/template_boxes.h"

#include "review/template_moves.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tallisk {

namespace {

// Accepts s_Flag as the number 1 or as the text "1" with surrounding spaces.
bool IsFront(const QJsonObject& side) {
    const QJsonValue flag = side.value(QLatin1String("s_Flag"));
    return flag.isDouble() ? flag.toInt() == 1 : flag.toString().trimmed() == QLatin1String("1");
}

// Lets the question number match whether the template stores it as a number or as text, e.g. 12
// and " 12 " both give "12".
QString TextOf(const QJsonValue& value) {
    return value.isDouble() ? QString::number(value.toInt()) : value.toString().trimmed();
}

QJsonObject FirstFrontAdmission(const QJsonArray& sides) {
    for (const QJsonValue& sideValue : sides) {
        const QJsonObject side = sideValue.toObject();
        if (IsFront(side)) {
            return side.value(QLatin1String("zkz_Info")).toObject();
        }
    }
    return {};
}

}  // namespace

// Text that is unparsable or has no s_Infos array leaves sides_ empty.
TTemplateBoxes::TTemplateBoxes(const QString& templateText)
    : sides_(QJsonDocument::fromJson(templateText.toUtf8())
                 .object()
                 .value(QLatin1String("s_Infos"))
                 .toArray()) {}

QList<TQuestionBoxes> TTemplateBoxes::Question(const QString& number) const {
    QList<TQuestionBoxes> found;
    const QString wanted = number.trimmed();
    for (const QJsonValue& sideValue : sides_) {
        const QJsonObject side = sideValue.toObject();
        for (const QJsonValue& groupValue : side.value(QLatin1String("sub_Infos")).toArray()) {
            const QJsonObject group = groupValue.toObject();
            // Each option box takes its group's bubble size; a missing or non-number size reads as
            // 0.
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
                        ParseRectText(item.value(QLatin1String("sub_Item_R")).toString())) {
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
                // Appended even when no box could be read, so the count still equals the number of
                // matching items.
                found.append(boxes);
            }
        }
    }
    return found;
}

std::optional<QRect> TTemplateBoxes::AdmissionBlock() const {
    const QJsonObject admission = FirstFrontAdmission(sides_);
    if (admission.isEmpty()) {
        return std::nullopt;
    }
    return ParseRectText(admission.value(QLatin1String("zkz_R")).toString());
}

std::optional<QRect> TTemplateBoxes::AdmissionColumn(int column) const {
    const QJsonArray columns = FirstFrontAdmission(sides_).value(QLatin1String("zkz_Ps")).toArray();
    // Columns count from 1, so 0, negatives and numbers past the array give nullopt.
    if (column < 1 || column > columns.size()) {
        return std::nullopt;
    }
    return ParseRectText(
        columns[column - 1].toObject().value(QLatin1String("zkz_item_R")).toString());
}

}  // namespace tallisk
