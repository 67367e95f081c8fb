// omr: recognition from the command line over the shared libraries.
//
//   omr barcode FRONT [BACK]   read the sheet barcode (and turn upside-down
//                              sheets, writing the files back)
//   omr read --engine E --template T FRONT BACK
//   omr batch --engine E --template T [--jobs N] DIR OUTDIR
//   omr nets KIND IMAGE x1 y1 x2 y2 [DESCRIPTION]
#include "batch_reader.h"
#include "corvex.h"
#include "nets_command.h"
#include "recognizer.h"
#include "sheet_stack.h"

#include <imaging/image_io.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace omr;

namespace {

// Exit statuses shared by every command.
constexpr int kExitOk = 0;
// Returned when nothing was recognised, and by batch when any sheet was not read.
constexpr int kExitNotFound = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnreadable = 3;

using Arguments = std::vector<std::string>;

// One row of the command table: the name matched against the first argument, the usage text, and
// the handler, which receives only the arguments after the command name.
struct Command {
    std::string_view name;
    std::string_view synopsis;
    std::string_view summary;
    int (*run)(const Arguments& arguments);
};

// Checks that one or two files exist, then reads the barcode from the front alone or from the
// front and back pair.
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
    // Nonzero means the library found a barcode and filled `text`.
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

// Options of the recognition commands: --engine, --template, --jobs; the rest
// are positional.
struct RecognitionOptions {
    const Recognizer* recognizer = nullptr;
    std::string templateText;
    // One thread unless --jobs says otherwise.
    int jobs = 1;
    Arguments positional;
};

// Returns the whole file as bytes, or nothing when it cannot be opened.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives the built-in engine names separated by commas, for the unknown-engine message.
std::string joinedNames() {
    std::string names;
    for (std::string_view name : recognizerNames()) {
        names += (names.empty() ? "" : ", ") + std::string(name);
    }
    return names;
}

// Fills `options`; on failure prints why and returns the exit status.
std::optional<int> parseRecognitionOptions(const Arguments& arguments,
                                           RecognitionOptions& options) {
    // The engine used when --engine is not given.
    std::string engine = "bubblis";
    std::string templatePath;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An option at the end of the list has no value after it and is refused below.
        const bool hasValue = i + 1 < arguments.size();
        if ((argument == "--engine" || argument == "--template" || argument == "--jobs") &&
            !hasValue) {
            std::fprintf(stderr, "omr: %s needs a value\n", argument.c_str());
            return kExitUsage;
        }
        if (argument == "--engine") {
            // The pre-increment consumes the value, so the loop continues after it.
            engine = arguments[++i];
        } else if (argument == "--template") {
            templatePath = arguments[++i];
        } else if (argument == "--jobs") {
            const std::string& value = arguments[++i];
            // "0" asks for all cores. atoi gives 0 for text that is not a number, and
            // hardware_concurrency may return 0 when it cannot tell; both are refused by the check
            // below.
            options.jobs = value == "0" ? static_cast<int>(std::thread::hardware_concurrency())
                                        : std::atoi(value.c_str());
            if (options.jobs < 1) {
                std::fprintf(stderr, "omr: --jobs wants a positive number\n");
                return kExitUsage;
            }
        } else {
            // Anything not a known option, including other words starting with dashes, is kept as
            // positional.
            options.positional.push_back(argument);
        }
    }
    // The engine is looked up only after every argument has been read, so a repeated --engine
    // takes its last value.
    options.recognizer = findRecognizer(engine);
    if (!options.recognizer) {
        std::fprintf(stderr, "omr: unknown engine \"%s\" (built in: %s)\n", engine.c_str(),
                     joinedNames().c_str());
        return kExitUsage;
    }
    if (templatePath.empty()) {
        std::fprintf(stderr, "omr: --template T.json is required\n");
        return kExitUsage;
    }
    std::optional<std::string> text = readFile(templatePath);
    if (!text) {
        std::fprintf(stderr, "omr: cannot read %s\n", templatePath.c_str());
        return kExitUnreadable;
    }
    options.templateText = std::move(*text);
    // An empty result means success; a value is the exit status to return.
    return std::nullopt;
}

int runRead(const Arguments& arguments) {
    RecognitionOptions options;
    if (std::optional<int> status = parseRecognitionOptions(arguments, options)) {
        return *status;
    }
    // Exactly a front and a back image are needed.
    if (options.positional.size() != 2) {
        std::fprintf(stderr, "usage: omr read --engine E --template T.json FRONT BACK\n");
        return kExitUsage;
    }
    for (const std::string& path : options.positional) {
        // Both images must exist before recognition starts, so a missing file reports exit 3
        // rather than a failed reading.
        if (!std::filesystem::is_regular_file(path)) {
            std::fprintf(stderr, "omr: cannot read %s\n", path.c_str());
            return kExitUnreadable;
        }
    }
    const std::optional<SheetReading> reading = options.recognizer->readWithDoubt(
        options.positional[0], options.positional[1], options.templateText);
    if (!reading) {
        // The name is a string_view, so it is printed with an explicit length rather than assumed
        // to end in a zero.
        std::fprintf(stderr, "omr: %.*s gave no reading for this sheet\n",
                     static_cast<int>(options.recognizer->name().size()),
                     options.recognizer->name().data());
        return kExitNotFound;
    }
    std::printf("%s\n", reading->document.c_str());
    // The doubt line appears only when the recogniser produced one.
    if (!reading->doubt.empty()) {
        std::printf("doubt: %s\n", reading->doubt.c_str());
    }
    return kExitOk;
}

