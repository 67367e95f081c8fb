#include "scorer.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace sheetgen {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + p.string());
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : text) {
        if (c == sep) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

const cJSON* memberNoCase(const cJSON* o, const char* key) {
    return cJSON_GetObjectItem(o, key);  // cJSON_GetObjectItem ignores case
}

std::string percent(int right, int total) {
    if (total == 0) {
        return "n/a";
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f%%", 100.0 * right / total);
    return buf;
}

}  // namespace

Reading parseReading(const std::string& json) {
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(json.c_str()), cJSON_Delete);
    if (!root || !cJSON_IsObject(root.get())) {
        throw std::runtime_error("reading is not a JSON object");
    }
    const cJSON* answer = memberNoCase(root.get(), "d_Answer");
    if (!cJSON_IsString(answer)) {
        throw std::runtime_error("reading has no d_Answer text");
    }
    Reading r;
    const std::string text = answer->valuestring;
    const cJSON* type = memberNoCase(root.get(), "d_Type");
    if (cJSON_IsNumber(type) && (type->valueint == 1 || type->valueint == 3)) {
        r.numbered = type->valueint == 1;
    } else {
        r.numbered = text.find('.') != std::string::npos;
    }
    if (!text.empty()) {
        if (r.numbered) {
            for (const auto& entry : split(text, ',')) {
                const auto dot = entry.find('.');
                if (dot == std::string::npos || dot == 0) {
                    throw std::runtime_error("reading entry without question number: " + entry);
                }
                r.byNumber[std::stoi(entry.substr(0, dot))] = entry.substr(dot + 1);
            }
        } else {
            r.byPosition = split(text, ';');
        }
    }
    const cJSON* zkz = memberNoCase(root.get(), "d_Zkz");
    if (cJSON_IsString(zkz)) {
        r.admission = zkz->valuestring;
    }
    const cJSON* code = memberNoCase(root.get(), "d_Code");
    if (cJSON_IsNumber(code)) {
        r.status = code->valueint;
    }
    const cJSON* miss = memberNoCase(root.get(), "d_miss");
    if (cJSON_IsNumber(miss)) {
        r.absent = miss->valueint == 1;
    } else if (cJSON_IsString(miss) && miss->valuestring[0] != '\0') {
        r.absent = std::string(miss->valuestring) == "1";
    }
    return r;
}

bool parseDoubt(const std::string& json) {
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(json.c_str()), cJSON_Delete);
    const cJSON* items = root ? cJSON_GetObjectItem(root.get(), "doubt_Items") : nullptr;
    const cJSON* columns = root ? cJSON_GetObjectItem(root.get(), "doubt_Columns") : nullptr;
    if (!cJSON_IsArray(items) || !cJSON_IsArray(columns)) {
        throw std::runtime_error("not a doubt document");
    }
    return cJSON_GetArraySize(items) > 0 || cJSON_GetArraySize(columns) > 0;
}

bool heldForReview(const Reading& reading) {
    return reading.doubtful.value_or(false) || reading.status != 1 ||
           reading.admission.value_or("").find_first_of("?*") != std::string::npos;
}

