// BubblisDoubleJson on generated 200 dpi sheets (JPEG decoding included), on one
// thread and on every core. Reports sheets per second and the peak resident
// memory of the process.
#include "bubblis.h"

#include "generator.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Sheet {
    std::string front;
    std::string back;
    const std::string* templateText;
};

// Sheets of every built-in layout, generated once into a temporary folder.
class GeneratedStack {
  public:
    GeneratedStack() {
        root_ = fs::temp_directory_path() / ("bench-bubblis-" + std::to_string(::getpid()));
        // Generated in a child process, so that the peak resident memory of this
        // process is that of recognition alone.
        const pid_t child = ::fork();
        if (child == 0) {
            for (int layout : sheetgen::builtInLayoutIds()) {
                sheetgen::GenerateOptions options;
                options.layout = layout;
                options.count = 4;
                options.seed = 1000 + layout;
                options.outDir = (root_ / std::to_string(layout)).string();
                sheetgen::generateStack(options);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        for (int layout : sheetgen::builtInLayoutIds()) {
            std::ifstream in((root_ / std::to_string(layout) / "template.json").string());
            templates_.emplace_back(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
        }
        int index = 0;
        for (int layout : sheetgen::builtInLayoutIds()) {
            const fs::path dir = root_ / std::to_string(layout);
            for (const auto& entry : fs::directory_iterator(dir)) {
                if (entry.is_directory() && fs::exists(entry.path() / "front.jpg")) {
                    sheets_.push_back({(entry.path() / "front.jpg").string(),
                                       (entry.path() / "back.jpg").string(), &templates_[index]});
                }
            }
            ++index;
        }
    }
    ~GeneratedStack() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const std::vector<Sheet>& sheets() const { return sheets_; }

  private:
    fs::path root_;
    std::vector<std::string> templates_;
    std::vector<Sheet> sheets_;
};

const GeneratedStack& stack() {
    static const GeneratedStack generated;
    return generated;
}

double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void BM_BubblisDoubleJson(benchmark::State& state) {
    const std::vector<Sheet>& sheets = stack().sheets();
    std::size_t next = static_cast<std::size_t>(state.thread_index());
    std::vector<char> buffer;
    int failures = 0;
    for (auto _ : state) {
        const Sheet& sheet = sheets[next % sheets.size()];
        next += static_cast<std::size_t>(state.threads());
        buffer.assign(sheet.templateText->begin(), sheet.templateText->end());
        buffer.push_back('\0');
        if (BubblisDoubleJson(sheet.front.c_str(), sheet.back.c_str(), buffer.data()) != 1) {
            ++failures;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed_calls"] = failures;
    if (state.thread_index() == 0) {
        state.counters["peak_rss_MB"] = peakResidentMegabytes();
    }
}

BENCHMARK(BM_BubblisDoubleJson)
    ->Threads(1)
    ->Threads(static_cast<int>(std::max(2u, std::thread::hardware_concurrency())))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    stack();  // generate before timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
