#include "roster/xlsx_reader.h"

#include "roster/xlsx_number_format.h"
#include "roster/zip_archive.h"

#include <QDir>
#include <QHash>
#include <QList>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

namespace tallisk {

namespace {

constexpr int kMaxColumns = 16384;  // XFD, the widest sheet a workbook can hold
constexpr int kMaxRows = 1048576;

// Elements and attributes are compared by local name: transitional and strict
// workbooks use different namespaces, and writers choose their own prefixes.
bool HasLocalName(const char* name, const char* local) {
    const char* colon = std::strrchr(name, ':');
    return std::strcmp(colon != nullptr ? colon + 1 : name, local) == 0;
}

pugi::xml_node Child(const pugi::xml_node& parent, const char* local) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && HasLocalName(child.name(), local)) {
            return child;
        }
    }
    return {};
}

template <typename Visit>
void ForEachChild(const pugi::xml_node& parent, const char* local, Visit visit) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && HasLocalName(child.name(), local)) {
            visit(child);
        }
    }
}

pugi::xml_attribute Attribute(const pugi::xml_node& node, const char* local) {
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        if (HasLocalName(attribute.name(), local)) {
            return attribute;
        }
    }
    return {};
}

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class TPackage {
  public:
    explicit TPackage(const TZipArchive& zip) : zip_(zip) {}

    bool parse(const QString& part, pugi::xml_document* document, QString* error) const {
        QByteArray bytes;
        if (!zip_.read(part, &bytes, error)) {
            return false;
        }
        // Whitespace-only text is kept where it is an element's only content:
        // a rich-text run of one space is part of the string.
        const pugi::xml_parse_result result =
            document->load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()),
                                  pugi::parse_default | pugi::parse_ws_pcdata_single);
        if (!result) {
            *error = part + QStringLiteral(" is damaged XML (") + Text(result.description()) +
                     QStringLiteral(" at byte %1)").arg(result.offset);
            return false;
        }
        return true;
    }

    // Relationship type suffix (e.g. "/worksheet") -> target part, from the
    // relationships of `source` ("" for the package's own).
    struct TRelationship {
        QString type;
        QString target;
    };
    bool relationships(const QString& source, QHash<QString, TRelationship>* byId,
                       QString* error) const {
        const qsizetype slash = source.lastIndexOf(u'/');
        const QString folder = slash >= 0 ? source.left(slash + 1) : QString();
        const QString relsPart =
            folder + QStringLiteral("_rels/") + source.mid(slash + 1) + QStringLiteral(".rels");
        if (!zip_.contains(relsPart)) {
            return true;
        }
        pugi::xml_document document;
        if (!parse(relsPart, &document, error)) {
            return false;
        }
        ForEachChild(Child(document, "Relationships"), "Relationship", [&](pugi::xml_node rel) {
            if (QLatin1String(Attribute(rel, "TargetMode").value()) == QLatin1String("External")) {
                return;
            }
            QString target = Text(Attribute(rel, "Target").value());
            target = target.startsWith(u'/') ? target.mid(1) : folder + target;
            byId->insert(Text(Attribute(rel, "Id").value()),
                         {Text(Attribute(rel, "Type").value()), QDir::cleanPath(target)});
        });
        return true;
    }

  private:
    const TZipArchive& zip_;
};

QString FirstTargetOfType(const QHash<QString, TPackage::TRelationship>& relationships,
                          const QString& typeSuffix) {
    for (const TPackage::TRelationship& rel : relationships) {
        if (rel.type.endsWith(typeSuffix)) {
            return rel.target;
        }
    }
    return QString();
}

// The text of a shared string item or an inline string: its plain text, or
// its rich-text runs joined; phonetic guides (rPh) are not part of it.
QString StringItemText(const pugi::xml_node& item) {
    QString text;
    for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        if (HasLocalName(child.name(), "t")) {
            text += Text(child.text().get());
        } else if (HasLocalName(child.name(), "r")) {
            text += Text(Child(child, "t").text().get());
        }
    }
    return DecodeOoxmlEscapes(text);
}

bool ReadSharedStrings(const TPackage& package, const QString& part, QStringList* strings,
                       QString* error) {
    pugi::xml_document document;
    if (!package.parse(part, &document, error)) {
        return false;
    }
    ForEachChild(Child(document, "sst"), "si",
                 [&](pugi::xml_node item) { strings->append(StringItemText(item)); });
    return true;
}