void scoreSheet(const SheetTruth& truth, const Reading* reading, ScoreReport& report) {
    ++report.sheets;
    ReviewShare* share = nullptr;
    if (reading != nullptr && reading->doubtful.has_value()) {
        share = heldForReview(*reading) ? &report.held : &report.uploaded;
        ++share->sheets;
        const bool clean = !truth.plan.absent &&
                           std::all_of(truth.plan.items.begin(), truth.plan.items.end(),
                                       [](const ItemTruth& t) { return t.tag == MarkTag::Clear; });
        share->cleanSheets += clean ? 1 : 0;
        Reading readerAlone = *reading;
        readerAlone.doubtful = false;
        if (clean && share == &report.held && !heldForReview(readerAlone)) {
            ++report.cleanHeldByDoubtAlone;
        }
    }
    if (reading != nullptr) {
        ++report.sheetsRead;
    }
    for (std::size_t i = 0; i < truth.plan.items.size(); ++i) {
        const ItemTruth& item = truth.plan.items[i];
        std::string read;  // empty: no reading for this item
        if (reading != nullptr) {
            if (reading->numbered) {
                const auto it = reading->byNumber.find(item.number);
                if (it != reading->byNumber.end()) {
                    read = it->second;
                }
            } else if (i < reading->byPosition.size()) {
                read = reading->byPosition[i];
            }
        }
        if (read.size() != item.intended.size()) {
            read.assign(item.intended.size(), '?');
        }
        if (share != nullptr) {
            bool residueMarked = false;
            for (int o = 0; o < item.options; ++o) {
                residueMarked = residueMarked || (item.residue[o] == '1' && read[o] == '1');
            }
            if (item.smudged) {
                ++share->smudgedItems;
                share->smudgedWrong += read != item.intended ? 1 : 0;
            }
            if (item.tag == MarkTag::Erased) {
                ++share->erasedItems;
                share->erasedItemsMarked += residueMarked ? 1 : 0;
            } else if (item.tag == MarkTag::Light) {
                ++share->lightItems;
                share->lightMissed += read != item.intended ? 1 : 0;
            } else if (item.tag == MarkTag::Clear) {
                share->clearOptions += item.options;
                for (int o = 0; o < item.options; ++o) {
                    share->clearOptionsWrong += read[o] != item.intended[o] ? 1 : 0;
                }
            }
        }
        if (item.tag == MarkTag::Clear) {
            report.clearOptions += item.options;
            for (int o = 0; o < item.options; ++o) {
                report.clearOptionsRight += read[o] == item.intended[o] ? 1 : 0;
            }
            if (reading != nullptr) {
                const std::size_t side = item.side == 0 ? 0 : 1;
                report.clearOptionsOfRead[side] += item.options;
                for (int o = 0; o < item.options; ++o) {
                    report.clearOptionsOfReadRight[side] += read[o] == item.intended[o] ? 1 : 0;
                }
            }
        } else {
            TagScore& s = report.hard[item.tag];
            ++s.items;
            s.right += read == item.intended ? 1 : 0;
        }
        for (int o = 0; o < item.options; ++o) {
            if (item.residue[o] == '1') {
                ++report.erasedOptions;
                report.erasedFalseMarks += read[o] == '1' ? 1 : 0;
            }
        }
    }
    // The number can be read when the grid is filled or a label is printed.
    if (truth.plan.admissionFilled || truth.plan.codeLabel) {
        ++report.admissionExpected;
        if (reading != nullptr && reading->admission == truth.plan.admission) {
            ++report.admissionRight;
        }
    }
    ++report.absentChecked;
    if (reading != nullptr) {
        const bool readAbsent = reading->absent.value_or(false);
        report.absentRight += readAbsent == truth.plan.absent ? 1 : 0;
    }
}

