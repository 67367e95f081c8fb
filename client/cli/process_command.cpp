#include "cli/process_command.h"

#include "cli/cli_common.h"
#include "foundation/common.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "pipeline/lookup_caches.h"
#include "scan/headless_scan.h"

#include <QFileInfo>

#include <atomic>
#include <csignal>

namespace tallisk::cli {

namespace {

std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int) {
    interrupted.store(true);
}

struct ProcessOptions {
    int examType = 0;
    QString examId;
    QString courseId;
    QString paperId;
    bool upload = true;
    QString readingsDir;
    QString folder;
};

// Takes the options out of `args`; false with `problem` set on a usage error.
bool parseOptions(QStringList args, ProcessOptions& options, QString& problem) {
    const QHash<QString, QString*> valued{{QStringLiteral("--exam"), &options.examId},
                                          {QStringLiteral("--course"), &options.courseId},
                                          {QStringLiteral("--paper"), &options.paperId},
                                          {QStringLiteral("--readings"), &options.readingsDir}};
    QString examType;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--no-upload")) {
            options.upload = false;
        } else if (arg == QLatin1String("--exam-type") || valued.contains(arg)) {
            if (args.isEmpty()) {
                problem = arg + QStringLiteral(" needs a value");
                return false;
            }
            *(arg == QLatin1String("--exam-type") ? &examType : valued.value(arg)) =
                args.takeFirst();
        } else if (arg.startsWith(QLatin1String("--")) || !options.folder.isEmpty()) {
            problem = QStringLiteral("unexpected ") + arg;
            return false;
        } else {
            options.folder = arg;
        }
    }
    bool ok = false;
    options.examType = examType.toInt(&ok);
    if (!ok || options.examType < int(ExamTypes::Exam_Unit) ||
        options.examType > int(ExamTypes::Exam_Internal)) {
        problem = QStringLiteral("process needs --exam-type 1, 2 or 3");
        return false;
    }
    if (options.examType != int(ExamTypes::Exam_Unit) && options.examId.isEmpty()) {
        problem = QStringLiteral("a unified or internal exam needs --exam ID");
        return false;
    }
    if (options.folder.isEmpty()) {
        problem = QStringLiteral("process needs the FOLDER of page files");
        return false;
    }
    return true;
}

void printSummary(const THeadlessScanSummary& summary) {
    printLine(stdout, QStringLiteral("batch %1: %2 sheets, %3 recognised, %4 uploaded in %5 s")
                          .arg(summary.batchId)
                          .arg(summary.sheets)
                          .arg(summary.recognised)
                          .arg(summary.uploaded)
                          .arg(summary.seconds, 0, 'f', 2));
    for (auto it = summary.states.cbegin(); it != summary.states.cend(); ++it) {
        printLine(stdout, QStringLiteral("  %1  %2").arg(it.value(), 5).arg(it.key()));
    }
    if (summary.restoredTasks > 0) {
        printLine(stdout, QStringLiteral("%1 tasks of an earlier run restored from Task.json")
                              .arg(summary.restoredTasks));
    }
    if (summary.interrupted) {
        printLine(stdout, QStringLiteral("interrupted: %1 waiting tasks saved to Task.json")
                              .arg(summary.savedTasks));
    }
}

}  // namespace

int runProcess(QStringList args) {
    SignInOptions signInOptions;
    QString problem;
    ProcessOptions options;
    if (!takeSignInOptions(args, signInOptions, problem) || !parseOptions(args, options, problem)) {
        return usage(problem);
    }
    if (!QFileInfo(options.folder).isDir()) {
        return fail(QStringLiteral("not a folder: ") + options.folder);
    }

    SignedInClient client(signInOptions);
    if (client.status() != kOk) {
        return client.status();
    }

    PubBusinessInfo.CurrExamType = ExamTypes(options.examType);
    PubBusinessInfo.CurrExamID = options.examId;
    PubBusinessInfo.CurrCourseID = options.courseId;
    PubBusinessInfo.CurrPaperId = options.paperId;
    if (!options.paperId.isEmpty()) {
        // The paper's own name and upload folder, as the scan page's chooser
        // would have them.
        if (const TLabelModelPtr model = GetLabelModel(options.paperId)) {
            PubBusinessInfo.CurrPaperName = model->labelName;
        }
        PubBusinessInfo.CurrHostDir = GetUploadPath(options.paperId).trimmed();
    }
    ForceFolder(LoginInfo.LocalJSONPath);
    LoadLocalTemplates();

    THeadlessScanOptions scan;
    scan.folder = options.folder;
    scan.scan.autoUpload = options.upload;
    scan.readingsDir = options.readingsDir;
    scan.progress = [](int sheets, int detectPending, int uploadPending) {
        printLine(stderr,
                  QStringLiteral("%1 sheets stored, %2 waiting for detection, %3 for upload")
                      .arg(sheets)
                      .arg(detectPending)
                      .arg(uploadPending));
    };
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    const THeadlessScanSummary summary = RunHeadlessScan(client.dm(), scan, interrupted);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (!summary.error.isEmpty()) {
        return fail(summary.error);
    }
    printSummary(summary);
    return summary.interrupted ? kFailed : kOk;
}

}  // namespace tallisk::cli