// The number format code of each cell style index.
bool ReadCellFormats(const TPackage& package, const QString& part, QStringList* formats,
                     QString* error) {
    pugi::xml_document document;
    if (!package.parse(part, &document, error)) {
        return false;
    }
    const pugi::xml_node styleSheet = Child(document, "styleSheet");
    QHash<int, QString> custom;
    ForEachChild(Child(styleSheet, "numFmts"), "numFmt", [&](pugi::xml_node format) {
        custom.insert(Attribute(format, "numFmtId").as_int(-1),
                      Text(Attribute(format, "formatCode").value()));
    });
    ForEachChild(Child(styleSheet, "cellXfs"), "xf", [&](pugi::xml_node xf) {
        const int id = Attribute(xf, "numFmtId").as_int(0);
        formats->append(custom.contains(id) ? custom.value(id) : BuiltInNumberFormat(id));
    });
    return true;
}

class TSheetParser {
  public:
    TSheetParser(const QStringList& sharedStrings, const QStringList& formats, bool date1904)
        : sharedStrings_(sharedStrings), formats_(formats), date1904_(date1904) {}

    bool parse(const pugi::xml_document& document, QList<TSheetRow>* rows, QString* error) {
        const pugi::xml_node sheetData = Child(Child(document, "worksheet"), "sheetData");
        int nextRow = 1;
        bool ok = true;
        ForEachChild(sheetData, "row", [&](pugi::xml_node row) {
            if (!ok) {
                return;
            }
            const pugi::xml_attribute number = Attribute(row, "r");
            TSheetRow sheetRow;
            sheetRow.number = number ? number.as_int(0) : nextRow;
            if (sheetRow.number < 1 || sheetRow.number > kMaxRows) {
                *error = QStringLiteral("the first worksheet has a bad row number (damaged)");
                ok = false;
                return;
            }
            nextRow = sheetRow.number + 1;
            ok = readCells(row, &sheetRow, error);
            rows->append(sheetRow);
        });
        if (ok) {
            std::stable_sort(
                rows->begin(), rows->end(),
                [](const TSheetRow& a, const TSheetRow& b) { return a.number < b.number; });
        }
        return ok;
    }

  private:
    bool readCells(const pugi::xml_node& row, TSheetRow* sheetRow, QString* error) {
        int nextColumn = 0;
        bool ok = true;
        ForEachChild(row, "c", [&](pugi::xml_node cell) {
            if (!ok) {
                return;
            }
            int column = nextColumn;
            const pugi::xml_attribute reference = Attribute(cell, "r");
            int referencedRow = 0;
            if (reference &&
                !ParseCellReference(Text(reference.value()), &column, &referencedRow)) {
                *error = QStringLiteral(
                             "the first worksheet has a bad cell reference \"%1\" "
                             "(damaged)")
                             .arg(Text(reference.value()));
                ok = false;
                return;
            }
            nextColumn = column + 1;
            QString value;
            bool number = false;
            if (!cellText(cell, &value, &number, error)) {
                ok = false;
                return;
            }
            value = value.trimmed();
            if (value.isEmpty()) {
                return;
            }
            if (sheetRow->cells.size() <= column) {
                sheetRow->cells.resize(column + 1);
            }
            sheetRow->cells[column] = value;
            if (number) {
                sheetRow->numberColumns.append(column);
            }
        });
        // Cells may come in any column order, a column even twice; the list
        // ascends without repeats.
        std::sort(sheetRow->numberColumns.begin(), sheetRow->numberColumns.end());
        sheetRow->numberColumns.erase(
            std::unique(sheetRow->numberColumns.begin(), sheetRow->numberColumns.end()),
            sheetRow->numberColumns.end());
        return ok;
    }

    // `number`: the cell holds a number (shown through its format).
    bool cellText(const pugi::xml_node& cell, QString* value, bool* number, QString* error) const {
        const QString type = Text(Attribute(cell, "t").value());
        const QString stored = Text(Child(cell, "v").text().get());
        if (type == QLatin1String("s")) {
            bool isIndex = false;
            const qsizetype index = stored.trimmed().toLongLong(&isIndex);
            if (stored.trimmed().isEmpty()) {
                return true;
            }
            if (!isIndex || index < 0 || index >= sharedStrings_.size()) {
                *error = QStringLiteral(
                             "a cell refers to shared string \"%1\", but the workbook "
                             "has %2 (damaged)")
                             .arg(stored)
                             .arg(sharedStrings_.size());
                return false;
            }
            *value = sharedStrings_[index];
        } else if (type == QLatin1String("inlineStr")) {
            *value = StringItemText(Child(cell, "is"));
        } else if (type == QLatin1String("b")) {
            *value = stored.trimmed().isEmpty()
                         ? QString()
                         : (stored.trimmed() == QLatin1String("0") ? QStringLiteral("FALSE")
                                                                   : QStringLiteral("TRUE"));
        } else if (type == QLatin1String("str") || type == QLatin1String("e") ||
                   type == QLatin1String("d")) {
            *value = DecodeOoxmlEscapes(stored);
        } else {
            const int style = Attribute(cell, "s").as_int(0);
            *value = FormatXlsxNumber(stored, formats_.value(style), date1904_);
            *number = true;
        }
        return true;
    }

