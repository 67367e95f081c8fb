// Generated 200 dpi answer sheets of every built-in layout for the benchmarks,
// and the peak resident memory of the process.
#pragma once

#include "generator.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

struct Sheet {
    std::string front;
    std::string back;
    const std::string* templateText;
};

// Sheets of every built-in layout, generated once into a temporary folder.
class GeneratedStack {
  public:
    explicit GeneratedStack(const std::string& prefix) {
        root_ = fs::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()));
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

// Layout 4 (bracketed options) in one print colour and scan mode: what a
// coloured print costs beside a black one. Generated into a folder of its own.
class PrintStack {
  public:
    PrintStack(const std::string& prefix, sheetgen::PrintColour colour, sheetgen::ScanMode mode) {
        root_ = fs::temp_directory_path() /
                (prefix + "-print-" + std::to_string(::getpid()) + "-" +
                 sheetgen::printColourName(colour) + "-" + sheetgen::scanModeName(mode));
        sheetgen::GenerateOptions options;
        options.layout = 4;
        options.count = 4;
        options.seed = 1004;
        options.style.printColour = colour;
        options.scan.mode = mode;
        options.outDir = root_.string();
        sheetgen::generateStack(options);
        std::ifstream in((root_ / "template.json").string());
        templateText_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        for (const auto& entry : fs::directory_iterator(root_)) {
            if (entry.is_directory() && fs::exists(entry.path() / "front.jpg")) {
                sheets_.push_back({(entry.path() / "front.jpg").string(),
                                   (entry.path() / "back.jpg").string(), &templateText_});
            }
        }
    }
    ~PrintStack() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    PrintStack(const PrintStack&) = delete;
    PrintStack& operator=(const PrintStack&) = delete;
    const std::vector<Sheet>& sheets() const { return sheets_; }

  private:
    fs::path root_;
    std::string templateText_;
    std::vector<Sheet> sheets_;
};

// Decodes both pages of the stack's sheets to grey and nothing else, in turn:
// the floor every recogniser's figure is set beside.
inline void greyDecode(benchmark::State& state, const std::vector<Sheet>& sheets) {
    std::size_t next = static_cast<std::size_t>(state.thread_index());
    for (auto _ : state) {
        const Sheet& sheet = sheets[next % sheets.size()];
        next += static_cast<std::size_t>(state.threads());
        cv::Mat front = cv::imread(sheet.front, cv::IMREAD_GRAYSCALE);
        cv::Mat back = cv::imread(sheet.back, cv::IMREAD_GRAYSCALE);
        benchmark::DoNotOptimize(front.data);
        benchmark::DoNotOptimize(back.data);
    }
    state.SetItemsProcessed(state.iterations());
}

inline double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The benchmarks' main: generates the stack before anything is timed.
template <typename StackOf>
int runBenchmarks(int argc, char** argv, StackOf stack) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    stack();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
