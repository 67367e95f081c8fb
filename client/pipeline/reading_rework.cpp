/*
 * Turns a recogniser's JSON reading and the template's JSON into a paper's answer text and fields,
 * and then decides the paper's state. TemplateItems flattens the template into numbered items with
 * option labels. The two Rework functions pair reading entries with those items by position,
 * collect answers in TResultLines and write them as "number.labels" joined by commas. Any
 * exception inside a rework is caught by Guarded, logged and turned into an error state.
 * DecidePaperState works on the filled paper and relies on MinSubjectMatchingRate, UnfilledCount
 * and the state text the rework left.
 */
#include "pipeline/reading_rework.h"

#include "foundation/common.h"
#include "foundation/log.h"
#include "pipeline/paper_states.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPair>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tallisk {

namespace {

// Mapping errors are std::runtime_error, so Guarded's std::exception handler reports their text.
std::runtime_error MappingError(const QString& message) {
    return std::runtime_error(message.toStdString());
}

// Blank text throws before parsing. Valid JSON that is not an object, such as an array, also
// throws.
QJsonObject ParseObject(const QString& text, const QString& what) {
    if (text.trimmed().isEmpty()) {
        throw MappingError(what + QStringLiteral("为空"));
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw MappingError(what + QStringLiteral("不是有效的JSON:") + error.errorString());
    }
    return document.object();
}

// A member as text, whether the document holds it as a string or a number.
QString TextOf(const QJsonValue& value) {
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Whole numbers below 9e15 in magnitude print without a fraction: 12345.0 gives "12345".
        // Others use up to 15 significant digits: 0.5 gives "0.5" and 1e16 gives "1e+16".
        if (std::trunc(number) == number && std::abs(number) < 9.0e15) {
            return QString::number(static_cast<qint64>(number));
        }
        return QString::number(number, 'g', 15);
    }
    // Booleans, arrays, objects, null and missing members give a null text.
    return QString();
}

// The lowest of the reading's "d_SubjectMatchingRate" texts, `none` when it
// has none below it.
double LowestRate(const QJsonObject& reading, double none) {
    QStringList rates;
    // Example: "95.5;88" gives 88. Texts that are not numbers are skipped, and a rate not below
    // `none` (with none 100, a rate of 120) is never chosen.
    SplitText(QStringLiteral(";"), QStringLiteral(" "),
              TextOf(reading.value(QStringLiteral("d_SubjectMatchingRate"))), rates);
    double lowest = none;
    for (const QString& rateText : rates) {
        bool ok = false;
        const double rate = rateText.trimmed().toDouble(&ok);
        if (ok && rate < lowest) {
            lowest = rate;
        }
    }
    return lowest;
}

int IntegerOf(const QJsonValue& value) {
    if (value.isDouble()) {
        // Numbers are truncated toward zero, so 2.9 gives 2. Texts are parsed as trimmed decimals,
        // and anything unparsable gives 0.
        return static_cast<int>(value.toDouble());
    }
    bool ok = false;
    const int number = TextOf(value).trimmed().toInt(&ok);
    return ok ? number : 0;
}

// The result entries of a mapping: "number=marks" lines in the order they were
// first named, looked up by name ignoring case. Setting an empty value removes
// the entry.
class TResultLines {
  public:
    QString value(const QString& name) const {
        // The lookup ignores case, so "a1" finds an entry stored as "A1". A missing name gives a
        // null text.
        const int at = indexOf(name);
        return at < 0 ? QString() : lines_[at].second;
    }
    void setValue(const QString& name, const QString& value) {
        const int at = indexOf(name);
        // Because empty means removal, appending no labels to a name not yet present adds nothing.
        if (value.isEmpty()) {
            if (at >= 0) {
                lines_.removeAt(at);
            }
        } else if (at >= 0) {
            // Replacing keeps the entry's first position and its first spelling of the name.
            lines_[at].second = value;
        } else {
            lines_.append({name, value});
        }
    }
    // "1.A,2.BD,3.*": the entries with "?" (unreadable) shown as "*".
    QString answerText() const {
        // Example: entries 1→A, 2→BD and 3→? join as "1=A\n2=BD\n3=?" and come out as
        // "1.A,2.BD,3.*". The replacements act on the whole text, so a '=' or '?' inside a name or
        // value changes too.
        QStringList lines;
        for (const auto& [name, value] : lines_) {
            lines.append(name + u'=' + value);
        }
        QString text = lines.join(u'\n').trimmed();
        text.replace(u'=', u'.');
        text.replace(u'\n', u',');
        text.replace(u'?', u'*');
        return text;
    }

