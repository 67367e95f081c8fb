// Without libFuzzer (gcc builds) a fuzz target is a plain program that feeds
// every file of the folders and files named on its command line to the target
// once, in name order, so that the saved corpus and crash cases replay under
// ctest with any compiler. Options of libFuzzer's form (-runs=0) are ignored.
// With FUZZ_REPORT_PEAK set, each input's peak resident size above the size
// before its call is printed on standard output ("peak <kB> <file>"): the
// kernel's high-water mark is reset before each call.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <malloc.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputsOf(const fs::path& path) {
    std::vector<fs::path> inputs;
    std::error_code error;
    if (fs::is_directory(path, error)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
            if (entry.is_regular_file(error)) {
                inputs.push_back(entry.path());
            }
        }
        std::sort(inputs.begin(), inputs.end());
    } else if (fs::is_regular_file(path, error)) {
        inputs.push_back(path);
    }
    return inputs;
}

// A "Vm...:" line of /proc/self/status in kB; 0 when it cannot be read.
long statusKilobytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(key);
    while (std::getline(status, line)) {
        if (line.compare(0, length, key) == 0) {
            return std::strtol(line.c_str() + length, nullptr, 10);
        }
    }
    return 0;
}

// Sets the high-water mark back to the present resident size, after the
// freed heap went back to the system (memory the allocator kept would serve
// the next call unseen).
void resetPeak() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    const bool reportPeak = std::getenv("FUZZ_REPORT_PEAK") != nullptr;
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            continue;
        }
        for (const fs::path& input : inputsOf(argv[i])) {
            std::ifstream stream(input, std::ios::binary);
            const std::vector<char> bytes{std::istreambuf_iterator<char>(stream),
                                          std::istreambuf_iterator<char>()};
            std::fprintf(stderr, "replay %s (%zu bytes)\n", input.c_str(), bytes.size());
            long before = 0;
            if (reportPeak) {
                resetPeak();
                before = statusKilobytes("VmRSS:");
            }
            // A null pointer for an empty input, as libFuzzer may pass.
            LLVMFuzzerTestOneInput(
                bytes.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(bytes.data()),
                bytes.size());
            if (reportPeak) {
                std::printf("peak %ld %s\n", statusKilobytes("VmHWM:") - before, input.c_str());
                std::fflush(stdout);
            }
            ++replayed;
        }
    }
    std::fprintf(stderr, "replayed %d inputs\n", replayed);
    return 0;
}