int runBatch(const Arguments& arguments) {
    RecognitionOptions options;
    if (std::optional<int> status = parseRecognitionOptions(arguments, options)) {
        return *status;
    }
    if (options.positional.size() != 2) {
        std::fprintf(stderr,
                     "usage: omr batch --engine E --template T.json [--jobs N] DIR OUTDIR\n");
        return kExitUsage;
    }
    std::vector<std::string> problems;
    // Problems found while collecting sheets are printed even when some sheets were found.
    const std::vector<SheetFiles> sheets = findSheets(options.positional[0], problems);
    for (const std::string& problem : problems) {
        std::fprintf(stderr, "omr: %s\n", problem.c_str());
    }
    if (sheets.empty()) {
        std::fprintf(stderr, "omr: no sheets in %s\n", options.positional[0].c_str());
        return kExitNotFound;
    }
    const BatchResult result = readBatch(*options.recognizer, options.templateText, sheets,
                                         options.positional[1], options.jobs, stderr);
    for (const std::string& problem : result.problems) {
        std::fprintf(stderr, "omr: %s\n", problem.c_str());
    }
    std::printf("%d sheets, %d read, %d refused in %.2f s: %.2f sheets/s on %d jobs\n",
                result.sheets, result.read, result.refused, result.seconds,
                result.seconds > 0 ? result.sheets / result.seconds : 0.0, options.jobs);
    // Any refused or unwritten sheet makes the whole batch exit with 1.
    return result.read == result.sheets ? kExitOk : kExitNotFound;
}

// Tries the template modelling library on a region of a sample sheet.
int runNets(const Arguments& arguments) {
    // Six or seven arguments are needed: the kind, the image, four positions and an optional
    // description.
    if (arguments.size() < 6 || arguments.size() > 7 || !isNetsKind(arguments[0])) {
        std::fprintf(stderr,
                     "usage: omr nets location|zkz|sub|reget|subj|code|frame IMAGE x1 y1 x2 y2 "
                     "[DESCRIPTION]\n");
        return kExitUsage;
    }
    if (!imaging::isReadableImage(arguments[1])) {
        std::fprintf(stderr, "omr: cannot read %s as an image\n", arguments[1].c_str());
        return kExitUnreadable;
    }
    int corners[4] = {};
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        // strtol rejects empty text and trailing characters such as "12px" through `end`. The
        // bound of 1000000 keeps the value in range for the cast to int.
        const long value = std::strtol(arguments[2 + i].c_str(), &end, 10);
        if (end == arguments[2 + i].c_str() || *end != '\0' || value < 0 || value > 1000000) {
            std::fprintf(stderr, "omr: \"%s\" is not a pixel position\n", arguments[2 + i].c_str());
            return kExitUsage;
        }
        corners[i] = static_cast<int>(value);
    }
    const std::optional<std::string> out = netsCommand(
        arguments[0], NetsRegion{arguments[1], corners[0], corners[1], corners[2], corners[3]},
        arguments.size() == 7 ? arguments[6].c_str() : nullptr);
    if (!out) {
        std::fprintf(stderr, "omr: nothing found in that region\n");
        return kExitNotFound;
    }
    std::printf("%s\n", out->c_str());
    return kExitOk;
}

// The order of the rows is the order in which commands appear in the usage text.
const Command kCommands[] = {
    {"barcode", "barcode FRONT [BACK]",
     "print the sheet barcode; an upside-down sheet is turned and written back", runBarcode},
    {"read", "read --engine E --template T FRONT BACK",
     "print the reading document of one sheet (and \"doubt: \" and its doubt document)", runRead},
    {"batch", "batch --engine E --template T [--jobs N] DIR OUTDIR",
     "read every sheet of DIR into OUTDIR/<sheet>.json, the doubt into <sheet>.doubt.json "
     "(--jobs 0: all cores)",
     runBatch},
    {"nets", "nets KIND IMAGE x1 y1 x2 y2 [DESCRIPTION]",
     "template fragment of a region of a blank sheet (KIND: location, zkz, sub, reget, subj, "
     "code, frame)",
     runNets},
};

void printUsage(std::FILE* stream) {
    std::fprintf(stream, "usage: omr COMMAND [ARGUMENTS]\n\ncommands:\n");
    for (const Command& command : kCommands) {
        // %.*s with an explicit length prints the string_views without needing a terminating zero.
        std::fprintf(stream, "  omr %.*s\n      %.*s\n", static_cast<int>(command.synopsis.size()),
                     command.synopsis.data(), static_cast<int>(command.summary.size()),
                     command.summary.data());
    }
    std::fprintf(
        stream,
        "\nexit status: 0 success, 1 nothing recognised, 2 usage error, 3 unreadable file\n");
}

}  // namespace

int main(int argc, char** argv) {
    // With no command at all, usage goes to stderr with exit 2; asking for help prints it to
    // stdout with exit 0.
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
            // The handler sees only the arguments after the command name.
            return command.run(Arguments(argv + 2, argv + argc));
        }
    }
    // An unknown command prints its name, then the usage, and exits with 2.
    std::fprintf(stderr, "omr: unknown command \"%s\"\n\n", argv[1]);
    printUsage(stderr);
    return kExitUsage;
}
