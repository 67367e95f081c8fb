#include "scanner/paper_print_colour.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tallisk {

TPrintColour PrintColourOfTemplate(const QString& templateText) {
    const QJsonDocument document = QJsonDocument::fromJson(templateText.toUtf8());
    if (!document.isObject()) {
        return TPrintColour::Unknown;
    }
    const QString colour =
        document.object().value(QLatin1String("print_Color")).toString().trimmed().toLower();
    if (colour == QLatin1String("black")) {
        return TPrintColour::Black;
    }
    if (colour == QLatin1String("red")) {
        return TPrintColour::Red;
    }
    if (colour == QLatin1String("blue-green")) {
        return TPrintColour::BlueGreen;
    }
    return TPrintColour::Unknown;
}

}  // namespace tallisk