    const QStringList& sharedStrings_;
    const QStringList& formats_;
    const bool date1904_;
};

}  // namespace

bool ParseCellReference(const QString& reference, int* column, int* row) {
    qsizetype i = 0;
    int letters = 0;
    int col = 0;
    while (i < reference.size() && reference[i].isLetter() && reference[i].toLatin1() != 0) {
        const char c = static_cast<char>(reference[i].toUpper().toLatin1());
        if (c < 'A' || c > 'Z' || ++letters > 3) {
            return false;
        }
        col = col * 26 + (c - 'A' + 1);
        ++i;
    }
    bool isNumber = false;
    const int number = reference.mid(i).toInt(&isNumber);
    if (letters == 0 || col > kMaxColumns || !isNumber || number < 1 || number > kMaxRows ||
        !reference[i].isDigit()) {
        return false;
    }
    *column = col - 1;
    *row = number;
    return true;
}

QString DecodeOoxmlEscapes(const QString& text) {
    if (!text.contains(QLatin1String("_x"))) {
        return text;
    }
    QString decoded;
    decoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            const QString digits = text.mid(i + 2, 4);
            const bool isHex = std::all_of(digits.begin(), digits.end(), [](QChar c) {
                return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
            });
            if (isHex) {
                decoded += QChar(digits.toUShort(nullptr, 16));
                i += 6;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

TSheetRead ReadXlsxSheet(const QString& path) {
    const TZipArchive zip(path);
    if (!zip.isOpen()) {
        return SheetFailure(zip.openError());
    }
    const TPackage package(zip);
    QString error;

    QHash<QString, TPackage::TRelationship> packageRels;
    if (!package.relationships(QString(), &packageRels, &error)) {
        return SheetFailure(error);
    }
    QString workbookPart = FirstTargetOfType(packageRels, QStringLiteral("/officeDocument"));
    if (workbookPart.isEmpty()) {
        workbookPart = QStringLiteral("xl/workbook.xml");
    }
    if (!zip.contains(workbookPart)) {
        return SheetFailure(QStringLiteral("not an Excel workbook (no ") + workbookPart + u')');
    }
    pugi::xml_document workbook;
    if (!package.parse(workbookPart, &workbook, &error)) {
        return SheetFailure(error);
    }
    QHash<QString, TPackage::TRelationship> workbookRels;
    if (!package.relationships(workbookPart, &workbookRels, &error)) {
        return SheetFailure(error);
    }

    // The first sheet in workbook order that is a worksheet (a chart sheet
    // holds no cells).
    QString sheetPart;
    ForEachChild(Child(Child(workbook, "workbook"), "sheets"), "sheet", [&](pugi::xml_node sheet) {
        const TPackage::TRelationship rel =
            workbookRels.value(Text(Attribute(sheet, "id").value()));
        if (sheetPart.isEmpty() && rel.type.endsWith(QLatin1String("/worksheet"))) {
            sheetPart = rel.target;
        }
    });
    if (sheetPart.isEmpty()) {
        return SheetFailure(QStringLiteral("the workbook has no worksheet"));
    }

    QStringList sharedStrings;
    const QString stringsPart = FirstTargetOfType(workbookRels, QStringLiteral("/sharedStrings"));
    if (!stringsPart.isEmpty() &&
        !ReadSharedStrings(package, stringsPart, &sharedStrings, &error)) {
        return SheetFailure(error);
    }
    QStringList formats;
    const QString stylesPart = FirstTargetOfType(workbookRels, QStringLiteral("/styles"));
    if (!stylesPart.isEmpty() && !ReadCellFormats(package, stylesPart, &formats, &error)) {
        return SheetFailure(error);
    }

    pugi::xml_document sheet;
    if (!package.parse(sheetPart, &sheet, &error)) {
        return SheetFailure(error);
    }
    TSheetRead read;
    const QString date1904 =
        Text(Attribute(Child(Child(workbook, "workbook"), "workbookPr"), "date1904").value());
    TSheetParser parser(sharedStrings, formats,
                        date1904 == QLatin1String("1") || date1904 == QLatin1String("true"));
    if (!parser.parse(sheet, &read.rows, &read.error)) {
        return read;
    }
    read.ok = true;
    return read;
}

}  // namespace tallisk
