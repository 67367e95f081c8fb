#include "review/answer_list.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace tallisk {

QList<TAnswerRow> SplitAnswers(const QString& paperAnswer) {
    QList<TAnswerRow> rows;
    for (const QString& piece : paperAnswer.split(u',')) {
        const QString entry = piece.trimmed();
        if (entry.isEmpty()) {
            continue;
        }
        const qsizetype dot = entry.indexOf(u'.');
        if (dot < 0) {
            rows.append({entry, QString()});
        } else {
            rows.append({entry.left(dot), entry.mid(dot + 1)});
        }
    }
    return rows;
}

QString CollectAnswers(const QList<TAnswerRow>& rows) {
    QStringList entries;
    entries.reserve(rows.size());
    for (const TAnswerRow& row : rows) {
        const QString answer = row.answer.trimmed();
        entries.append(row.number.trimmed() + u'.' +
                       (answer.isEmpty() ? QStringLiteral("*") : answer));
    }
    return entries.join(u',').toUpper();
}

int AddAnswerRange(QList<TAnswerRow>& rows, int first, int last) {
    int added = 0;
    for (int number = first; number <= last; ++number) {
        const QString text = QString::number(number);
        const bool present = std::any_of(rows.cbegin(), rows.cend(), [&](const TAnswerRow& row) {
            return row.number.trimmed() == text;
        });
        if (!present) {
            rows.append({text, QString()});
            ++added;
        }
    }
    return added;
}

bool IsOpenAnswer(const QString& cell) {
    const QString text = cell.trimmed();
    return text.isEmpty() || text == u'*' || text == u'?';
}

bool HasOpenAnswers(const QString& paperAnswer) {
    return paperAnswer.contains(u'?') || paperAnswer.contains(u'*');
}

QString CleanAnswerCell(const QString& typed, const QString& options) {
    const QString upper = typed.toUpper();
    QString kept;
    for (const QChar option : options.toUpper()) {
        if (upper.contains(option) && !kept.contains(option)) {
            kept.append(option);
        }
    }
    if (kept.isEmpty() && upper.contains(u'*')) {
        return QStringLiteral("*");
    }
    return kept;
}

QString AllOptionLetters() {
    return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

QHash<QString, QString> OptionLettersByQuestion(const QString& templateText) {
    QHash<QString, QString> letters;
    const QJsonObject root = QJsonDocument::fromJson(templateText.toUtf8()).object();
    for (const QJsonValue& side : root.value(QLatin1String("s_Infos")).toArray()) {
        for (const QJsonValue& group :
             side.toObject().value(QLatin1String("sub_Infos")).toArray()) {
            for (const QJsonValue& value :
                 group.toObject().value(QLatin1String("sub_Items")).toArray()) {
                const QJsonObject item = value.toObject();
                const QJsonValue numberValue = item.value(QLatin1String("sub_Item_Num"));
                const QString number = numberValue.isDouble() ? QString::number(numberValue.toInt())
                                                              : numberValue.toString().trimmed();
                QString& known = letters[number];
                for (const QString& option :
                     item.value(QLatin1String("sub_Item_Ps")).toString().split(u';')) {
                    const QString label = option.section(u':', 0, 0).trimmed().toUpper();
                    if (label.size() == 1 && label[0].isLetter() && !known.contains(label)) {
                        known.append(label);
                    }
                }
            }
        }
    }
    return letters;
}

}  // namespace tallisk
