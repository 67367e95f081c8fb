// Worst peak memory of one call of each fuzz target over its saved inputs.
//
//   bench-fuzz-memory [--bin DIR] [--fuzz DIR] [TARGET...]
//
// Each input runs in a process of its own (the target's program given that
// one file), so its peak resident size is that call's alone; the peak of the
// same program on an empty input is taken off as the program's own.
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

// Peak resident kilobytes of the program run on one input; -1 when it failed.
long peakKilobytes(const fs::path& program, const fs::path& input, int& status) {
    // What is buffered would be written again by the child.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child == 0) {
        // The program's own chatter would drown the report.
        std::freopen("/dev/null", "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        ::execl(program.c_str(), program.c_str(), input.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    if (child < 0) {
        return -1;
    }
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) {
        return -1;
    }
    return usage.ru_maxrss;
}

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

    const fs::path empty =
        fs::temp_directory_path() / ("fuzz-memory-empty-" + std::to_string(::getpid()));
    std::ofstream{empty};
    long worstOverall = 0;
    std::string worstWhere;
    int failures = 0;
    for (const std::string& target : targets) {
        const fs::path program = binaries / ("fuzz-" + target);
        if (!fs::exists(program)) {
            std::printf("%-20s not built (%s)\n", target.c_str(), program.c_str());
            continue;
        }
        int status = 0;
        const long base = peakKilobytes(program, empty, status);
        std::vector<fs::path> inputs = inputsOf(fuzz / "corpus" / target);
        for (const fs::path& crash : inputsOf(fuzz / "crashes" / target)) {
            inputs.push_back(crash);
        }
        long worst = 0;
        fs::path worstInput;
        for (const fs::path& input : inputs) {
            const long peak = peakKilobytes(program, input, status);
            if (peak < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::printf("%-20s FAILED on %s\n", target.c_str(), input.c_str());
                ++failures;
            }
            if (peak - base > worst) {
                worst = peak - base;
                worstInput = input;
            }
        }
        std::printf("%-20s %4zu inputs  program %6.1f MB  worst call +%7.1f MB  %s\n",
                    target.c_str(), inputs.size(), base / 1024.0, worst / 1024.0,
                    worstInput.filename().c_str());
        if (worst > worstOverall) {
            worstOverall = worst;
            worstWhere = target + " " + worstInput.filename().string();
        }
    }
    std::error_code error;
    fs::remove(empty, error);
    std::printf("fuzz_memory worst peak per call: %.1f MB (%s)\n", worstOverall / 1024.0,
                worstWhere.c_str());
    return failures == 0 ? 0 : 1;
}
