/*
 * Reads a ticket layout from JSON into a TTicketLayout, and fills a field's text for one student.
 * LoadTicketLayout checks and opens the file and passes its bytes to ParseTicketLayout.
 * ParseTicketLayout checks the JSON, then walks it through the layout, field, box, number and
 * object helpers. These helpers throw ELayoutFault at the first fault; ParseTicketLayout catches
 * it and prefixes the file's origin, so a load ends with either a layout or a message. Lengths are
 * in millimetres. Boxes are given relative to the margins and kept relative to the label. The
 * placeholder pattern and the list of names serve both the checks at parse time and
 * FillTicketText.
 */
#include "tickets/ticket_layout.h"

#include "foundation/globals.h"
#include "tickets/ticket_student.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

namespace tallisk {

namespace {

// The same relative path is looked up both under the installation folder and beside the program.
const QString kRelativePath = QStringLiteral("Report/Zkz.json");

// A fault in the file, with the operator's wording of it.
class ELayoutFault : public std::runtime_error {
  public:
    // Keeps the QString alongside what(), so the message keeps its exact text and does not need
    // converting back from std::string.
    explicit ELayoutFault(const QString& what)
        : std::runtime_error(what.toStdString()), text(what) {}
    QString text;
};

// The texts go through the windows' translation: the roster window shows
// them (the command line keeps the designed Chinese).
QString Text(const char* designed) {
    // The context matches the QT_TRANSLATE_NOOP marks below, so the marked texts and their lookups
    // share one translation context.
    return QCoreApplication::translate("tallisk::TTicketLayout", designed);
}

// A fault of a part of the file ("标签" + "的宽度和高度须大于 0").
ELayoutFault FaultAt(const QString& where, const QString& fault) {
    // The part's name is joined directly to the fault, with no separator, so each fault text reads
    // as the rest of one phrase. "%1%2" still goes through translation, so a translation can
    // reorder the two parts or add spacing. An empty where gives the bare fault.
    return ELayoutFault(
        where.isEmpty()
            ? fault
            : QCoreApplication::translate("tallisk::TTicketLayout", "%1%2").arg(where, fault));
}

// The only names a field text may use. FillTicketText substitutes these same five.
const QStringList& placeholders() {
    static const QStringList names{QStringLiteral("room"), QStringLiteral("seat"),
                                   QStringLiteral("class"), QStringLiteral("name"),
                                   QStringLiteral("number")};
    return names;
}

const QRegularExpression& placeholderPattern() {
    // Matches braces that contain no other braces. "{}" gives an empty name, which fails the check
    // against the list. In "{{room}}" only the inner "{room}" matches.
    static const QRegularExpression pattern(QStringLiteral("\\{([^{}]*)\\}"));
    return pattern;
}

// The fallback applies only when the key is absent. A present value that is not a finite number
// throws even when a fallback exists: "size": "8" or "size": null both fail.
double number(const QJsonObject& object, const QString& key, const QString& where,
              std::optional<double> fallback = std::nullopt) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() && fallback) {
        return *fallback;
    }
    if (!value.isDouble() || !std::isfinite(value.toDouble())) {
        throw FaultAt(
            where, Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "缺少数值 \"%1\"")).arg(key));
    }
    return value.toDouble();
}

// An optional object that is absent comes back empty, so the number calls on it then take their
// fallbacks. A present value that is not an object throws, optional or not.
QJsonObject object(const QJsonObject& parent, const QString& key, const QString& where,
                   bool required) {
    const QJsonValue value = parent.value(key);
    if (value.isUndefined() && !required) {
        return {};
    }
    if (!value.isObject()) {
        throw FaultAt(
            where, Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "缺少对象 \"%1\"")).arg(key));
    }
    return value.toObject();
}

// A box relative to the margins' top left, checked to lie inside them, and
// returned relative to the label's top left.
QRectF box(const QJsonObject& object, const QString& where, const QRectF& content) {
    const QRectF relative(number(object, QStringLiteral("x"), where),
                          number(object, QStringLiteral("y"), where),
                          number(object, QStringLiteral("width"), where),
                          number(object, QStringLiteral("height"), where));
    // Zero and negative sizes are refused before the box is placed.
    if (relative.width() <= 0 || relative.height() <= 0) {
        throw FaultAt(where,
                      Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "的宽度和高度须大于 0")));
    }
    const QRectF placed = relative.translated(content.topLeft());
    // A hundredth of a millimetre of slack for decimal fractions in the file.
    if (!content.adjusted(-0.01, -0.01, 0.01, 0.01).contains(placed)) {
        throw FaultAt(where, Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "超出标签的边距")));
    }
    return placed;
}

