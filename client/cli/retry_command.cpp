/*
 * Runs "retry" for one batch. It takes the sign-in options, then --no-upload, --readings and
 * exactly one BATCH id, signs in and loads the local templates. The batch then goes to
 * RunHeadlessRetry with the same progress printing, interrupt flag and summary as "process".
 * Unlike "process", it sets no exam or paper in PubBusinessInfo.
 */
#include "cli/retry_command.h"

#include "cli/cli_common.h"
#include "cli/run_summary.h"
#include "foundation/common.h"
#include "foundation/globals.h"
#include "pipeline/lookup_caches.h"
#include "scan/headless_scan.h"

namespace tallisk::cli {

int runRetry(QStringList args) {
    SignInOptions signInOptions;
    QString problem;
    if (!takeSignInOptions(args, signInOptions, problem)) {
        return usage(problem);
    }
    // Only upload and the readings folder are changed from THeadlessScanOptions' defaults.
    THeadlessScanOptions options;
    QString batchId;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--no-upload")) {
            options.scan.autoUpload = false;
        } else if (arg == QLatin1String("--readings")) {
            if (args.isEmpty()) {
                return usage(QStringLiteral("--readings needs a folder"));
            }
            options.readingsDir = args.takeFirst();
        } else if (arg.startsWith(QLatin1String("--")) || !batchId.isEmpty()) {
            return usage(QStringLiteral("unexpected ") + arg);
        } else {
            batchId = arg;
        }
    }
    // Usage errors end before any sign-in is tried.
    if (batchId.isEmpty()) {
        return usage(QStringLiteral("retry needs the BATCH id"));
    }

    SignedInClient client(signInOptions);
    if (client.status() != kOk) {
        return client.status();
    }
    ForceFolder(LoginInfo.LocalJSONPath);
    LoadLocalTemplates();
    options.progress = PrintProgress;
    const TInterruptGuard interrupt;
    const THeadlessScanSummary summary =
        RunHeadlessRetry(client.dm(), batchId, options, interrupt.Flag());
    // A summary error exits with 1, the rest through PrintRunSummary.
    if (!summary.error.isEmpty()) {
        return fail(summary.error);
    }
    return PrintRunSummary(summary);
}

}  // namespace tallisk::cli
