#include "doubt.h"

#include "imaging/json_util.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace bubblis {

namespace {

// A sheet needs this many bubbles of a population for its own level; below
// it (an absent student's sheet, a tiny template) fixed shares of the white
// level stand in.
constexpr std::size_t kPopulationMinimum = 3;
constexpr double kFallbackMarkShare = 0.35;
constexpr double kFallbackBlankShare = 0.92;
// Clean marks and blank bubbles closer than this in grey give no scale.
constexpr double kSmallestSpread = 40.0;

double median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

double rounded(double value) {
    return std::round(value * 1000.0) / 1000.0;
}

}  // namespace

void DoubtCollector::item(int side, int group, int item, const UnitReading& unit, double white) {
    Sample sample{side, group, item, white, unit, {}};
    sample.marked = unit.dark;
    items_.push_back(sample);
}

void DoubtCollector::column(int column, const UnitReading& unit, double white, int chosen) {
    Sample sample{0, 0, column, white, unit, {}};
    if (chosen >= 0 && chosen < kMaxOptions) {
        sample.marked[static_cast<std::size_t>(chosen)] = true;
    }
    columns_.push_back(sample);
}

DoubtReport DoubtCollector::assess(const WorkRecord& record,
                                   const DoubtThresholds& thresholds) const {
    // The sheet's own populations: every bubble read as marked, every other.
    std::vector<double> marks;
    std::vector<double> blanks;
    double whiteSum = 0.0;
    int whiteCount = 0;
    for (const auto* samples : {&items_, &columns_}) {
        for (const Sample& s : *samples) {
            for (int k = 0; k < s.unit.count; ++k) {
                (s.marked[k] ? marks : blanks).push_back(s.unit.grey[k]);
            }
            whiteSum += s.white;
            ++whiteCount;
        }
    }
    DoubtReport report;
    const double paper = whiteCount > 0 ? whiteSum / whiteCount : 255.0;
    report.blankLevel =
        blanks.size() >= kPopulationMinimum ? median(blanks) : kFallbackBlankShare * paper;
    report.markLevel =
        marks.size() >= kPopulationMinimum ? median(marks) : kFallbackMarkShare * paper;
    const double spread = std::max(report.blankLevel - report.markLevel, kSmallestSpread);

    auto judge = [&](const Sample& s, int position) {
        UnitDoubt doubt;
        doubt.position = position;
        for (int k = 0; k < s.unit.count; ++k) {
            const double t = (s.unit.grey[k] - report.markLevel) / spread;
            if (s.marked[k]) {
                doubt.paleMark = std::max(doubt.paleMark, t);
            } else {
                doubt.openBlank = std::min(doubt.openBlank, t);
            }
        }
        doubt.doubtful =
            doubt.paleMark >= thresholds.paleMark || doubt.openBlank <= thresholds.openBlank;
        return doubt;
    };

    // Items by template order: side, group, item.
    std::array<std::array<int, kMaxGroups + 1>, 2> firstPosition{};
    int position = 1;
    for (int side = 0; side < 2; ++side) {
        for (int g = 0; g < record.sides[side].groupCount; ++g) {
            firstPosition[side][g] = position;
            position += record.sides[side].groups[g].itemCount;
        }
    }
    std::vector<bool> measured(static_cast<std::size_t>(position), false);
    for (const Sample& s : items_) {
        report.items.push_back(judge(s, firstPosition[s.side][s.group] + s.index));
        measured[static_cast<std::size_t>(report.items.back().position)] = true;
    }
    // An item the rules could not measure reads as an empty text: its answer
    // is missing from the reading.
    for (int p = 1; p < position; ++p) {
        if (!measured[static_cast<std::size_t>(p)]) {
            report.items.push_back({p, -1.0, 2.0, true});
        }
    }
    std::sort(report.items.begin(), report.items.end(),
              [](const UnitDoubt& a, const UnitDoubt& b) { return a.position < b.position; });

    for (const Sample& s : columns_) {
        report.columns.push_back(judge(s, s.index + 1));
    }
    return report;
}

std::string printDoubt(const DoubtReport& report) {
    std::unique_ptr<cJSON, imaging::JsonDeleter> root(cJSON_CreateObject());
    auto positions = [](const std::vector<UnitDoubt>& units) {
        cJSON* list = cJSON_CreateArray();
        for (const UnitDoubt& u : units) {
            if (u.doubtful) {
                cJSON_AddItemToArray(list, cJSON_CreateNumber(u.position));
            }
        }
        return list;
    };
    auto measures = [](const std::vector<UnitDoubt>& units) {
        cJSON* list = cJSON_CreateArray();
        for (const UnitDoubt& u : units) {
            cJSON* pair = cJSON_CreateArray();
            cJSON_AddItemToArray(pair, cJSON_CreateNumber(u.position));
            cJSON_AddItemToArray(pair, cJSON_CreateNumber(rounded(u.paleMark)));
            cJSON_AddItemToArray(pair, cJSON_CreateNumber(rounded(u.openBlank)));
            cJSON_AddItemToArray(list, pair);
        }
        return list;
    };
    cJSON_AddItemToObject(root.get(), "doubt_Items", positions(report.items));
    cJSON_AddItemToObject(root.get(), "doubt_Columns", positions(report.columns));
    cJSON_AddItemToObject(root.get(), "mark_Level", cJSON_CreateNumber(rounded(report.markLevel)));
    cJSON_AddItemToObject(root.get(), "blank_Level",
                          cJSON_CreateNumber(rounded(report.blankLevel)));
    cJSON_AddItemToObject(root.get(), "items", measures(report.items));
    cJSON_AddItemToObject(root.get(), "columns", measures(report.columns));
    char* printed = cJSON_PrintUnformatted(root.get());
    if (printed == nullptr) {
        return {};
    }
    std::string text(printed);
    cJSON_free(printed);
    return text;
}

}  // namespace bubblis