// A missing align means left. QJsonValue::toString with a default also turns a non-string value
// into "left", so only a string other than the three words throws.
Qt::Alignment alignment(const QJsonObject& field, const QString& where) {
    const QString text = field.value(QStringLiteral("align")).toString(QStringLiteral("left"));
    if (text == QLatin1String("left")) {
        return Qt::AlignLeft;
    }
    if (text == QLatin1String("center")) {
        return Qt::AlignHCenter;
    }
    if (text == QLatin1String("right")) {
        return Qt::AlignRight;
    }
    throw FaultAt(where, Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout",
                                                "的对齐方式须为 left、center 或 right")));
}

// Checks run in this order: object, text, placeholders, box, font, alignment. The first fault
// found is the one reported.
TTicketField field(const QJsonValue& value, const QString& where, const QRectF& content) {
    if (!value.isObject()) {
        throw FaultAt(where, Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "须为对象")));
    }
    const QJsonObject object = value.toObject();
    TTicketField result;
    const QJsonValue text = object.value(QStringLiteral("text"));
    if (!text.isString()) {
        throw FaultAt(where,
                      Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "缺少文字 \"text\"")));
    }
    result.text = text.toString();
    for (auto it = placeholderPattern().globalMatch(result.text); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!placeholders().contains(name)) {
            throw FaultAt(
                where,
                Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "含未知的占位符 {%1}")).arg(name));
        }
    }
    result.box = box(object, where, content);
    // The font object is optional. Without it, the family is empty, the size is 8 points and the
    // text is not bold.
    const QJsonObject font = tallisk::object(object, QStringLiteral("font"), where, false);
    result.fontFamily = font.value(QStringLiteral("family")).toString();
    // A fault in the size is located as the field's own where followed by 的字体, so it names both
    // the field and its font.
    result.fontPoints =
        number(font, QStringLiteral("size"),
               Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "%1的字体")).arg(where), 8.0);
    if (result.fontPoints <= 0) {
        throw FaultAt(where, Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "的字号须大于 0")));
    }
    // A value for bold that is not a boolean counts as false.
    result.bold = font.value(QStringLiteral("bold")).toBool(false);
    result.alignment = alignment(object, where);
    return result;
}

TTicketLayout layout(const QJsonObject& root) {
    TTicketLayout result;
    // The label object is required. Its where is empty, so a missing label gives the bare
    // missing-object text.
    const QJsonObject label = object(root, QStringLiteral("label"), QString(), true);
    const QString labelWhere = Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "标签"));
    result.labelSize = QSizeF(number(label, QStringLiteral("width"), labelWhere),
                              number(label, QStringLiteral("height"), labelWhere));
    if (result.labelSize.width() <= 0 || result.labelSize.height() <= 0) {
        throw FaultAt(labelWhere,
                      Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "的宽度和高度须大于 0")));
    }
    const QJsonObject margins = object(root, QStringLiteral("margins"), QString(), false);
    const QString marginsWhere = Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "边距"));
    // Missing margins, or a missing side, default to 0.
    result.marginLeft = number(margins, QStringLiteral("left"), marginsWhere, 0.0);
    result.marginTop = number(margins, QStringLiteral("top"), marginsWhere, 0.0);
    result.marginRight = number(margins, QStringLiteral("right"), marginsWhere, 0.0);
    result.marginBottom = number(margins, QStringLiteral("bottom"), marginsWhere, 0.0);
    // Example: a 40 × 30 label with 1 mm margins on every side gives content at (1, 1), 38 × 28.
    const QRectF content(result.marginLeft, result.marginTop,
                         result.labelSize.width() - result.marginLeft - result.marginRight,
                         result.labelSize.height() - result.marginTop - result.marginBottom);
    // Negative margins, or margins that leave no content, are refused with one message that names
    // no part.
    if (result.marginLeft < 0 || result.marginTop < 0 || result.marginRight < 0 ||
        result.marginBottom < 0 || content.width() <= 0 || content.height() <= 0) {
        throw ELayoutFault(
            Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "边距须不小于 0 且小于标签")));
    }

    // Fields are optional. An absent key becomes an empty array, so such a layout has no fields.
    const QJsonValue fields = root.value(QStringLiteral("fields"));
    if (!fields.isUndefined() && !fields.isArray()) {
        throw ELayoutFault(
            Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "\"fields\" 须为数组")));
    }
    const QJsonArray list = fields.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Fields are numbered from 1 in messages, so the first one reads 第 1 个字段.
        result.fields << field(
            list[i], Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "第 %1 个字段")).arg(i + 1),
            content);
    }
    // The barcode is optional, but a key that is present must hold an object: "barcode": null
    // passes contains and then throws as required.
    if (root.contains(QStringLiteral("barcode"))) {
        const QString where = Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "条码"));
        result.barcode = box(object(root, QStringLiteral("barcode"), where, true), where, content);
    }
    return result;
}

}  // namespace

