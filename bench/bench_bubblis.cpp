// BubblisDoubleJson on generated 200 dpi sheets (JPEG decoding included), on one
// thread and on every core, and BubblisDoubleJsonDoubt (the reading with its
// doubt, as the workstation calls it) on one. Reports sheets per second and the
// peak resident memory of the process.
#include "bubblis.h"
#include "bubblis_doubt.h"

#include "generated_stack.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

const bench::GeneratedStack& stack() {
    static const bench::GeneratedStack generated("bench-bubblis");
    return generated;
}

// Reads the stack's sheets in turn with `read` (front, back, the template
// text copied into a buffer it may write over); true when the call succeeded.
template <typename Read>
void readSheets(benchmark::State& state, Read read) {
    const std::vector<bench::Sheet>& sheets = stack().sheets();
    std::size_t next = static_cast<std::size_t>(state.thread_index());
    std::vector<char> buffer;
    int failures = 0;
    for (auto _ : state) {
        const bench::Sheet& sheet = sheets[next % sheets.size()];
        next += static_cast<std::size_t>(state.threads());
        buffer.assign(sheet.templateText->begin(), sheet.templateText->end());
        buffer.push_back('\0');
        if (!read(sheet, buffer.data())) {
            ++failures;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed_calls"] = failures;
}

void BM_BubblisDoubleJson(benchmark::State& state) {
    readSheets(state, [](const bench::Sheet& sheet, char* document) {
        return BubblisDoubleJson(sheet.front.c_str(), sheet.back.c_str(), document) == 1;
    });
    if (state.thread_index() == 0) {
        state.counters["peak_rss_MB"] = bench::peakResidentMegabytes();
    }
}

BENCHMARK(BM_BubblisDoubleJson)
    ->Threads(1)
    ->Threads(static_cast<int>(std::max(2u, std::thread::hardware_concurrency())))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The reading with its doubt document: what the doubt adds to a sheet.
void BM_BubblisDoubleJsonDoubt(benchmark::State& state) {
    std::vector<char> doubt(1 << 16);
    readSheets(state, [&doubt](const bench::Sheet& sheet, char* document) {
        return BubblisDoubleJsonDoubt(sheet.front.c_str(), sheet.back.c_str(), document,
                                      doubt.data(), static_cast<int32_t>(doubt.size())) == 1;
    });
}
BENCHMARK(BM_BubblisDoubleJsonDoubt)->Threads(1)->UseRealTime()->Unit(benchmark::kMillisecond);

const bench::PrintStack& printStack(const benchmark::State& state) {
    static std::map<std::pair<long, long>, std::unique_ptr<bench::PrintStack>> stacks;
    std::unique_ptr<bench::PrintStack>& stack = stacks[{state.range(0), state.range(1)}];
    if (!stack) {
        stack = std::make_unique<bench::PrintStack>(
            "bench-bubblis", static_cast<sheetgen::PrintColour>(state.range(0)),
            static_cast<sheetgen::ScanMode>(state.range(1)));
    }
    return *stack;
}

void labelPrint(benchmark::State& state) {
    state.SetLabel(
        std::string(sheetgen::printColourName(static_cast<sheetgen::PrintColour>(state.range(0)))) +
        " print, " + sheetgen::scanModeName(static_cast<sheetgen::ScanMode>(state.range(1))) +
        " scan");
}

void BM_BubblisDoubleJson_Print(benchmark::State& state) {
    const std::vector<bench::Sheet>& sheets = printStack(state).sheets();
    labelPrint(state);
    std::size_t next = 0;
    std::vector<char> buffer;
    int failures = 0;
    for (auto _ : state) {
        const bench::Sheet& sheet = sheets[next++ % sheets.size()];
        buffer.assign(sheet.templateText->begin(), sheet.templateText->end());
        buffer.push_back('\0');
        if (BubblisDoubleJson(sheet.front.c_str(), sheet.back.c_str(), buffer.data()) != 1) {
            ++failures;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed_calls"] = failures;
}

void BM_GreyDecode_Print(benchmark::State& state) {
    const std::vector<bench::Sheet>& sheets = printStack(state).sheets();
    labelPrint(state);
    bench::greyDecode(state, sheets);
}

void printArguments(benchmark::internal::Benchmark* benchmark) {
    benchmark
        ->ArgsProduct({{static_cast<long>(sheetgen::PrintColour::Black),
                        static_cast<long>(sheetgen::PrintColour::Red),
                        static_cast<long>(sheetgen::PrintColour::BlueGreen)},
                       {static_cast<long>(sheetgen::ScanMode::Colour),
                        static_cast<long>(sheetgen::ScanMode::Grey)}})
        ->Threads(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BubblisDoubleJson_Print)->Apply(printArguments);
BENCHMARK(BM_GreyDecode_Print)->Apply(printArguments);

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
