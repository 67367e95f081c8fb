// The review window driven by a scripted operator who only uses the
// keyboard. COUNT generated sheets (20 by default) are stored and recognised
// against platform-sim; then, for each case below, every sheet is held for
// review as that case says and the operator walks the batch, confirming each
// sheet with Ctrl+Enter, which opens the next one:
//
//   blanks       held for too many blanks ("112-"), two answers blanked: the
//                operator types them (letter, Enter; Down to reach the second)
//                and the admission number (Ctrl+N, 8 digits)
//   read right   held for two doubtful items the machine read right: Ctrl+Enter
//   wrong item   the second doubtful item read wrong: F3, its letters, Ctrl+Enter
//   wrong number a doubtful admission column read wrong: F3 to the column,
//                the right digit over the selected one, Ctrl+Enter
//
// The doubt documents are made from the template's places (the sheets are
// generated straight). Prints per case the keys per sheet and the time from
// Ctrl+Enter until the next sheet is shown with its images, template, student
// search and doubt strip (the operator waits for nothing else).
//
//   bench-review [COUNT]        (offscreen; prints the figures)
#include "demo_client.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/startup.h"
#include "pipeline/lookup_caches.h"
#include "pipeline/paper_states.h"
#include "pipeline/reading_rework.h"
#include "pipeline/task_list.h"
#include "review/answer_grid.h"
#include "review/doubt_strip.h"
#include "review/frm_paper_info.h"
#include "review/image_view.h"
#include "review/template_boxes.h"
#include "scan/headless_scan.h"
#include "service/web_service.h"
#include "store/data_module.h"

#include "generator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using tallisk::TAnswerRow;

// The doubtful questions' places in the answers: one on the front, one on the back.
constexpr int kFirstDoubt = 3;
constexpr int kSecondDoubt = 24;

// A stored sheet as the recogniser read it, and the number the roster has
// for it.
struct TSheet {
    QString id;
    QList<TAnswerRow> answers;
    QString number;
};

// How a case holds one sheet: its state, answers, number and doubt document.
struct THeld {
    QString state;
    QList<TAnswerRow> answers;
    QString number;
    QJsonObject doubt;  // empty: none
};

// What the operator does on one sheet before the confirming Ctrl+Enter.
using TOperator = std::function<void(tallisk::ui::TfrmPaperInfo& window, int sheet)>;

struct TCase {
    const char* name;
    const char* keys;  // what the operator types, for the printout
    std::function<THeld(const TSheet& sheet)> hold;
    TOperator work;
};

// A doubt document of the engine's kind (question numbers) for `numbers` and
// admission `columns`, every option at the template's place, read as
// `answers` and `number` say.
QJsonObject DoubtDocument(const QString& templateText, const QList<TAnswerRow>& answers,
                          const QString& number, const QStringList& numbers,
                          const QList<int>& columns) {
    const tallisk::TTemplateBoxes boxes(templateText);
    const auto box = [](const QRect& r) { return QJsonArray{r.x(), r.y(), r.width(), r.height()}; };
    QJsonArray itemBoxes;
    QJsonArray marks;
    for (const tallisk::TTemplateItem& item : tallisk::TemplateItems(templateText)) {
        const QList<tallisk::TQuestionBoxes> placed = boxes.Question(item.number);
        if (placed.isEmpty() || placed[0].boxes.isEmpty()) {
            continue;
        }
        const int side = placed[0].front ? 0 : 1;
        // As the recognisers give it: the bounds of the item's options.
        QRect itemBox;
        for (int option = 1; option < placed[0].boxes.size(); ++option) {
            itemBox = itemBox.united(placed[0].boxes[option]);
        }
        itemBoxes.append(QJsonArray{item.number.toInt(), side, itemBox.x(), itemBox.y(),
                                    itemBox.width(), itemBox.height()});
        if (!numbers.contains(item.number)) {
            continue;
        }
        QString read;
        for (const TAnswerRow& row : answers) {
            if (row.number == item.number) {
                read = row.answer;
            }
        }
        for (int option = 1; option < placed[0].boxes.size(); ++option) {
            const bool marked = read.contains(item.labels.mid(option - 1, 1));
            marks.append(QJsonObject{{"item", item.number.toInt()},
                                     {"side", side},
                                     {"option", option - 1},
                                     {"box", box(placed[0].boxes[option])},
                                     {"level", marked ? 0.58 : 0.04},
                                     {"read", marked ? 1 : 0}});
        }
    }
    for (const int column : columns) {
        const std::optional<QRect> place = boxes.AdmissionColumn(column);
        if (!place) {
            continue;
        }
        const int digitHeight = place->height() / 10;
        for (int digit = 0; digit < 10; ++digit) {
            const bool marked = number.mid(column - 1, 1).toInt() == digit;
            marks.append(QJsonObject{{"column", column},
                                     {"side", 0},
                                     {"option", digit},
                                     {"box", box(QRect(place->x(), place->y() + digit * digitHeight,
                                                       place->width(), digitHeight))},
                                     {"level", marked ? 0.55 : 0.02},
                                     {"read", marked ? 1 : 0}});
        }
    }
    QJsonArray items;
    for (const QString& doubtful : numbers) {
        items.append(doubtful.toInt());
    }
    QJsonArray columnList;
    for (const int column : columns) {
        columnList.append(column);
    }
    return QJsonObject{{"item_Key", "number"},
                       {"doubt_Items", items},
                       {"doubt_Columns", columnList},
                       {"marks", marks},
                       {"item_Boxes", itemBoxes}};
}

