// Worst peak memory of one call of each fuzz target over its saved inputs.
//
//   bench-fuzz-memory [--bin DIR] [--fuzz DIR] [TARGET...]
//
// A replay program (the build without libFuzzer) runs all inputs of a target
// and reports each call's peak resident size above the size before the call
// (FUZZ_REPORT_PEAK). A libFuzzer program is run once per input instead, and
// its peak less the peak on an empty input is taken.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Peak {
    long kilobytes = 0;
    std::string input;
};

struct TargetPeaks {
    std::vector<Peak> calls;
    bool failed = false;
};

std::vector<fs::path> inputsOf(const fs::path& folder) {
    std::vector<fs::path> inputs;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error)) {
            inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// Runs the program on the inputs with its output read through a pipe.
TargetPeaks replayWithReport(const fs::path& program, const std::vector<fs::path>& inputs) {
    TargetPeaks peaks;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        peaks.failed = true;
        return peaks;
    }
    // What is buffered would be written again by the child.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        std::freopen("/dev/null", "w", stderr);
        ::setenv("FUZZ_REPORT_PEAK", "1", 1);
        std::vector<std::string> texts{program.string()};
        for (const fs::path& input : inputs) {
            texts.push_back(input.string());
        }
        std::vector<char*> arguments;
        for (std::string& text : texts) {
            arguments.push_back(text.data());
        }
        arguments.push_back(nullptr);
        ::execv(program.c_str(), arguments.data());
        std::_Exit(127);
    }
    ::close(pipeEnds[1]);
    FILE* output = ::fdopen(pipeEnds[0], "r");
    char line[8192];
    while (output != nullptr && std::fgets(line, sizeof line, output) != nullptr) {
        long kilobytes = 0;
        char path[8192];
        if (std::sscanf(line, "peak %ld %8191[^\n]", &kilobytes, path) == 2) {
            peaks.calls.push_back({kilobytes, fs::path(path).filename().string()});
        }
    }
    if (output != nullptr) {
        std::fclose(output);
    }
    int status = 0;
    peaks.failed = child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
                   WEXITSTATUS(status) != 0;
    return peaks;
}

// Peak resident kilobytes of the program run on one input; -1 when it failed.
long peakOfRun(const fs::path& program, const fs::path& input) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        ::execl(program.c_str(), program.c_str(), input.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    rusage usage{};
    int status = 0;
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return -1;
    }
    return usage.ru_maxrss;
}

TargetPeaks runEach(const fs::path& program, const std::vector<fs::path>& inputs) {
    TargetPeaks peaks;
    const fs::path empty =
        fs::temp_directory_path() / ("fuzz-memory-empty-" + std::to_string(::getpid()));
    std::ofstream{empty};
    const long base = peakOfRun(program, empty);
    for (const fs::path& input : inputs) {
        const long peak = peakOfRun(program, input);
        peaks.failed = peaks.failed || peak < 0;
        peaks.calls.push_back({std::max(0L, peak - base), input.filename().string()});
    }
    std::error_code error;
    fs::remove(empty, error);
    return peaks;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path binaries = FUZZ_BINARY_DIR;
    fs::path fuzz = FUZZ_CORPUS_ROOT;
    std::vector<std::string> targets;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--bin" && i + 1 < argc) {
            binaries = argv[++i];
        } else if (argument == "--fuzz" && i + 1 < argc) {
            fuzz = argv[++i];
        } else {
            targets.push_back(argument);
        }
    }
    if (targets.empty()) {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(fuzz / "corpus", error)) {
            if (entry.is_directory(error)) {
                targets.push_back(entry.path().filename().string());
            }
        }
        std::sort(targets.begin(), targets.end());
    }

    Peak worstOverall;
    std::string worstTarget;
    bool failed = false;
    for (const std::string& target : targets) {
        const fs::path program = binaries / ("fuzz-" + target);
        if (!fs::exists(program)) {
            std::printf("%-20s not built (%s)\n", target.c_str(), program.c_str());
            continue;
        }
        std::vector<fs::path> inputs = inputsOf(fuzz / "corpus" / target);
        for (const fs::path& crash : inputsOf(fuzz / "crashes" / target)) {
            inputs.push_back(crash);
        }
        TargetPeaks peaks = replayWithReport(program, inputs);
        if (peaks.calls.empty() && !inputs.empty()) {
            peaks = runEach(program, inputs);  // a libFuzzer program
        }
        const auto worst = std::max_element(
            peaks.calls.begin(), peaks.calls.end(),
            [](const Peak& a, const Peak& b) { return a.kilobytes < b.kilobytes; });
        const Peak shown = worst == peaks.calls.end() ? Peak{} : *worst;
        std::printf("%-20s %4zu inputs  worst call +%8.1f MB  %s%s\n", target.c_str(),
                    inputs.size(), shown.kilobytes / 1024.0, shown.input.c_str(),
                    peaks.failed ? "  (FAILED)" : "");
        failed = failed || peaks.failed;
        if (shown.kilobytes > worstOverall.kilobytes) {
            worstOverall = shown;
            worstTarget = target;
        }
    }
    std::printf("fuzz_memory worst peak per call: %.1f MB (%s %s)\n",
                worstOverall.kilobytes / 1024.0, worstTarget.c_str(), worstOverall.input.c_str());
    return failed ? 1 : 0;
}