void printReport(const ScoreReport& r, std::ostream& out) {
    out << "sheets read: " << r.sheetsRead << " of " << r.sheets << "\n";
    out << "clear marks: " << r.clearOptionsRight << " of " << r.clearOptions << " options right ("
        << percent(r.clearOptionsRight, r.clearOptions) << ")\n";
    out << "  on read sheets: front " << r.clearOptionsOfReadRight[0] << " of "
        << r.clearOptionsOfRead[0] << " ("
        << percent(r.clearOptionsOfReadRight[0], r.clearOptionsOfRead[0]) << "), back "
        << r.clearOptionsOfReadRight[1] << " of " << r.clearOptionsOfRead[1] << " ("
        << percent(r.clearOptionsOfReadRight[1], r.clearOptionsOfRead[1]) << ")\n";
    out << "hard marks (items read exactly as intended):\n";
    int hardItems = 0, hardRight = 0;
    for (MarkTag tag : allTags()) {
        if (tag == MarkTag::Clear) {
            continue;
        }
        const auto it = r.hard.find(tag);
        const TagScore s = it == r.hard.end() ? TagScore{} : it->second;
        hardItems += s.items;
        hardRight += s.right;
        char line[96];
        std::snprintf(line, sizeof line, "  %-8s %5d of %5d (%s)\n", tagName(tag), s.right, s.items,
                      percent(s.right, s.items).c_str());
        out << line;
    }
    out << "erasures: " << r.erasedFalseMarks << " false marks on " << r.erasedOptions
        << " erased options (" << percent(r.erasedFalseMarks, r.erasedOptions) << ")\n";
    out << "admission numbers: " << r.admissionRight << " of " << r.admissionExpected << " right\n";
    out << "absent flags: " << r.absentRight << " of " << r.absentChecked << " right\n";
    if (r.held.sheets + r.uploaded.sheets > 0) {
        const ReviewShare& u = r.uploaded;
        const ReviewShare& h = r.held;
        const int erased = u.erasedItems + h.erasedItems;
        const int clean = u.cleanSheets + h.cleanSheets;
        const int smudged = u.smudgedItems + h.smudgedItems;
        out << "review: " << h.sheets << " of " << h.sheets + u.sheets << " sheets held ("
            << percent(h.sheets, h.sheets + u.sheets) << ")\n";
        for (const auto* side : {&u, &h}) {
            char line[256];
            std::snprintf(line, sizeof line,
                          "  %-8s sheets %4d, erased items read as marks %3d of %4d erased items "
                          "(%s), light marks missed %3d of %4d, clear options wrong %3d of %5d, "
                          "smudged items read wrong %3d of %3d, clean sheets %4d of %4d\n",
                          side == &u ? "uploaded" : "held", side->sheets, side->erasedItemsMarked,
                          erased, percent(side->erasedItemsMarked, erased).c_str(),
                          side->lightMissed, u.lightItems + h.lightItems, side->clearOptionsWrong,
                          side->clearOptions, side->smudgedWrong, smudged, side->cleanSheets,
                          clean);
            out << line;
        }
        out << "clean sheets held: " << h.cleanSheets << " of " << clean << " ("
            << percent(h.cleanSheets, clean) << "), by the doubt alone " << r.cleanHeldByDoubtAlone
            << " (" << percent(r.cleanHeldByDoubtAlone, clean) << ")\n";
    }
    for (const auto& p : r.problems) {
        out << "problem: " << p << "\n";
    }
    out << "summary: sheets " << r.sheetsRead << "/" << r.sheets << ", clear options "
        << percent(r.clearOptionsRight, r.clearOptions) << ", hard items "
        << percent(hardRight, hardItems) << ", erasure false marks " << r.erasedFalseMarks << "/"
        << r.erasedOptions << ", admission " << r.admissionRight << "/" << r.admissionExpected
        << ", absent " << r.absentRight << "/" << r.absentChecked << "\n";
}

ScoreReport scoreDirectories(const std::string& sheetsDir, const std::string& readingsDir) {
    std::vector<fs::path> truths;
    for (const auto& e : fs::recursive_directory_iterator(sheetsDir)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() &&
            (name == "truth.json" ||
             (name.size() > 11 && name.compare(name.size() - 11, 11, ".truth.json") == 0))) {
            truths.push_back(e.path());
        }
    }
    std::sort(truths.begin(), truths.end());
    ScoreReport report;
    for (const auto& path : truths) {
        SheetTruth truth;
        try {
            truth = parseTruth(readFile(path));
        } catch (const std::exception& e) {
            report.problems.push_back(path.string() + ": " + e.what());
            continue;
        }
        const fs::path readingPath = fs::path(readingsDir) / (truth.sheet + ".json");
        std::optional<Reading> reading;
        if (fs::exists(readingPath)) {
            try {
                reading = parseReading(readFile(readingPath));
            } catch (const std::exception& e) {
                report.problems.push_back(readingPath.string() + ": " + e.what());
            }
        }
        const fs::path doubtPath = fs::path(readingsDir) / (truth.sheet + ".doubt.json");
        if (reading && fs::exists(doubtPath)) {
            try {
                reading->doubtful = parseDoubt(readFile(doubtPath));
            } catch (const std::exception& e) {
                report.problems.push_back(doubtPath.string() + ": " + e.what());
            }
        }
        scoreSheet(truth, reading ? &*reading : nullptr, report);
    }
    return report;
}

}  // namespace sheetgen