QString DoubtState(const QStringList& numbers, const QList<int>& columns) {
    QStringList items = numbers;
    for (const int column : columns) {
        items << QStringLiteral("Z%1").arg(column);
    }
    return QString::fromUtf8(tallisk::PaperStates::kDoubtfulMarksWithItems).arg(items.join(u','));
}

// A letter of the question other than what was read.
QString OtherAnswer(const QString& read) {
    return read.startsWith(u'A') ? QStringLiteral("B") : QStringLiteral("A");
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    tallisk::KeepImageMemory();
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;

    bench::DemoClient demo;
    sheetgen::GenerateOptions options;
    options.count = count;
    options.seed = 777;
    options.marks.absentRate = 0;
    if (!demo.start(options)) {
        return 1;
    }
    const QString code = QString::fromLatin1(bench::DemoClient::kPaperCode);
    tallisk::TWebServiceClass& service = *demo.service;
    tallisk::PubBusinessInfo.CurrExamType = tallisk::ExamTypes::Exam_Unit;
    tallisk::PubBusinessInfo.CurrPaperId = code;
    tallisk::PubBusinessInfo.CurrHostDir = tallisk::GetUploadPath(code).trimmed();
    QDir().mkpath(tallisk::LoginInfo.LocalJSONPath);
    tallisk::TDM dm;
    dm.UpdateDBBySQL();
    tallisk::THeadlessScanOptions scan;
    scan.folder = demo.stack();
    scan.scan.autoUpload = false;
    const std::atomic<bool> never{false};
    const tallisk::THeadlessScanSummary summary = tallisk::RunHeadlessScan(dm, scan, never);
    std::printf("%d sheets stored, %d recognised\n", summary.sheets, summary.recognised);
    QFile templateFile(demo.stack() + "/template.json");
    templateFile.open(QIODevice::ReadOnly);
    const QString templateText = QString::fromUtf8(templateFile.readAll());

    // The readings the operator finds right; numbers of the demo roster.
    std::vector<TSheet> sheets;
    {
        QSqlQuery rows(dm.connection());
        rows.exec("select id, PaperAnswer from tScanPaperData order by id");
        while (rows.next()) {
            const int index = int(sheets.size());
            sheets.push_back({rows.value(0).toString(),
                              tallisk::SplitAnswers(rows.value(1).toString()),
                              QStringLiteral("202401%1").arg(index % 10 + 1, 2, 10, QChar('0'))});
            if (sheets.back().answers.size() <= kSecondDoubt) {
                std::fprintf(stderr, "sheet %s has too few answers\n",
                             qPrintable(sheets.back().id));
                return 1;
            }
        }
    }

    bench::SilentDialogs dialogs;
    tallisk::ui::TPaperInfoOptions review;
    review.dialogs = &dialogs;
    review.service = &service;
    review.connection = [&dm] { return dm.connection(); };
    review.queueUpload = [](const tallisk::TScanPaper& paper, bool first) {
        tallisk::AddUploadTask(paper, first);
    };
    review.openPaper = [&dm](const QString& id) {
        return tallisk::PaperToReview(dm.connection(), id, true);
    };

    int keys = 0;
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
        ++keys;
    };
    const auto typeText = [&](const QString& text) {
        for (const QChar c : text) {
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
            ++keys;
        }
    };

    const TCase cases[] = {
        {"blanks", "2 x (letter + Enter) and the walk down to them, Ctrl+N + 8 digits, Ctrl+Enter",
         [](const TSheet& sheet) {
             THeld held{QStringLiteral("112-答案*号数量过多，需人工确定"),
                        sheet.answers,
                        QStringLiteral("20249999"),
                        {}};
             for (int k : {2, 7}) {
                 if (k < held.answers.size()) {
                     held.answers[k].answer.clear();
                 }
             }
             return held;
         },
         [&](tallisk::ui::TfrmPaperInfo& window, int sheet) {
             for (int k : {2, 7}) {
                 if (k >= int(sheets[sheet].answers.size())) {
                     continue;
                 }
                 // The cursor starts on the first open answer, which may be one
                 // the student left blank; the operator walks to the blanked row.
                 while (window.grdAnswers->currentRow() < k) {
                     press(Qt::Key_Down);
                 }
                 while (window.grdAnswers->currentRow() > k) {
                     press(Qt::Key_Up);
                 }
                 const QString letters = sheets[sheet].answers[k].answer;
                 typeText(letters.isEmpty() ? QStringLiteral("*") : letters.toLower());
                 press(Qt::Key_Return);
             }
             press(Qt::Key_N, Qt::ControlModifier);
             typeText(sheets[sheet].number);
         }},
        {"read right", "Ctrl+Enter",
         [&](const TSheet& sheet) {
             const QStringList doubtful = {sheet.answers.value(kFirstDoubt).number,
                                           sheet.answers.value(kSecondDoubt).number};
             return THeld{DoubtState(doubtful, {}), sheet.answers, sheet.number,
                          DoubtDocument(templateText, sheet.answers, sheet.number, doubtful, {})};
         },
         [](tallisk::ui::TfrmPaperInfo&, int) {}},
        {"wrong item", "F3, the letters of the second doubtful item, Ctrl+Enter",
         [&](const TSheet& sheet) {
             const QStringList doubtful = {sheet.answers.value(kFirstDoubt).number,
                                           sheet.answers.value(kSecondDoubt).number};
             THeld held{DoubtState(doubtful, {}), sheet.answers, sheet.number, {}};
             held.answers[kSecondDoubt].answer = OtherAnswer(sheet.answers[kSecondDoubt].answer);
             held.doubt = DoubtDocument(templateText, held.answers, sheet.number, doubtful, {});
             return held;
         },
         [&](tallisk::ui::TfrmPaperInfo& window, int sheet) {
             press(Qt::Key_F3);
             if (window.grdAnswers->CurrentNumber() != sheets[sheet].answers[kSecondDoubt].number) {
                 std::fprintf(stderr, "F3 went to %s\n",
                              qPrintable(window.grdAnswers->CurrentNumber()));
             }
             const QString letters = sheets[sheet].answers[kSecondDoubt].answer;
             typeText(letters.isEmpty() ? QStringLiteral("*") : letters.toLower());
         }},
        {"wrong number", "F3 to the doubtful column, its digit, Ctrl+Enter",
         [&](const TSheet& sheet) {
             const QStringList doubtful = {sheet.answers.value(kFirstDoubt).number};
             THeld held{DoubtState(doubtful, {7}), sheet.answers, sheet.number, {}};
             // The seventh digit read one higher: another student, or none.
             held.number[6] = QChar(u'0' + (held.number[6].digitValue() + 1) % 10);
             held.doubt = DoubtDocument(templateText, held.answers, held.number, doubtful, {7});
             return held;
         },
         [&](tallisk::ui::TfrmPaperInfo& window, int sheet) {
             press(Qt::Key_F3);
             if (!window.edtNewNumber->hasFocus() || window.edtNewNumber->selectionStart() != 6) {
                 std::fprintf(stderr, "F3 did not reach the seventh digit\n");
             }
             typeText(sheets[sheet].number.mid(6, 1));
         }},
    };

    bool allConfirmed = true;
    std::printf(
        "\ncase          sheets  keys/sheet  next sheet shown after Ctrl+Enter (median, "
        "90th, worst)\n");
    for (const TCase& c : cases) {
        for (const TSheet& sheet : sheets) {
            const THeld held = c.hold(sheet);
            QSqlQuery hold(dm.connection());
            tallisk::PrepareAndRun(
                hold,
                "update tScanPaperData set DetResult = -1, UplResult = 0, PaperState = ?, "
                "PaperAnswer = ?, StudentNumber = ?, DoubtJSON = ? where id = ?",
                {held.state, tallisk::CollectAnswers(held.answers), held.number,
                 held.doubt.isEmpty()
                     ? QString()
                     : QString::fromUtf8(QJsonDocument(held.doubt).toJson(QJsonDocument::Compact)),
                 sheet.id});
        }
        tallisk::UploadTaskList.Clear();
        tallisk::ui::TfrmPaperInfo window(review);
        window.resize(1280, 860);
        const auto first = tallisk::PaperToReview(dm.connection(), sheets.front().id, true);
        const auto ready = [&](const QString& id) {
            return window.Paper().ID == id && window.PendingWork() == 0 &&
                   !window.TemplateText().isEmpty() && !window.viewFront->IsEmpty() &&
                   window.stripDoubts->CropCount() == int(window.DoubtStops().size());
        };
        window.Load(first->paper, first->task);
        window.show();
        QApplication::setActiveWindow(&window);
        bench::runUntil([&] { return ready(sheets.front().id); }, 60000);

        keys = 0;
        const int askedBefore = dialogs.asked;
        std::vector<double> waits;
        int confirmed = 0;
        for (int sheet = 0; sheet < int(sheets.size()); ++sheet) {
            if (window.Paper().ID != sheets[sheet].id) {
                std::fprintf(stderr, "%s, sheet %d: expected %s, shown %s\n", c.name, sheet,
                             qPrintable(sheets[sheet].id), qPrintable(window.Paper().ID));
                break;
            }
            c.work(window, sheet);
            // The clock starts at the confirming key, the operator's last.
            QElapsedTimer timer;
            timer.start();
            press(Qt::Key_Return, Qt::ControlModifier);
            const bool last = sheet + 1 == int(sheets.size());
            if (!bench::runUntil(
                    [&] {
                        return last ? window.result() == QDialog::Accepted
                                    : ready(sheets[sheet + 1].id);
                    },
                    60000)) {
                std::fprintf(stderr, "%s, sheet %d was not confirmed\n", c.name, sheet);
                break;
            }
            if (!last) {
                waits.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            ++confirmed;
        }
        window.close();
        // Each question is answered with Enter (its default saves and goes on).
        const int asked = dialogs.asked - askedBefore;
        keys += asked;
        QSqlQuery done(dm.connection());
        done.exec("select count(*) from tScanPaperData where DetResult = 1");
        done.next();
        const int stored = done.value(0).toInt();
        // Every sheet stored as the operator meant it: right answers and number.
        int right = 0;
        QSqlQuery check(dm.connection());
        check.exec("select id, PaperAnswer, StudentNumber from tScanPaperData order by id");
        for (int i = 0; check.next(); ++i) {
            right += check.value(1).toString() == tallisk::CollectAnswers(sheets[i].answers) &&
                     check.value(2).toString() == sheets[i].number;
        }
        std::sort(waits.begin(), waits.end());
        const auto at = [&](double q) {
            return waits.empty() ? 0.0 : waits[size_t(q * double(waits.size() - 1))];
        };
        std::printf(
            "%-13s %3d/%-3d %8.1f    %4.0f ms, %4.0f ms, %4.0f ms   (%d stored, %d as "
            "meant, %d questions; keys: %s)\n",
            c.name, confirmed, int(sheets.size()), double(keys) / std::max(1, confirmed), at(0.5),
            at(0.9), waits.empty() ? 0.0 : waits.back(), stored, right, asked, c.keys);
        allConfirmed = allConfirmed && confirmed == int(sheets.size()) && right == confirmed;
    }
    std::printf(
        "targets: a doubtful sheet read right 3 keys or fewer, 2 more per wrong item; the next "
        "sheet within 300 ms\n");
    tallisk::UploadTaskList.Clear();
    return allConfirmed ? 0 : 1;
}
