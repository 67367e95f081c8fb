#include "doubt_measure.h"

#include "mark_reading.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace corvex {

namespace {

// Below this many bubbles of a population, fixed shares of the page's mean
// stand in for its level (an absent student's sheet has no marks).
constexpr std::size_t kPopulationMinimum = 3;
constexpr double kFallbackMarkShare = 0.35;
constexpr double kFallbackBlankShare = 0.92;
constexpr double kSmallestSpread = 40.0;

struct Unit {
    int side = 0;  // 0 front, 1 back
    int key = 0;
    std::vector<double> means;
    std::vector<bool> marked;
};

double median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

double rounded(double value) {
    return std::round(value * 1000.0) / 1000.0;
}

Unit unitOf(const cv::Mat& grey, const MarkBlock& marks, std::size_t first, std::size_t n,
            int key) {
    Unit unit;
    unit.key = key;
    for (std::size_t i = first; i < first + n && i < marks.corners.size(); ++i) {
        const cv::Point& corner = marks.corners[i];
        unit.means.push_back(
            fillTest(grey, cv::Rect(corner.x, corner.y, marks.width, marks.height), 0, 1.0).mean);
    }
    unit.marked.assign(unit.means.size(), false);
    return unit;
}

void addItems(const cv::Mat& grey, const std::vector<ItemRecord>& items, int side,
              std::vector<Unit>& units) {
    for (const ItemRecord& item : items) {
        if (item.state != 2 || item.kind != 1 || grey.empty()) {
            continue;
        }
        Unit unit = unitOf(grey, item.marks, 0, item.marks.corners.size(), item.number);
        unit.side = side;
        for (std::size_t k = 0; k < unit.marked.size() && k < item.text.size(); ++k) {
            unit.marked[k] = item.text[k] == '1';
        }
        units.push_back(std::move(unit));
    }
}

void addColumns(const cv::Mat& grey, const AdmissionGrid& grid, std::vector<Unit>& units) {
    if (!grid.present || grid.type != 1 || grid.state != 2 || grid.fromCode || grid.rows <= 0 ||
        grey.empty()) {
        return;
    }
    const auto rows = static_cast<std::size_t>(grid.rows);
    for (std::size_t c = 0; c < grid.text.size(); ++c) {
        Unit unit = unitOf(grey, grid.marks, c * rows, rows, static_cast<int>(c) + 1);
        const char digit = grid.text[c];
        if (digit >= '0' && digit <= '9' &&
            static_cast<std::size_t>(digit - '0') < unit.marked.size()) {
            unit.marked[static_cast<std::size_t>(digit - '0')] = true;
        }
        units.push_back(std::move(unit));
    }
}

}  // namespace

DoubtReport measureDoubt(const RecognitionRun& run, const DoubtThresholds& thresholds) {
    std::vector<Unit> items;
    addItems(run.frontPage, run.front.items, 0, items);
    addItems(run.backPage, run.back.items, 1, items);
    std::vector<Unit> columns;
    addColumns(run.frontPage, run.front.grid, columns);

    // Each page has its own levels (the two sides of a sheet are scanned with
    // their own exposure); a side with too few marks or blanks borrows the
    // sheet's, a sheet with too few the page mean's shares.
    std::array<std::vector<double>, 3> marks;  // front, back, both
    std::array<std::vector<double>, 3> blanks;
    for (const auto* units : {&items, &columns}) {
        for (const Unit& unit : *units) {
            for (std::size_t k = 0; k < unit.means.size(); ++k) {
                auto& population = unit.marked[k] ? marks : blanks;
                population[static_cast<std::size_t>(unit.side)].push_back(unit.means[k]);
                population[2].push_back(unit.means[k]);
            }
        }
    }
    const double page = run.frontPage.empty() ? 255.0 : cv::mean(run.frontPage)[0];
    auto level = [](const std::vector<double>& own, const std::vector<double>& sheet,
                    double fallback) {
        if (own.size() >= kPopulationMinimum) {
            return median(own);
        }
        return sheet.size() >= kPopulationMinimum ? median(sheet) : fallback;
    };
    DoubtReport report;
    for (std::size_t side = 0; side < 2; ++side) {
        report.blankLevel[side] = level(blanks[side], blanks[2], kFallbackBlankShare * page);
        report.markLevel[side] = level(marks[side], marks[2], kFallbackMarkShare * page);
    }

    auto judge = [&](const Unit& unit) {
        UnitDoubt doubt;
        doubt.key = unit.key;
        const auto side = static_cast<std::size_t>(unit.side);
        const double markLevel = report.markLevel[side];
        const double spread = std::max(report.blankLevel[side] - markLevel, kSmallestSpread);
        for (std::size_t k = 0; k < unit.means.size(); ++k) {
            const double t = (unit.means[k] - markLevel) / spread;
            if (unit.marked[k]) {
                doubt.paleMark = std::max(doubt.paleMark, t);
            } else {
                doubt.openBlank = std::min(doubt.openBlank, t);
            }
        }
        doubt.doubtful =
            doubt.paleMark >= thresholds.paleMark || doubt.openBlank <= thresholds.openBlank;
        return doubt;
    };
    for (const Unit& unit : items) {
        report.items.push_back(judge(unit));
    }
    // An item the run left unread (a back group it did not find) has no
    // measure, but its answer is missing from the reading.
    for (int number : run.templateNumbers) {
        const bool read = std::any_of(items.begin(), items.end(),
                                      [number](const Unit& unit) { return unit.key == number; });
        if (!read) {
            report.items.push_back({number, -1.0, 2.0, true});
        }
    }
    for (const Unit& unit : columns) {
        report.columns.push_back(judge(unit));
    }
    return report;
}

char* printDoubt(const DoubtReport& report) {
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_CreateObject(), cJSON_Delete);
    if (!root) {
        return nullptr;
    }
    auto keys = [](const std::vector<UnitDoubt>& units) {
        cJSON* list = cJSON_CreateArray();
        for (const UnitDoubt& u : units) {
            if (u.doubtful) {
                cJSON_AddItemToArray(list, cJSON_CreateNumber(u.key));
            }
        }
        return list;
    };
    auto measures = [](const std::vector<UnitDoubt>& units) {
        cJSON* list = cJSON_CreateArray();
        for (const UnitDoubt& u : units) {
            cJSON* triple = cJSON_CreateArray();
            cJSON_AddItemToArray(triple, cJSON_CreateNumber(u.key));
            cJSON_AddItemToArray(triple, cJSON_CreateNumber(rounded(u.paleMark)));
            cJSON_AddItemToArray(triple, cJSON_CreateNumber(rounded(u.openBlank)));
            cJSON_AddItemToArray(list, triple);
        }
        return list;
    };
    cJSON_AddItemToObject(root.get(), "doubt_Items", keys(report.items));
    cJSON_AddItemToObject(root.get(), "doubt_Columns", keys(report.columns));
    auto pair = [](const std::array<double, 2>& levels) {
        cJSON* list = cJSON_CreateArray();
        for (double value : levels) {
            cJSON_AddItemToArray(list, cJSON_CreateNumber(rounded(value)));
        }
        return list;
    };
    cJSON_AddItemToObject(root.get(), "mark_Level", pair(report.markLevel));
    cJSON_AddItemToObject(root.get(), "blank_Level", pair(report.blankLevel));
    cJSON_AddItemToObject(root.get(), "items", measures(report.items));
    cJSON_AddItemToObject(root.get(), "columns", measures(report.columns));
    return cJSON_PrintUnformatted(root.get());
}

}  // namespace corvex