// An existing installed file always wins. Without a QCoreApplication the program's folder cannot
// be asked for, so the installed path is returned even if it is missing. Otherwise the copy beside
// the program is used when present. When neither exists, the installed path is returned, so the
// missing-file message names that path.
QString TicketLayoutPath() {
    const QString installed = LoginInfo.SysPath + kRelativePath;
    if (QFileInfo::exists(installed) || QCoreApplication::instance() == nullptr) {
        return installed;
    }
    const QString shipped = QCoreApplication::applicationDirPath() + u'/' + kRelativePath;
    return QFileInfo::exists(shipped) ? shipped : installed;
}

TTicketLayoutLoad ParseTicketLayout(const QByteArray& text, const QString& origin) {
    TTicketLayoutLoad result;
    const auto faulty = [&origin](const QString& fault) {
        return Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "准考证制作文件 %1 有误：%2"))
            .arg(origin, fault);
    };
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // The JSON fault carries the byte offset and Qt's description of the error.
    if (error.error != QJsonParseError::NoError) {
        result.message = faulty(
            Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "不是有效的 JSON（第 %1 个字符：%2）"))
                .arg(error.offset)
                .arg(error.errorString()));
        return result;
    }
    if (!document.isObject()) {
        result.message = faulty(Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "顶层须为对象")));
        return result;
    }
    // Only ELayoutFault is caught. The layout is set only when the whole walk succeeds, so a fault
    // leaves it empty.
    try {
        result.layout = layout(document.object());
    } catch (const ELayoutFault& fault) {
        result.message = faulty(fault.text);
    }
    return result;
}

// A path that is not a regular file, such as a folder or nothing at all, is reported with missing
// set. A file that exists but cannot be opened gets a message only, with missing left unset.
TTicketLayoutLoad LoadTicketLayout(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile()) {
        TTicketLayoutLoad result;
        result.missing = true;
        result.message =
            Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "准考证制作文件丢失！")) + path;
        return result;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        TTicketLayoutLoad result;
        result.message =
            Text(QT_TRANSLATE_NOOP("tallisk::TTicketLayout", "准考证制作文件 %1 无法读取：%2"))
                .arg(path, file.errorString());
        return result;
    }
    return ParseTicketLayout(file.readAll(), path);
}

// Copies the text between matches and replaces each placeholder. Example: "考场:{room} {seat}" with
// an empty room and seat "1" gives "考场:" + the unassigned text + " 1".
QString FillTicketText(const QString& text, const TTicketStudent& student) {
    QString result;
    qsizetype from = 0;
    for (auto it = placeholderPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += text.mid(from, match.capturedStart() - from);
        const QString name = match.captured(1);
        if (name == QLatin1String("room")) {
            // A room of only spaces also counts as unassigned, but any other room is inserted as
            // stored, without trimming.
            result += student.room.trimmed().isEmpty() ? QString::fromUtf8(kUnassignedRoom)
                                                       : student.room;
        } else if (name == QLatin1String("seat")) {
            result += student.seat;
        } else if (name == QLatin1String("class")) {
            result += student.className;
        } else if (name == QLatin1String("name")) {
            result += student.name;
        } else if (name == QLatin1String("number")) {
            result += student.number;
        } else {
            // A name outside the five is kept as written, braces included. Layouts parsed here
            // never contain such names, but FillTicketText accepts any text.
            result += match.captured();
        }
        from = match.capturedEnd();
    }
    return result + text.mid(from);
}

}  // namespace tallisk
