// RecognizePaper_Json on generated 200 dpi sheets (decoding, skew correction,
// OCR and marks included), on one thread and on every core. The engine turns
// and rewrites the files of a skewed sheet, so every call reads a fresh copy of
// the sheet's files; the copy is not timed. Run with OMP_THREAD_LIMIT=1 so
// Tesseract's own threads do not compete with the benchmark's.
#include "corvex.h"

#include "generated_stack.h"

#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const bench::GeneratedStack& stack() {
    static const bench::GeneratedStack generated("bench-corvex");
    return generated;
}

void BM_RecognizePaper_Json(benchmark::State& state) {
    const std::vector<bench::Sheet>& sheets = stack().sheets();
    const fs::path work =
        fs::temp_directory_path() / ("bench-corvex-work-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(state.thread_index()));
    fs::create_directories(work);
    const std::string front = (work / "front.jpg").string();
    const std::string back = (work / "back.jpg").string();
    std::size_t next = static_cast<std::size_t>(state.thread_index());
    int nulls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bench::Sheet& sheet = sheets[next % sheets.size()];
        next += static_cast<std::size_t>(state.threads());
        fs::copy_file(sheet.front, front, fs::copy_options::overwrite_existing);
        fs::copy_file(sheet.back, back, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        char* reading =
            RecognizePaper_Json(front.c_str(), back.c_str(), sheet.templateText->c_str());
        if (reading == nullptr) {
            ++nulls;
        }
        cJSON_free(reading);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["null_readings"] = nulls;
    if (state.thread_index() == 0) {
        state.counters["peak_rss_MB"] = bench::peakResidentMegabytes();
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);
}

BENCHMARK(BM_RecognizePaper_Json)
    ->Threads(1)
    ->Threads(static_cast<int>(std::max(2u, std::thread::hardware_concurrency())))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_RecognizePaper_Json_Print(benchmark::State& state) {
    const auto colour = static_cast<sheetgen::PrintColour>(state.range(0));
    const auto mode = static_cast<sheetgen::ScanMode>(state.range(1));
    const bench::PrintStack stack("bench-corvex", colour, mode);
    state.SetLabel(std::string(sheetgen::printColourName(colour)) + " print, " +
                   sheetgen::scanModeName(mode) + " scan");
    const fs::path work =
        fs::temp_directory_path() / ("bench-corvex-print-work-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const std::string front = (work / "front.jpg").string();
    const std::string back = (work / "back.jpg").string();
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bench::Sheet& sheet = stack.sheets()[next++ % stack.sheets().size()];
        fs::copy_file(sheet.front, front, fs::copy_options::overwrite_existing);
        fs::copy_file(sheet.back, back, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        cJSON_free(RecognizePaper_Json(front.c_str(), back.c_str(), sheet.templateText->c_str()));
    }
    state.SetItemsProcessed(state.iterations());
    std::error_code ignored;
    fs::remove_all(work, ignored);
}

BENCHMARK(BM_RecognizePaper_Json_Print)
    ->ArgsProduct({{static_cast<long>(sheetgen::PrintColour::Black),
                    static_cast<long>(sheetgen::PrintColour::Red)},
                   {static_cast<long>(sheetgen::ScanMode::Colour),
                    static_cast<long>(sheetgen::ScanMode::Grey)}})
    ->Threads(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Both pages of the same sheets decoded to grey: the recognition figure's
// ratio to this one is what the library adds to a bare decode.
void BM_GreyDecode(benchmark::State& state) {
    bench::greyDecode(state, stack().sheets());
}

BENCHMARK(BM_GreyDecode)->Threads(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, stack);
}
