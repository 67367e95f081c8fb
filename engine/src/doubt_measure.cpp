#include "doubt_measure.h"

#include "mark_reading.h"

#include <cjson/cJSON.h>

#include <algorithm>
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

void addItems(const cv::Mat& grey, const std::vector<ItemRecord>& items, std::vector<Unit>& units) {
    for (const ItemRecord& item : items) {
        if (item.state != 2 || item.kind != 1 || grey.empty()) {
            continue;
        }
        Unit unit = unitOf(grey, item.marks, 0, item.marks.corners.size(), item.number);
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
    addItems(run.frontPage, run.front.items, items);
    addItems(run.backPage, run.back.items, items);
    std::vector<Unit> columns;
    addColumns(run.frontPage, run.front.grid, columns);

    std::vector<double> marks;
    std::vector<double> blanks;
    for (const auto* units : {&items, &columns}) {
        for (const Unit& unit : *units) {
            for (std::size_t k = 0; k < unit.means.size(); ++k) {
                (unit.marked[k] ? marks : blanks).push_back(unit.means[k]);
            }
        }
    }
    const double page = run.frontPage.empty() ? 255.0 : cv::mean(run.frontPage)[0];
    DoubtReport report;
    report.blankLevel =
        blanks.size() >= kPopulationMinimum ? median(blanks) : kFallbackBlankShare * page;
    report.markLevel =
        marks.size() >= kPopulationMinimum ? median(marks) : kFallbackMarkShare * page;
    const double spread = std::max(report.blankLevel - report.markLevel, kSmallestSpread);

    auto judge = [&](const Unit& unit) {
        UnitDoubt doubt;
        doubt.key = unit.key;
        for (std::size_t k = 0; k < unit.means.size(); ++k) {
            const double t = (unit.means[k] - report.markLevel) / spread;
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
    cJSON_AddItemToObject(root.get(), "mark_Level", cJSON_CreateNumber(rounded(report.markLevel)));
    cJSON_AddItemToObject(root.get(), "blank_Level",
                          cJSON_CreateNumber(rounded(report.blankLevel)));
    cJSON_AddItemToObject(root.get(), "items", measures(report.items));
    cJSON_AddItemToObject(root.get(), "columns", measures(report.columns));
    return cJSON_PrintUnformatted(root.get());
}

}  // namespace corvex
