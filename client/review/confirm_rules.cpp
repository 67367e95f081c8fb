#include "review/confirm_rules.h"

#include "pipeline/paper_states.h"
#include "review/answer_list.h"

#include <QHash>

namespace tallisk {

namespace {

bool IsOpen(const QString& answer) {
    return IsOpenAnswer(answer) || answer.contains(u'*') || answer.contains(u'?');
}

// "*" stands for an empty answer as the stored text writes it.
QString Normalised(const QString& answer) {
    const QString text = answer.trimmed().toUpper();
    return text.isEmpty() ? QStringLiteral("*") : text;
}

}  // namespace

QStringList OpenAnswersToAsk(const QString& heldState, const QString& answersAsRead,
                             const QString& answersNow) {
    const bool heldForDoubt =
        heldState.startsWith(QString::fromUtf8(PaperStates::kDoubtfulMarks).left(4));  // "116-"
    QHash<QString, QString> read;
    if (heldForDoubt) {
        for (const TAnswerRow& row : SplitAnswers(answersAsRead)) {
            read.insert(row.number.trimmed(), Normalised(row.answer));
        }
    }
    QStringList ask;
    for (const TAnswerRow& row : SplitAnswers(answersNow)) {
        const QString number = row.number.trimmed();
        if (!IsOpen(row.answer)) {
            continue;
        }
        const auto asRead = read.constFind(number);
        if (asRead != read.cend() && *asRead == Normalised(row.answer)) {
            continue;
        }
        ask.append(number);
    }
    return ask;
}

}  // namespace tallisk
