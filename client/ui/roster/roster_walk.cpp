#include "roster/roster_walk.h"

#include <QCollator>
#include <QCoreApplication>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <numeric>

namespace tallisk::ui {

QString RosterGroupOf(const TRosterRow& row, TRosterGrouping grouping) {
    switch (grouping) {
        case TRosterGrouping::ByRoom:
            return row.student.room.trimmed();
        case TRosterGrouping::ByClass:
            return row.student.className.trimmed();
        case TRosterGrouping::None:
            break;
    }
    return {};
}

namespace {

// The value of a run of Chinese numerals as a class or grade name writes it
// ("一" 1, "十" 10, "十二" 12, "二十" 20, "二〇二五" digit by digit).
QString NumeralValue(const QString& run) {
    static const QString kDigits = QStringLiteral("〇一二三四五六七八九");
    const auto digit = [&](QChar c) { return int(kDigits.indexOf(c == u'零' ? u'〇' : c)); };
    const qsizetype ten = run.indexOf(u'十');
    if (ten >= 0 && run.count(u'十') == 1 && ten <= 1 && run.size() - ten <= 2) {
        const int tens = ten == 0 ? 1 : digit(run[0]);
        const int ones = ten + 1 < run.size() ? digit(run[ten + 1]) : 0;
        if (tens > 0 && ones >= 0) {
            return QString::number(tens * 10 + ones);
        }
    }
    QString digits;
    for (const QChar c : run) {
        const int value = digit(c);
        if (value < 0) {
            return run;
        }
        digits += QChar(u'0' + value);
    }
    return digits;
}

// A name with its Chinese numerals written as digits, so that the numeric
// collation orders "高一" "高二" "高三" and "一班" before "二班".
QString SortText(const QString& text) {
    static const QString kNumerals = QStringLiteral("〇零一二三四五六七八九十");
    QString key;
    for (qsizetype i = 0; i < text.size();) {
        if (!kNumerals.contains(text[i])) {
            key += text[i++];
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && kNumerals.contains(text[end])) {
            ++end;
        }
        key += NumeralValue(text.mid(i, end - i));
        i = end;
    }
    return key;
}

class TRosterOrder {
  public:
    TRosterOrder() : collator_(QLocale(QLocale::Chinese, QLocale::China)) {
        collator_.setNumericMode(true);  // "第2考场" before "第10考场"
    }

    // <0, 0, >0; an empty text after any other.
    int compare(const QString& left, const QString& right) const {
        const QString a = left.trimmed();
        const QString b = right.trimmed();
        if (a.isEmpty() != b.isEmpty()) {
            return a.isEmpty() ? 1 : -1;
        }
        return collator_.compare(SortText(a), SortText(b));
    }

    // The first of the fields that differs decides.
    template <typename... Fields>
    bool less(const TRosterRow& a, const TRosterRow& b, Fields... fields) const {
        for (const auto field : {fields...}) {
            if (const int order = compare(field(a), field(b)); order != 0) {
                return order < 0;
            }
        }
        return false;
    }

  private:
    QCollator collator_;
};

using TField = QString (*)(const TRosterRow&);
QString GradeIdOf(const TRosterRow& row) {
    return row.gradeId;
}
QString GradeOf(const TRosterRow& row) {
    return row.gradeName;
}
QString ClassOf(const TRosterRow& row) {
    return row.student.className;
}
QString RoomOf(const TRosterRow& row) {
    return row.student.room;
}
QString SeatOf(const TRosterRow& row) {
    return row.student.seat;
}
QString NumberOf(const TRosterRow& row) {
    return row.student.number;
}
QString NameOf(const TRosterRow& row) {
    return row.student.name;
}

}  // namespace

QList<int> RosterDisplayOrder(const QList<TRosterRow>& rows, TRosterGrouping grouping) {
    QList<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    const TRosterOrder by;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const TRosterRow& left = rows[a];
        const TRosterRow& right = rows[b];
        if (grouping == TRosterGrouping::ByRoom) {
            return by.less(left, right, TField(RoomOf), TField(SeatOf), TField(NumberOf),
                           TField(NameOf));
        }
        // Grouped by class, the class decides first; otherwise a grade the
        // platform gave decides before the class.
        if (grouping == TRosterGrouping::ByClass) {
            return by.less(left, right, TField(ClassOf), TField(GradeIdOf), TField(NumberOf),
                           TField(NameOf));
        }
        return by.less(left, right, TField(GradeIdOf), TField(GradeOf), TField(ClassOf),
                       TField(NumberOf), TField(NameOf));
    });
    return order;
}

int FindRosterRow(const QList<TRosterRow>& rows, const QList<int>& order, int from,
                  const QString& key) {
    const QString wanted = key.trimmed();
    for (int position = std::max(0, from); position < order.size(); ++position) {
        const TRosterStudent& student = rows[order[position]].student;
        if (student.number.startsWith(wanted, Qt::CaseInsensitive) ||
            student.name.startsWith(wanted, Qt::CaseInsensitive)) {
            return position;
        }
    }
    return -1;
}

namespace {

constexpr const char* kContext = "tallisk::ui::TfrmStudentList";

QString Caption(const QString& value, const char* fallback) {
    const QString text = value.trimmed();
    return QCoreApplication::translate("tallisk::ui::TfrmStudentList", "打印准考证【%1】")
        .arg(text.isEmpty() ? QCoreApplication::translate(kContext, fallback) : text);
}

}  // namespace

QString RoomTicketCaption(const TRosterRow* row) {
    return Caption(row ? row->student.room : QString(),
                   QT_TRANSLATE_NOOP("tallisk::ui::TfrmStudentList", "按考场"));
}

QString ClassTicketCaption(const TRosterRow* row) {
    return Caption(row ? row->student.className : QString(),
                   QT_TRANSLATE_NOOP("tallisk::ui::TfrmStudentList", "按班级"));
}

QString SingleTicketCaption(const TRosterRow* row) {
    return Caption(row ? row->student.number : QString(),
                   QT_TRANSLATE_NOOP("tallisk::ui::TfrmStudentList", "按单张"));
}

}  // namespace tallisk::ui