  private:
    int indexOf(const QString& name) const {
        for (int i = 0; i < lines_.size(); ++i) {
            if (lines_[i].first.compare(name, Qt::CaseInsensitive) == 0) {
                return i;
            }
        }
        return -1;
    }
    QList<QPair<QString, QString>> lines_;
};

// The labels of the options marked "1"; a mark beyond the item's last label
// has no option to name and is left out.
QString MarkedLabels(const QString& marks, const QString& labels) {
    QString chosen;
    // Example: marks "0110" with labels "ABCD" give "BC". Marks "00001" give "", because the fifth
    // mark has no label. Any character other than '1' counts as unmarked.
    for (qsizetype p = 0; p < marks.size() && p < labels.size(); ++p) {
        if (marks[p] == u'1') {
            chosen += labels[p];
        }
    }
    return chosen;
}

void RequireItem(const QList<TTemplateItem>& items, qsizetype position) {
    // `position` is zero-based but shown one-based. With 5 items, position 5 is reported as item 6
    // of 5.
    if (position >= items.size()) {
        throw MappingError(QStringLiteral("识别结果第%1项在模板中没有对应的题目(模板共%2题)")
                               .arg(position + 1)
                               .arg(items.size()));
    }
}

// The members both reading forms share.
void ReadCommonMembers(const QJsonObject& reading, TScanPaper& paper) {
    paper.StudentNumber = TextOf(reading.value(QStringLiteral("d_Zkz")));
    paper.NoneFlag = IntegerOf(reading.value(QStringLiteral("d_miss")));
    const QString info = TextOf(reading.value(QStringLiteral("d_Info")));
    // The message goes into PaperState, in parentheses, only when d_Code is not the text "1" and
    // the message is non-empty. Otherwise PaperState keeps what it held.
    if (TextOf(reading.value(QStringLiteral("d_Code"))) != QLatin1String("1") && !info.isEmpty()) {
        paper.PaperState = u'(' + info + u')';
    }
}

template <class Body>
void Guarded(const char* method, const QString& logPrefix, TScanPaper& paper, Body&& body) {
    QString message;
    try {
        // A normal return logs nothing and leaves the state alone.
        body();
        return;
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = QStringLiteral("unknown error");
    }
    WriteLog(QStringLiteral("TDetectObjJSON.") + QLatin1String(method), logPrefix + message,
             LogError);
    // Fields the body set before it threw stay set. Only PaperState is overwritten, with the error
    // prefix and the message.
    paper.PaperState = QLatin1String(PaperStates::kDetectErrorPrefix) + message;
}

}  // namespace

