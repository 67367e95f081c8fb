// sheetgen: synthetic scanned answer sheets with templates and truth, and the
// scorer of readings against that truth.
#include "generator.h"
#include "layout_check.h"
#include "scorer.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

void usage(std::ostream& out) {
    out << "usage:\n"
           "  sheetgen --layout N --count K --seed S --out DIR [options]\n"
           "      --scanner-names          name pages as the scanner does (root + page + .jpg)\n"
           "      --upside-down-rate R     share of sheets fed turned by 180 degrees (0)\n"
           "      --back-first-rate R      share of sheets fed back side first (0)\n"
           "      --back-tilt KIND         mirrored (the back tilted against the front, as\n"
           "                               seen from behind; default) or same (a scanner\n"
           "                               that turns its back images)\n"
           "      --hard-rate R            share of questions answered in a hard way (0.2)\n"
           "      --absent-rate R          share of absent students (0.04)\n"
           "      --smudge-rate R          share of sheets with a graphite smear over 1-3 items "
           "(0)\n"
           "      --clean                  no scan degradation\n"
           "      --profile P              hard (today's stress mix, default) or realistic\n"
           "                               (rates of real students; see README)\n"
           "      --print-colour C         black, red or blue-green (the layout's own)\n"
           "      --option-style S         bubble or bracket (the layout's own)\n"
           "      --scan-mode M            grey or colour (auto: grey for black print,\n"
           "                               colour for a coloured print)\n"
           "  sheetgen score SHEETS_DIR READINGS_DIR\n"
           "  sheetgen --list-layouts\n";
}

double rateArg(const std::string& name, const char* value) {
    const double r = std::stod(value);
    if (r < 0 || r > 1) {
        throw std::invalid_argument(name + " must lie between 0 and 1");
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc >= 2 && std::strcmp(argv[1], "score") == 0) {
            if (argc != 4) {
                usage(std::cerr);
                return 2;
            }
            const auto report = sheetgen::scoreDirectories(argv[2], argv[3]);
            sheetgen::printReport(report, std::cout);
            return report.sheets > 0 ? 0 : 1;
        }
        sheetgen::GenerateOptions o;
        bool haveOut = false;
        std::optional<double> hardRate, absentRate, smudgeRate;
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            auto value = [&]() -> const char* {
                if (i + 1 >= argc) {
                    throw std::invalid_argument(a + " needs a value");
                }
                return argv[++i];
            };
            if (a == "--layout") {
                o.layout = std::stoi(value());
            } else if (a == "--count") {
                o.count = std::stoi(value());
            } else if (a == "--seed") {
                o.seed = std::stoull(value());
            } else if (a == "--out") {
                o.outDir = value();
                haveOut = true;
            } else if (a == "--scanner-names") {
                o.scannerNames = true;
            } else if (a == "--upside-down-rate") {
                o.scan.upsideDownRate = rateArg(a, value());
            } else if (a == "--back-first-rate") {
                o.scan.backFirstRate = rateArg(a, value());
            } else if (a == "--back-tilt") {
                const std::string kind = value();
                if (kind != "mirrored" && kind != "same") {
                    throw std::invalid_argument("--back-tilt is mirrored or same");
                }
                o.scan.backTiltedLikeFront = kind == "same";
            } else if (a == "--hard-rate") {
                hardRate = rateArg(a, value());
            } else if (a == "--absent-rate") {
                absentRate = rateArg(a, value());
            } else if (a == "--smudge-rate") {
                smudgeRate = rateArg(a, value());
            } else if (a == "--profile") {
                const auto p = sheetgen::profileFromName(value());
                if (!p) {
                    throw std::invalid_argument("--profile is hard or realistic");
                }
                o.marks.profile = *p;
            } else if (a == "--print-colour" || a == "--print-color") {
                const auto c = sheetgen::printColourFromName(value());
                if (!c) {
                    throw std::invalid_argument("--print-colour is black, red or blue-green");
                }
                o.style.printColour = *c;
            } else if (a == "--option-style") {
                const auto st = sheetgen::optionStyleFromName(value());
                if (!st) {
                    throw std::invalid_argument("--option-style is bubble or bracket");
                }
                o.style.optionStyle = *st;
            } else if (a == "--scan-mode") {
                const auto m = sheetgen::scanModeFromName(value());
                if (!m) {
                    throw std::invalid_argument("--scan-mode is grey, colour or auto");
                }
                o.scan.mode = *m;
            } else if (a == "--clean") {
                o.scan.clean = true;
            } else if (a == "--list-layouts") {
                for (int id : sheetgen::builtInLayoutIds()) {
                    const auto l = sheetgen::builtInLayout(id);
                    std::cout << id << " " << l.name << ": " << l.front.groups.size()
                              << " front groups, " << l.back.groups.size() << " back groups, "
                              << l.questionCount() << " questions, " << l.front.admission->columns
                              << " admission columns, " << sheetgen::printColourName(l.printColour)
                              << " print, " << sheetgen::optionStyleName(l.optionStyle)
                              << " options\n";
                    for (const auto& problem : sheetgen::checkLayout(l)) {
                        std::cout << "  layout rule broken: " << problem << "\n";
                    }
                }
                return 0;
            } else if (a == "-h" || a == "--help") {
                usage(std::cout);
                return 0;
            } else {
                throw std::invalid_argument("unknown argument " + a);
            }
        }
        // The realistic profile's rates, unless given (see README).
        const bool realistic = o.marks.profile == sheetgen::MarkProfile::Realistic;
        o.marks.hardRate = hardRate.value_or(realistic ? 0.045 : 0.2);
        o.marks.absentRate = absentRate.value_or(realistic ? 0.02 : 0.04);
        o.marks.smudgeRate = smudgeRate.value_or(realistic ? 0.03 : 0.0);
        if (!haveOut || o.count < 1) {
            usage(std::cerr);
            return 2;
        }
        const int n = sheetgen::generateStack(o);
        std::cout << "wrote " << n << " sheets of layout " << o.layout << " to " << o.outDir
                  << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "sheetgen: " << e.what() << "\n";
        return 1;
    }
}
