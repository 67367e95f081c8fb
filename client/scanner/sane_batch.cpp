#include "scanner/sane_batch.h"

#include "foundation/log_categories.h"
#include "scanner/jpeg_page.h"
#include "scanner/page_file.h"
#include "scanner/sane_library.h"
#include "scanner/sane_page_image.h"
#include "scanner/scanner_file_names.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tallisk {

namespace {

constexpr SANE_Int kReadChunk = 256 * 1024;

const char* FrameName(SANE_Frame format) {
    switch (format) {
        case SANE_FRAME_GRAY:
            return "grey";
        case SANE_FRAME_RGB:
            return "RGB";
        case SANE_FRAME_RED:
            return "red";
        case SANE_FRAME_GREEN:
            return "green";
        case SANE_FRAME_BLUE:
            return "blue";
    }
    return "unknown";
}

class TBatchReader {
  public:
    TBatchReader(const TSaneBatchJob& job, TBatchRun& run) : job_(job), run_(run) {}

    TBatchOutcome Run() {
        for (int page = 1;; ++page) {
            TSanePageImage image;
            if (const auto end = ReadPage(page, image)) {
                return *end;
            }
            if (const auto end = WritePage(page, image)) {
                return *end;
            }
            if (!job_.feeder) {
                return TBatchOutcome{};
            }
        }
    }

  private:
    // Nothing when the page came whole; else how the batch ends.
    std::optional<TBatchOutcome> ReadPage(int page, TSanePageImage& image) {
        while (!image.Complete()) {
            SANE_Status status = Start();
            if (run_.CancelRequested()) {
                return Cancelled();
            }
            // The empty feeder ends the batch normally, unless not one page
            // came or it left a page of a three-pass device half done.
            const bool feederEnd = page > 1 && !image.Started();
            if (status == SANE_STATUS_NO_DOCS) {
                return feederEnd ? TBatchOutcome{} : Stopped(status);
            }
            if (status != SANE_STATUS_GOOD) {
                return Stopped(status);
            }
            SANE_Parameters parameters{};
            status = sane_get_parameters(job_.handle, &parameters);
            if (status != SANE_STATUS_GOOD) {
                return Stopped(status);
            }
            qCDebug(lcScanner).nospace()
                << "page " << page << ": " << FrameName(parameters.format) << " frame, "
                << parameters.pixels_per_line << " x " << parameters.lines << " pixels, "
                << parameters.depth << " bit";
            std::vector<std::uint8_t> data;
            status = ReadFrame(parameters, data);
            if (run_.CancelRequested()) {
                return Cancelled();
            }
            if (status == SANE_STATUS_NO_DOCS && data.empty() && feederEnd) {
                return TBatchOutcome{};  // some devices tell the empty feeder here
            }
            if (status != SANE_STATUS_EOF) {
                return Stopped(status);
            }
            QString error;
            if (!image.AddFrame(parameters, data, &error)) {
                return TBatchOutcome{false, error};
            }
        }
        return std::nullopt;
    }

    // Nothing when the page file is written and announced.
    std::optional<TBatchOutcome> WritePage(int page, const TSanePageImage& image) {
        const QByteArray jpeg = EncodeJpegPage(image.Image(), job_.dotsPerInch);
        if (jpeg.isEmpty()) {
            return TBatchOutcome{false, QStringLiteral("第 %1 页无法编码为 JPEG").arg(page)};
        }
        const QString path = ScannedPagePath(job_.directory, job_.root, page);
        QString error;
        if (!WritePageFile(path, jpeg, &error)) {
            return TBatchOutcome{false, error};
        }
        qCDebug(lcScanner) << "page" << page << "written," << jpeg.size() << "bytes:" << path;
        run_.PageWritten(page, path);
        return std::nullopt;
    }

    SANE_Status Start() {
        const std::lock_guard lock(*job_.startGuard);
        if (run_.CancelRequested()) {
            return SANE_STATUS_CANCELLED;
        }
        return sane_start(job_.handle);
    }

    // Reads one frame until the device reports its end (SANE_STATUS_EOF) or
    // anything else, looking for a cancel between the reads.
    SANE_Status ReadFrame(const SANE_Parameters& parameters, std::vector<std::uint8_t>& data) {
        if (parameters.lines > 0 && parameters.bytes_per_line > 0) {
            data.reserve(std::size_t(parameters.lines) * std::size_t(parameters.bytes_per_line) +
                         kReadChunk);
        }
        std::size_t filled = 0;
        for (;;) {
            if (run_.CancelRequested()) {
                return SANE_STATUS_CANCELLED;
            }
            data.resize(filled + kReadChunk);
            SANE_Int length = 0;
            const SANE_Status status =
                sane_read(job_.handle, data.data() + filled, kReadChunk, &length);
            if (status != SANE_STATUS_GOOD) {
                data.resize(filled);
                return status;
            }
            filled += std::size_t(length);
        }
    }

    TBatchOutcome Cancelled() const { return TBatchOutcome{true, QString()}; }

    TBatchOutcome Stopped(SANE_Status status) const {
        if (run_.CancelRequested()) {
            return Cancelled();
        }
        qCDebug(lcScanner) << "the device stopped the batch:" << sane_strstatus(status);
        return TBatchOutcome{false, SaneProblemText(status)};
    }

    const TSaneBatchJob& job_;
    TBatchRun& run_;
};

}  // namespace

TBatchOutcome RunSaneBatch(const TSaneBatchJob& job, TBatchRun& run) {
    const TBatchOutcome outcome = TBatchReader(job, run).Run();
    const std::lock_guard lock(*job.startGuard);
    sane_cancel(job.handle);
    return outcome;
}

}  // namespace tallisk
