// omr: recognition from the command line over the shared libraries.
//
//   omr barcode FRONT [BACK]   read the sheet barcode (and turn upside-down
//                              sheets, writing the files back)
#include "corvex.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Exit statuses shared by every command.
constexpr int kExitOk = 0;
constexpr int kExitNotFound = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnreadable = 3;

using Arguments = std::vector<std::string>;

struct Command {
    std::string_view name;
    std::string_view synopsis;
    std::string_view summary;
    int (*run)(const Arguments& arguments);
};

int runBarcode(const Arguments& arguments) {
    if (arguments.empty() || arguments.size() > 2) {
        std::fprintf(stderr, "usage: omr barcode FRONT [BACK]\n");
        return kExitUsage;
    }
    for (const std::string& path : arguments) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) {
            std::fprintf(stderr, "omr: cannot read %s\n", path.c_str());
            return kExitUnreadable;
        }
    }
    // The engine writes at most 50 bytes and the terminating zero.
    char text[51] = {};
    unsigned char found = 0;
    if (arguments.size() == 1) {
        found = DetectBarcode(arguments[0].c_str(), text);
    } else {
        found = DetectBarcode_R(arguments[0].c_str(), arguments[1].c_str(), text);
    }
    if (!found) {
        std::fprintf(stderr, "omr: no barcode longer than 11 characters found in %s\n",
                     arguments[0].c_str());
        return kExitNotFound;
    }
    std::printf("%s\n", text);
    return kExitOk;
}

const Command kCommands[] = {
    {"barcode", "barcode FRONT [BACK]",
     "print the sheet barcode; an upside-down sheet is turned and written back", runBarcode},
};

void printUsage(std::FILE* stream) {
    std::fprintf(stream, "usage: omr COMMAND [ARGUMENTS]\n\ncommands:\n");
    for (const Command& command : kCommands) {
        std::fprintf(stream, "  omr %-28.*s %.*s\n", static_cast<int>(command.synopsis.size()),
                     command.synopsis.data(), static_cast<int>(command.summary.size()),
                     command.summary.data());
    }
    std::fprintf(
        stream,
        "\nexit status: 0 success, 1 nothing recognised, 2 usage error, 3 unreadable file\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage(stderr);
        return kExitUsage;
    }
    const std::string_view name = argv[1];
    if (name == "-h" || name == "--help" || name == "help") {
        printUsage(stdout);
        return kExitOk;
    }
    for (const Command& command : kCommands) {
        if (command.name == name) {
            return command.run(Arguments(argv + 2, argv + argc));
        }
    }
    std::fprintf(stderr, "omr: unknown command \"%s\"\n\n", argv[1]);
    printUsage(stderr);
    return kExitUsage;
}
