/*
 * Reads a list of sheets on several threads. Each thread takes the next index from a shared atomic
 * counter, runs the recogniser, and writes the reading and any doubt as JSON. It also adds to
 * shared counts, appends write failures under a mutex and moves a shared progress bar. The totals
 * and the elapsed time come back in a BatchResult once all threads have joined.
 */
#include "batch_reader.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace omr {

namespace {

class ProgressBar {
  public:
    ProgressBar(std::FILE* stream, int total)
        : stream_(stream), total_(total), terminal_(stream && isatty(fileno(stream))) {}

    void advance(int done) {
        if (!stream_ || !terminal_) {
            return;
        }
        // Workers call advance at the same time, so the lock keeps their lines from interleaving.
        std::lock_guard lock(mutex_);
        constexpr int kWidth = 40;
        // With 3 of 12 sheets done, 3·40/12 = 10 marks are filled; a total of 0 shows a full bar
        // instead of dividing by zero.
        const int filled = total_ ? done * kWidth / total_ : kWidth;
        // %.*s takes the first `filled` characters of the 40 marks and %*s pads with spaces to the
        // full width; \r redraws the same line.
        std::fprintf(stream_, "\r[%.*s%*s] %d/%d", filled,
                     "########################################", kWidth - filled, "", done, total_);
        if (done == total_) {
            std::fputc('\n', stream_);
        }
        std::fflush(stream_);
    }

  private:
    std::FILE* stream_;
    int total_;
    bool terminal_;
    std::mutex mutex_;
};

bool writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // The stream state turns false if the file could not be opened or written.
    return static_cast<bool>(out);
}

}  // namespace

BatchResult readBatch(const Recognizer& recognizer, const std::string& templateText,
                      const std::vector<SheetFiles>& sheets, const std::string& outFolder, int jobs,
                      std::FILE* progress) {
    BatchResult result;
    result.sheets = static_cast<int>(sheets.size());
    // This overload throws if the folder cannot be made, before any thread starts.
    std::filesystem::create_directories(outFolder);

    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::atomic<int> read{0};
    std::atomic<int> refused{0};
    std::mutex problemsMutex;
    ProgressBar bar(progress, result.sheets);

    const auto start = std::chrono::steady_clock::now();
    auto worker = [&] {
        // next++ is atomic, so each index goes to exactly one thread; a thread stops when the
        // index it draws reaches the sheet count.
        for (int i = next++; i < result.sheets; i = next++) {
            const SheetFiles& sheet = sheets[static_cast<std::size_t>(i)];
            const std::optional<SheetReading> reading =
                recognizer.readWithDoubt(sheet.front, sheet.back, templateText);
            const std::filesystem::path folder(outFolder);
            if (!reading) {
                ++refused;
            } else if (writeText(folder / (sheet.name + ".json"), reading->document) &&
                       (reading->doubt.empty() ||
                        writeText(folder / (sheet.name + ".doubt.json"), reading->doubt))) {
                // A sheet counts as read only when its document, and its doubt document if there
                // is one, were both written.
                ++read;
            } else {
                std::lock_guard lock(problemsMutex);
                result.problems.push_back("cannot write the reading of " + sheet.name);
            }
            bar.advance(++done);
        }
    };
    std::vector<std::thread> threads;
    // At least one thread runs even when jobs is zero or negative.
    for (int j = 0; j < std::max(1, jobs); ++j) {
        threads.emplace_back(worker);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The atomics are read after every thread has joined, so the counts are final.
    result.read = read;
    result.refused = refused;
    return result;
}

}  // namespace omr
