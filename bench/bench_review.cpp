// The review window driven by a scripted operator who only uses the
// keyboard: COUNT generated sheets (20 by default) are stored and recognised
// against platform-sim, each is held for review with two answers blanked
// out, and the operator walks the batch: for every sheet types the two
// missing answers (letter, Enter), corrects the admission number when the
// roster does not know it (Ctrl+N, digits, Enter) and confirms with
// Ctrl+Enter, which opens the next sheet. Prints the keys per sheet and the
// time from Ctrl+Enter until the next sheet is shown with its images,
// template and student search (the operator waits for nothing else).
//
//   bench-review [COUNT]        (offscreen; prints the figures)
#include "demo_client.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/startup.h"
#include "pipeline/lookup_caches.h"
#include "pipeline/task_list.h"
#include "review/answer_grid.h"
#include "review/frm_paper_info.h"
#include "review/image_view.h"
#include "scan/headless_scan.h"
#include "service/web_service.h"
#include "store/data_module.h"

#include "generator.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {}  // namespace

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

    // Every sheet held, two answers blanked; the answers the operator reads
    // off the sheet are the recognised ones.
    QSqlQuery rows(dm.connection());
    rows.exec("select id, PaperAnswer from tScanPaperData order by id");
    QStringList ids;
    QList<QStringList> missing;  // per sheet: the two answers to type
    while (rows.next()) {
        ids << rows.value(0).toString();
        QList<tallisk::TAnswerRow> answers = tallisk::SplitAnswers(rows.value(1).toString());
        QStringList typed;
        for (int k : {2, 7}) {
            if (k < answers.size()) {
                typed << answers[k].answer;
                answers[k].answer.clear();
            }
        }
        missing << typed;
        QSqlQuery hold(dm.connection());
        tallisk::PrepareAndRun(hold,
                               "update tScanPaperData set DetResult = -1, PaperState = ?, "
                               "PaperAnswer = ? where id = ?",
                               {QStringLiteral("112-答案*号数量过多，需人工确定"),
                                tallisk::CollectAnswers(answers), ids.last()});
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
    tallisk::ui::TfrmPaperInfo window(review);
    window.resize(1280, 860);
    const auto first = tallisk::PaperToReview(dm.connection(), ids.first(), true);
    const auto ready = [&] {
        return window.PendingWork() == 0 && !window.TemplateText().isEmpty() &&
               !window.viewFront->IsEmpty();
    };
    window.Load(first->paper, first->task);
    window.show();
    QApplication::setActiveWindow(&window);
    bench::runUntil(ready, 60000);

    int keys = 0;
    std::vector<double> waits;
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window,
                        Qt::Key(key), modifiers);
        ++keys;
    };
    const auto typeText = [&](const QString& text) {
        for (const QChar c : text) {
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
            ++keys;
        }
    };
    int confirmed = 0;
    for (int sheet = 0; sheet < ids.size(); ++sheet) {
        if (window.Paper().ID != ids[sheet]) {
            std::fprintf(stderr, "sheet %d: expected %s, shown %s\n", sheet, qPrintable(ids[sheet]),
                         qPrintable(window.Paper().ID));
            break;
        }
        // The cursor starts on the first open answer; Enter moves on, so the
        // operator walks down to the second one.
        for (const QString& letters : missing[sheet]) {
            while (!tallisk::IsOpenAnswer(
                window.grdAnswers->item(window.grdAnswers->currentRow(), 1)->text())) {
                press(Qt::Key_Down);
            }
            typeText(letters.isEmpty() ? QStringLiteral("*") : letters.toLower());
            press(Qt::Key_Return);
        }
        // The generated sheets' numbers are not on the demo roster.
        const QString number = QStringLiteral("202401%1").arg(sheet % 10 + 1, 2, 10, QChar('0'));
        press(Qt::Key_N, Qt::ControlModifier);
        typeText(number);
        QElapsedTimer timer;
        timer.start();
        press(Qt::Key_Return, Qt::ControlModifier);
        const bool last = sheet + 1 == ids.size();
        if (!bench::runUntil(
                [&] {
                    return last ? window.result() == QDialog::Accepted
                                : window.Paper().ID == ids[sheet + 1] && ready();
                },
                60000)) {
            std::fprintf(stderr, "sheet %d was not confirmed\n", sheet);
            break;
        }
        if (!last) {
            waits.push_back(timer.nsecsElapsed() / 1e6);
        }
        ++confirmed;
    }
    QSqlQuery done(dm.connection());
    done.exec("select count(*) from tScanPaperData where DetResult = 1");
    done.next();
    std::sort(waits.begin(), waits.end());
    const auto at = [&](double q) {
        return waits.empty() ? 0.0 : waits[size_t(q * (waits.size() - 1))];
    };
    std::printf("%d of %lld sheets confirmed by keyboard only; %d stored as confirmed\n", confirmed,
                static_cast<long long>(ids.size()), done.value(0).toInt());
    std::printf(
        "keys: %d in all, %.1f per sheet (two answers of one letter: 2 x (letter + "
        "Enter) plus the walk down; number: Ctrl+N + 8 digits; Ctrl+Enter)\n",
        keys, double(keys) / std::max(1, confirmed));
    std::printf("next sheet shown after Ctrl+Enter: median %.0f ms, 90th %.0f ms, worst %.0f ms\n",
                at(0.5), at(0.9), waits.empty() ? 0.0 : waits.back());
    std::printf("questions asked: %d\n", dialogs.asked);
    tallisk::UploadTaskList.Clear();
    return confirmed == ids.size() ? 0 : 1;
}