QList<TTemplateItem> TemplateItems(const QString& templateJson) {
    const QJsonObject root = ParseObject(templateJson, QStringLiteral("模板"));
    QList<TTemplateItem> items;
    // A missing array reads as empty, so a template object without sides gives an empty list
    // instead of an error.
    const QJsonArray sides = root.value(QStringLiteral("s_Infos")).toArray();
    for (const QJsonValue& side : sides) {
        const QJsonArray groups = side.toObject().value(QStringLiteral("sub_Infos")).toArray();
        for (const QJsonValue& group : groups) {
            const QJsonArray groupItems =
                group.toObject().value(QStringLiteral("sub_Items")).toArray();
            for (const QJsonValue& itemValue : groupItems) {
                const QJsonObject item = itemValue.toObject();
                QStringList parts;
                SplitText(QStringLiteral(",:;"), QStringLiteral(" "),
                          TextOf(item.value(QStringLiteral("sub_Item_Ps"))), parts);
                TTemplateItem entry;
                entry.number = TextOf(item.value(QStringLiteral("sub_Item_Num")));
                // "A:x,y;B:x,y" splits into A,x,y,B,x,y, and taking every third part from the
                // first gives the labels "AB".
                for (qsizetype i = 0; i < parts.size(); i += 3) {
                    entry.labels += parts[i];
                }
                items.append(entry);
            }
        }
    }
    return items;
}

void ReworkDetectJSON_2(const QString& templateJson, TScanPaper& paper) {
    Guarded("ReworkDetectJSON_2", QStringLiteral("再处理识别2JSON异常:"), paper, [&] {
        const QJsonObject reading = ParseObject(paper.DetectJson, QStringLiteral("识别结果"));
        ReadCommonMembers(reading, paper);

        QString answer = TextOf(reading.value(QStringLiteral("d_Answer")));
        // "1.A,2.BD" becomes the lines "1=A" and "2=BD". A blank answer gives no lines at all.
        answer.replace(u'.', u'=');
        answer.replace(u',', u'\n');
        answer = answer.trimmed();
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        const QStringList answerLines = answer.isEmpty() ? QStringList() : answer.split(lineBreak);

        const QList<TTemplateItem> items = TemplateItems(templateJson);
        const auto isTemplateNumber = [&items](const QString& number) {
            for (const TTemplateItem& item : items) {
                if (item.number.compare(number, Qt::CaseInsensitive) == 0) {
                    return true;
                }
            }
            return false;
        };

        TResultLines result;
        for (qsizetype n = 0; n < answerLines.size(); ++n) {
            // One line more than the template has items throws, and Guarded turns that into the
            // error state.
            RequireItem(items, n);
            const QString& line = answerLines[n];
            // A line without '=' gets a null number and null marks, so it falls to the copy branch
            // and adds nothing.
            const qsizetype equals = line.indexOf(u'=');
            const QString number = equals < 0 ? QString() : line.left(equals);
            const QString marks = equals < 0 ? QString() : line.mid(equals + 1);
            // Lines whose marks are "?" or whose number names no template item are kept as read.
            // Empty marks remove the entry instead.
            if (marks != QLatin1String("?") && isTemplateNumber(number)) {
                // Answers and template items are paired by position.
                const TTemplateItem& item = items[n];
                // The entry is named by the reading's number, but the labels come from the item at
                // the same position. For example, "3=0100" against labels "ABCD" gives "B", and a
                // repeated number accumulates its labels.
                result.setValue(number, result.value(number) + MarkedLabels(marks, item.labels));
                // This checks the entry under the item's own number, which may differ from the
                // reading's. If it is empty, as after "3=0000", it becomes "*".
                if (result.value(item.number).isEmpty()) {
                    result.setValue(item.number, QStringLiteral("*"));
                }
            } else {
                result.setValue(number, marks);
            }
        }
        paper.PaperAnswer = result.answerText();
    });
}

double MinSubjectMatchingRateOf(const QString& detectJson) {
    // Text that does not parse gives an empty object, whose d_Type reads as 0, so the result is
    // 100.0 and nothing is thrown.
    const QJsonObject reading = QJsonDocument::fromJson(detectJson.toUtf8()).object();
    if (IntegerOf(reading.value(QStringLiteral("d_Type"))) != 3) {
        return 100.0;
    }
    return LowestRate(reading, 100.0);
}

