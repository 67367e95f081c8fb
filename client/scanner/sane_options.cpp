#include "scanner/sane_options.h"

#include "foundation/log_categories.h"
#include "scanner/sane_library.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tallisk {

namespace {

QString Text(SANE_String_Const text) {
    return text ? QString::fromUtf8(text) : QString();
}

QString UnitText(SANE_Unit unit) {
    switch (unit) {
        case SANE_UNIT_PIXEL:
            return QStringLiteral("px");
        case SANE_UNIT_BIT:
            return QStringLiteral("bit");
        case SANE_UNIT_MM:
            return QStringLiteral("mm");
        case SANE_UNIT_DPI:
            return QStringLiteral("dpi");
        case SANE_UNIT_PERCENT:
            return QStringLiteral("%");
        case SANE_UNIT_MICROSECOND:
            return QStringLiteral("µs");
        default:
            return QString();
    }
}

bool IsArray(const SANE_Option_Descriptor& d) {
    return (d.type == SANE_TYPE_BOOL || d.type == SANE_TYPE_INT || d.type == SANE_TYPE_FIXED) &&
           d.size > SANE_Int(sizeof(SANE_Word));
}

double Number(SANE_Value_Type type, SANE_Word word) {
    return type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
}

TScannerOption::Kind KindOf(SANE_Value_Type type) {
    switch (type) {
        case SANE_TYPE_BOOL:
            return TScannerOption::Bool;
        case SANE_TYPE_INT:
            return TScannerOption::Int;
        case SANE_TYPE_FIXED:
            return TScannerOption::Fixed;
        case SANE_TYPE_BUTTON:
            return TScannerOption::Button;
        case SANE_TYPE_GROUP:
            return TScannerOption::Group;
        default:
            return TScannerOption::String;
    }
}

void ReadConstraint(const SANE_Option_Descriptor& d, TScannerOption& option) {
    switch (d.constraint_type) {
        case SANE_CONSTRAINT_RANGE:
            if (d.constraint.range) {
                option.hasRange = true;
                option.minimum = Number(d.type, d.constraint.range->min);
                option.maximum = Number(d.type, d.constraint.range->max);
                option.step = Number(d.type, d.constraint.range->quant);
            }
            break;
        case SANE_CONSTRAINT_WORD_LIST:
            if (d.constraint.word_list) {
                // The first word counts the ones after it.
                for (SANE_Int i = 1; i <= d.constraint.word_list[0]; ++i) {
                    option.values.append(Number(d.type, d.constraint.word_list[i]));
                }
            }
            break;
        case SANE_CONSTRAINT_STRING_LIST:
            if (d.constraint.string_list) {
                for (const SANE_String_Const* s = d.constraint.string_list; *s; ++s) {
                    option.choices.append(Text(*s));
                }
            }
            break;
        default:
            break;
    }
}

QVariant ReadValue(SANE_Handle handle, SANE_Int index, const SANE_Option_Descriptor& d) {
    if (!(d.cap & SANE_CAP_SOFT_DETECT) || d.type == SANE_TYPE_BUTTON ||
        d.type == SANE_TYPE_GROUP) {
        return QVariant();
    }
    std::vector<char> buffer(std::max<std::size_t>(d.size, sizeof(SANE_Word)) + 1, 0);
    if (sane_control_option(handle, index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) !=
        SANE_STATUS_GOOD) {
        return QVariant();  // an inactive option may refuse to be read
    }
    const SANE_Word word = *reinterpret_cast<const SANE_Word*>(buffer.data());
    switch (d.type) {
        case SANE_TYPE_BOOL:
            return QVariant(word == SANE_TRUE);
        case SANE_TYPE_INT:
            return QVariant(int(word));
        case SANE_TYPE_FIXED:
            return QVariant(SANE_UNFIX(word));
        default:
            return QVariant(QString::fromUtf8(buffer.data()));
    }
}

// The option's index, or 0 (option 0 is the option count, never named).
SANE_Int IndexOf(SANE_Handle handle, const QByteArray& name) {
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, i);
        if (!d) {
            return 0;
        }
        if (d->type != SANE_TYPE_GROUP && d->name && name == d->name) {
            return i;
        }
    }
}

}  // namespace

QList<TScannerOption> ReadSaneOptions(SANE_Handle handle) {
    QList<TScannerOption> options;
    QString group;
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, i);
        if (!d) {
            break;
        }
        TScannerOption option;
        option.kind = KindOf(d->type);
        option.title = Text(d->title);
        option.description = Text(d->desc);
        if (d->type == SANE_TYPE_GROUP) {
            group = option.title;
            option.group = group;
            option.settable = false;
            options.append(option);
            continue;
        }
        option.name = Text(d->name);
        if (option.name.isEmpty() || IsArray(*d)) {
            continue;
        }
        option.group = group;
        option.unit = UnitText(d->unit);
        option.active = SANE_OPTION_IS_ACTIVE(d->cap);
        option.settable = SANE_OPTION_IS_SETTABLE(d->cap);
        ReadConstraint(*d, option);
        option.value = ReadValue(handle, i, *d);
        options.append(option);
    }
    return options;
}

bool WriteSaneOption(SANE_Handle handle, const QString& name, const QVariant& value,
                     QString* error) {
    const SANE_Int index = IndexOf(handle, name.toUtf8());
    const SANE_Option_Descriptor* d = index ? sane_get_option_descriptor(handle, index) : nullptr;
    if (!d) {
        if (error) {
            *error = QStringLiteral("扫描仪没有设置项“%1”").arg(name);
        }
        return false;
    }
    const QString title = Text(d->title).isEmpty() ? name : Text(d->title);
    if (!SANE_OPTION_IS_SETTABLE(d->cap) || !SANE_OPTION_IS_ACTIVE(d->cap)) {
        if (error) {
            *error = QStringLiteral("扫描仪设置项“%1”当前不可修改").arg(title);
        }
        return false;
    }
    std::vector<char> buffer(std::max<std::size_t>(d->size, sizeof(SANE_Word)), 0);
    SANE_Word* word = reinterpret_cast<SANE_Word*>(buffer.data());
    switch (d->type) {
        case SANE_TYPE_BOOL:
            *word = value.toBool() ? SANE_TRUE : SANE_FALSE;
            break;
        case SANE_TYPE_INT:
            *word = SANE_Word(std::lround(value.toDouble()));
            break;
        case SANE_TYPE_FIXED:
            *word = SANE_FIX(value.toDouble());
            break;
        case SANE_TYPE_STRING: {
            const QByteArray text = value.toString().toUtf8();
            if (text.size() >= d->size) {
                if (error) {
                    *error =
                        QStringLiteral("扫描仪设置项“%1”的值 %2 过长").arg(title, value.toString());
                }
                return false;
            }
            std::copy(text.cbegin(), text.cend(), buffer.begin());
            break;
        }
        default:
            break;
    }
    SANE_Int info = 0;
    const SANE_Status status =
        sane_control_option(handle, index, SANE_ACTION_SET_VALUE,
                            d->type == SANE_TYPE_BUTTON ? nullptr : buffer.data(), &info);
    qCDebug(lcScanner) << "option" << name << "set to" << value << "->" << sane_strstatus(status);
    if (status != SANE_STATUS_GOOD) {
        if (error) {
            *error = QStringLiteral("扫描仪不接受设置项“%1”的值 %2：%3")
                         .arg(title, value.toString(), SaneStatusText(status));
        }
        return false;
    }
    return true;
}

}  // namespace tallisk
