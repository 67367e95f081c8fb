/*
 * Runs the "process" command. The sign-in options come out of the arguments first, and the rest
 * are parsed into ProcessOptions. After sign-in, the chosen exam type, exam, course and paper go
 * into the shared PubBusinessInfo, and the local templates are loaded before the folder is handed
 * to RunHeadlessScan. Progress lines go to stderr through PrintProgress, and Ctrl-C or SIGTERM
 * reaches the scan through TInterruptGuard's flag. The returned summary becomes the exit status.
 */
#include "cli/process_command.h"

#include "cli/cli_common.h"
#include "cli/run_summary.h"
#include "foundation/common.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "pipeline/lookup_caches.h"
#include "scan/headless_scan.h"

#include <QFileInfo>

namespace tallisk::cli {

namespace {

// upload starts true, so only --no-upload turns it off, and examType stays 0 until parseOptions
// checks the text given for it.
struct ProcessOptions {
    int examType = 0;
    QString examId;
    QString courseId;
    QString paperId;
    bool upload = true;
    bool newBatch = false;
    QString readingsDir;
    QString folder;
};

// Takes the options out of `args`; false with `problem` set on a usage error.
bool parseOptions(QStringList args, ProcessOptions& options, QString& problem) {
    // Maps each option that takes one value to the field it fills, so one branch reads them all; a
    // repeated option keeps its last value.
    const QHash<QString, QString*> valued{{QStringLiteral("--exam"), &options.examId},
                                          {QStringLiteral("--course"), &options.courseId},
                                          {QStringLiteral("--paper"), &options.paperId},
                                          {QStringLiteral("--readings"), &options.readingsDir}};
    // Stays empty when --exam-type is missing, so toInt fails and the missing option is reported
    // with the same range message.
    QString examType;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--no-upload")) {
            options.upload = false;
        } else if (arg == QLatin1String("--new-batch")) {
            options.newBatch = true;
        } else if (arg == QLatin1String("--exam-type") || valued.contains(arg)) {
            // An option at the very end has no value to take, as in "process --paper".
            if (args.isEmpty()) {
                problem = arg + QStringLiteral(" needs a value");
                return false;
            }
            *(arg == QLatin1String("--exam-type") ? &examType : valued.value(arg)) =
                args.takeFirst();
        } else if (arg.startsWith(QLatin1String("--")) || !options.folder.isEmpty()) {
            // A second bare word is refused like an unknown option, so only one FOLDER is
            // accepted: "process a b" fails with "unexpected b".
            problem = QStringLiteral("unexpected ") + arg;
            return false;
        } else {
            options.folder = arg;
        }
    }
    bool ok = false;
    options.examType = examType.toInt(&ok);
    // Only the range Exam_Unit to Exam_Internal passes; the message names these as 1, 2 or 3.
    if (!ok || options.examType < int(ExamTypes::Exam_Unit) ||
        options.examType > int(ExamTypes::Exam_Internal)) {
        problem = QStringLiteral("process needs --exam-type 1, 2 or 3");
        return false;
    }
    // Only a unit exam may go without --exam.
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

}  // namespace

int runProcess(QStringList args) {
    SignInOptions signInOptions;
    QString problem;
    ProcessOptions options;
    // Sign-in options are removed first, so parseOptions sees only the command's own options and
    // the folder.
    if (!takeSignInOptions(args, signInOptions, problem) || !parseOptions(args, options, problem)) {
        return usage(problem);
    }
    // The folder is checked before sign-in, so a wrong path fails at once.
    if (!QFileInfo(options.folder).isDir()) {
        return fail(QStringLiteral("not a folder: ") + options.folder);
    }

    SignedInClient client(signInOptions);
    if (client.status() != kOk) {
        return client.status();
    }

    // These are set only after a successful sign-in, before the scan starts.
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
        // Trimmed, so stray whitespace around the stored upload path is not carried into the host
        // folder.
        PubBusinessInfo.CurrHostDir = GetUploadPath(options.paperId).trimmed();
    }
    ForceFolder(LoginInfo.LocalJSONPath);
    LoadLocalTemplates();

    THeadlessScanOptions scan;
    scan.folder = options.folder;
    scan.scan.autoUpload = options.upload;
    scan.newBatch = options.newBatch;
    scan.readingsDir = options.readingsDir;
    scan.progress = PrintProgress;
    // For the scan's duration, SIGINT and SIGTERM set the flag handed to the scan instead of
    // ending the program.
    const TInterruptGuard interrupt;
    const THeadlessScanSummary summary = RunHeadlessScan(client.dm(), scan, interrupt.Flag());
    // A summary error exits with 1; otherwise PrintRunSummary chooses between 0, 4 and 5.
    if (!summary.error.isEmpty()) {
        return fail(summary.error);
    }
    return PrintRunSummary(summary);
}

}  // namespace tallisk::cli