void ReworkDetectJSON_3(const QString& templateJson, TScanPaper& paper) {
    Guarded("ReworkDetectJSON_3", QStringLiteral("再处理识别3JSON异常:"), paper, [&] {
        const QJsonObject reading = ParseObject(paper.DetectJson, QStringLiteral("识别结果"));
        ReadCommonMembers(reading, paper);

        // The rate only ever goes down: a lower value already on the paper is kept.
        paper.MinSubjectMatchingRate =
            std::min(paper.MinSubjectMatchingRate, LowestRate(reading, 100.0));

        // Items the library did not read have empty texts, which SplitText
        // drops: the kept texts pair with the template items in order.
        QStringList marksTexts;
        // Example: "0010;1000;;0100" gives three texts, which pair with the first three template
        // items.
        SplitText(QStringLiteral(";"), QStringLiteral(" "),
                  TextOf(reading.value(QStringLiteral("d_Answer"))), marksTexts);

        const QList<TTemplateItem> items = TemplateItems(templateJson);
        TResultLines result;
        for (qsizetype n = 0; n < marksTexts.size(); ++n) {
            RequireItem(items, n);
            const TTemplateItem& item = items[n];
            const QString& marks = marksTexts[n];
            // An unreadable item keeps "?", which answerText shows as "*".
            if (marks == QLatin1String("?")) {
                result.setValue(item.number, marks);
                continue;
            }
            result.setValue(item.number,
                            result.value(item.number) + MarkedLabels(marks, item.labels));
            if (result.value(item.number).isEmpty()) {
                result.setValue(item.number, QStringLiteral("*"));
            }
        }
        paper.PaperAnswer = result.answerText();
    });
}

bool IsAdmissionAnomaly(const QString& studentNumber) {
    // Only the lowercase letters 'a' and 'b' are tested; uppercase ones do not count.
    return studentNumber.isEmpty() || studentNumber.contains(u'?') ||
           studentNumber.contains(u'a') || studentNumber.contains(u'b');
}

bool IsAdmissionBarcode(const QString& text) {
    bool ok = false;
    // The conversion fails on letters and on values outside int. "0" and "000" convert but are
    // rejected as zero, while "-5" is accepted.
    const int number = text.toInt(&ok, 10);
    return ok && number != 0;
}

void DecidePaperState(TScanPaper& paper, int itemCount, bool admissionAnomaly, int threshold) {
    // A rate of exactly 100.0 means no rates were read, and a threshold of 0 or below turns this
    // rule off. The rate is scaled by 10: 87.46 gives 874.6, which rounds to 875, and against a
    // threshold of 900 the paper is held with 875 and 900.
    if (paper.MinSubjectMatchingRate != 100.0 && threshold > 0) {
        const std::int64_t matching = RoundHalfUp(paper.MinSubjectMatchingRate * 10.0);
        if (matching < threshold) {
            paper.PaperState =
                QString::fromUtf8(PaperStates::kSuspectMatching).arg(matching).arg(threshold) +
                paper.PaperState;
            return;
        }
    }
    if (admissionAnomaly) {
        paper.PaperState = QString::fromUtf8(PaperStates::kAdmissionAnomaly) + paper.PaperState;
        return;
    }
    // Halves go to the even neighbour. Without items there is no share to
    // take.
    if (paper.UnfilledCount > 1 && itemCount > 0 &&
        std::nearbyint(paper.UnfilledCount * 100.0 / itemCount) >= 20.0) {
        paper.PaperState = QString::fromUtf8(PaperStates::kTooManyUnfilled) + paper.PaperState;
        return;
    }
    // Any text left in PaperState, such as the parenthesised message ReadCommonMembers set, turns
    // the paper into a recognition problem.
    if (!paper.PaperState.isEmpty()) {
        paper.PaperState = QString::fromUtf8(PaperStates::kRecognitionProblem) + paper.PaperState;
        return;
    }
    paper.PaperState = QString::fromUtf8(PaperStates::kRecognised);
    // Only this path sets DetResult to 1. Every held path leaves DetResult as it was.
    paper.DetResult = 1;
}

}  // namespace tallisk
