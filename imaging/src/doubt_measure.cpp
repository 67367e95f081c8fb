#include "imaging/doubt_measure.h"

#include "imaging/json_util.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace imaging {

namespace {

// A full fill: most of the inner box covered. The student's own darkness is
// the median of these, so that bands, ticks and light marks do not lower it.
constexpr double kFullCoverage = 0.6;
constexpr std::size_t kPopulationMinimum = 3;
// Darkness beyond the blank print of a firm pencil fill, in grey levels, for
// a side with too few full marks of its own (an absent student's sheet).
constexpr double kDefaultMarkExcess = 110.0;
// Below this darkness a student's marks give no scale (a sheet marked with
// something barely visible): the default stands in.
constexpr double kSmallestMarkExcess = 30.0;

double median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

double rounded(double value) {
    return std::round(value * 1000.0) / 1000.0;
}

// The raw levels of every option of one side, items and columns measured
// apart (a column's digit rows are not an item's letters).
void measureSide(const cv::Mat& page, const std::vector<DoubtUnit>& units, int side, bool columns,
                 int inset, std::vector<std::vector<OptionLevel>>& out) {
    std::vector<OptionBox> boxes;
    std::vector<std::size_t> owners;
    for (std::size_t u = 0; u < units.size(); ++u) {
        const DoubtUnit& unit = units[u];
        if (unit.side != side || unit.column != columns || !unit.read) {
            continue;
        }
        for (const DoubtOption& option : unit.options) {
            boxes.push_back({option.box, option.slot});
        }
        owners.push_back(u);
    }
    if (boxes.empty() || page.empty()) {
        return;
    }
    const std::vector<OptionLevel> levels = measureOptionLevels(page, boxes, inset);
    std::size_t next = 0;
    for (const std::size_t u : owners) {
        const std::size_t count = units[u].options.size();
        out[u].assign(levels.begin() + static_cast<std::ptrdiff_t>(next),
                      levels.begin() + static_cast<std::ptrdiff_t>(next + count));
        next += count;
    }
}

// The decision of one unit. A reader's mark is in doubt when it could be
// erased graphite; a blank when it could be a mark the reader missed. A light
// but deliberate mark, evenly dark over the box, is not in doubt, nor is the
// only mark of its item for being paler than the student's others.
bool doubtful(const DoubtUnit& unit, const std::vector<OptionMeasure>& measures,
              const DoubtRules& rules) {
    double darkestRead = 0.0;
    int readCount = 0;
    for (std::size_t k = 0; k < measures.size(); ++k) {
        if (unit.options[k].read && measures[k].measured) {
            darkestRead = std::max(darkestRead, measures[k].level);
            ++readCount;
        }
    }
    for (std::size_t k = 0; k < measures.size(); ++k) {
        const OptionMeasure& m = measures[k];
        if (!m.measured) {
            return true;
        }
        if (unit.options[k].read) {
            const bool residue = m.depth < rules.residueDepth || m.coverage < rules.residueCoverage;
            const bool faint = m.coverage < rules.faintCoverage && m.depth < rules.faintDepth;
            if (residue || faint || (readCount > 1 && m.level < rules.pairRatio * darkestRead)) {
                return true;
            }
        } else {
            const bool deep = m.depth >= rules.missedDepth &&
                              (m.coverage >= rules.missedCoverage ||
                               (readCount == 0 && m.coverage >= rules.strokeCoverage &&
                                m.level >= rules.strokeLevel));
            const bool broad = m.coverage >= rules.broadCoverage && m.depth >= rules.broadDepth;
            if (deep || broad) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

SheetDoubt measureDoubt(const std::array<cv::Mat, 2>& pages, const std::vector<DoubtUnit>& units,
                        int inset, const DoubtRules& rules) {
    std::vector<std::vector<OptionLevel>> raw(units.size());
    for (int side = 0; side < 2; ++side) {
        measureSide(pages[static_cast<std::size_t>(side)], units, side, false, inset, raw);
        measureSide(pages[static_cast<std::size_t>(side)], units, side, true, inset, raw);
    }

    // The student's own marks per side: full fills read as marks; the blank
    // options' grey for the document's levels.
    std::array<std::vector<double>, 3> fullExcess;  // front, back, both
    std::array<std::vector<double>, 3> markGrey;
    std::array<std::vector<double>, 3> blankGrey;
    for (std::size_t u = 0; u < units.size(); ++u) {
        const auto side = static_cast<std::size_t>(units[u].side == 1 ? 1 : 0);
        for (std::size_t k = 0; k < raw[u].size(); ++k) {
            const OptionLevel& level = raw[u][k];
            if (!level.measured) {
                continue;
            }
            if (units[u].options[k].read && level.coverage >= kFullCoverage) {
                fullExcess[side].push_back(level.excess);
                fullExcess[2].push_back(level.excess);
                markGrey[side].push_back(level.grey);
                markGrey[2].push_back(level.grey);
            } else if (!units[u].options[k].read) {
                blankGrey[side].push_back(level.grey);
                blankGrey[2].push_back(level.grey);
            }
        }
    }
    auto level = [](const std::vector<double>& own, const std::vector<double>& sheet,
                    double fallback) {
        if (own.size() >= kPopulationMinimum) {
            return median(own);
        }
        return sheet.size() >= kPopulationMinimum ? median(sheet) : fallback;
    };
    SheetDoubt doubt;
    std::array<double, 2> markExcess{};
    for (std::size_t side = 0; side < 2; ++side) {
        markExcess[side] = level(fullExcess[side], fullExcess[2], kDefaultMarkExcess);
        if (markExcess[side] < kSmallestMarkExcess) {
            markExcess[side] = kDefaultMarkExcess;
        }
        doubt.blankLevel[side] = level(blankGrey[side], blankGrey[2], 255.0);
        doubt.markLevel[side] =
            level(markGrey[side], markGrey[2], doubt.blankLevel[side] - kDefaultMarkExcess);
    }

    doubt.units.reserve(units.size());
    for (std::size_t u = 0; u < units.size(); ++u) {
        const DoubtUnit& unit = units[u];
        UnitDoubt result;
        result.side = unit.side;
        result.key = unit.key;
        result.column = unit.column;
        for (const DoubtOption& option : unit.options) {
            result.boxes.push_back(option.box);
            result.read.push_back(option.read);
        }
        if (!unit.read || raw[u].size() != unit.options.size()) {
            result.doubtful = !unit.read;
            result.options.assign(unit.options.size(), OptionMeasure{});
            doubt.units.push_back(std::move(result));
            continue;
        }
        const double scale = markExcess[static_cast<std::size_t>(unit.side == 1 ? 1 : 0)];
        for (std::size_t k = 0; k < unit.options.size(); ++k) {
            const OptionLevel& raw_ = raw[u][k];
            OptionMeasure m;
            m.measured = raw_.measured;
            m.level = raw_.excess / scale;
            m.coverage = raw_.coverage;
            m.depth = raw_.depth;
            m.grey = raw_.grey;
            result.options.push_back(m);
            if (!m.measured) {
                continue;
            }
            const double old = 1.0 - m.level;
            if (unit.options[k].read) {
                result.paleMark = std::max(result.paleMark, old);
            } else {
                result.openBlank = std::min(result.openBlank, old);
            }
        }
        result.doubtful = doubtful(unit, result.options, rules);
        doubt.units.push_back(std::move(result));
    }
    return doubt;
}

std::string printDoubt(const SheetDoubt& doubt, const ToFileBox& toFile) {
    const std::unique_ptr<cJSON, JsonDeleter> root(cJSON_CreateObject());
    if (!root) {
        return {};
    }
    const bool everyOption = std::getenv("TALLISK_DOUBT_ALL") != nullptr;
    auto box = [&](int side, const cv::Rect& onPage) {
        const cv::Rect r = toFile ? toFile(side, onPage) : onPage;
        cJSON* list = cJSON_CreateArray();
        for (const int v : {r.x, r.y, r.width, r.height}) {
            cJSON_AddItemToArray(list, cJSON_CreateNumber(v));
        }
        return list;
    };
    cJSON* doubtItems = cJSON_AddArrayToObject(root.get(), "doubt_Items");
    cJSON* doubtColumns = cJSON_AddArrayToObject(root.get(), "doubt_Columns");
    for (const UnitDoubt& unit : doubt.units) {
        if (unit.doubtful) {
            cJSON_AddItemToArray(unit.column ? doubtColumns : doubtItems,
                                 cJSON_CreateNumber(unit.key));
        }
    }
    auto pair = [](const std::array<double, 2>& levels) {
        cJSON* list = cJSON_CreateArray();
        for (const double value : levels) {
            cJSON_AddItemToArray(list, cJSON_CreateNumber(rounded(value)));
        }
        return list;
    };
    cJSON_AddItemToObject(root.get(), "mark_Level", pair(doubt.markLevel));
    cJSON_AddItemToObject(root.get(), "blank_Level", pair(doubt.blankLevel));
    cJSON* items = cJSON_AddArrayToObject(root.get(), "items");
    cJSON* columns = cJSON_AddArrayToObject(root.get(), "columns");
    cJSON* marks = cJSON_AddArrayToObject(root.get(), "marks");
    cJSON* itemBoxes = cJSON_AddArrayToObject(root.get(), "item_Boxes");
    for (const UnitDoubt& unit : doubt.units) {
        cJSON* triple = cJSON_CreateArray();
        cJSON_AddItemToArray(triple, cJSON_CreateNumber(unit.key));
        cJSON_AddItemToArray(triple, cJSON_CreateNumber(rounded(unit.paleMark)));
        cJSON_AddItemToArray(triple, cJSON_CreateNumber(rounded(unit.openBlank)));
        cJSON_AddItemToArray(unit.column ? columns : items, triple);
        if (!unit.column && !unit.boxes.empty() && !unit.options.empty() &&
            unit.options.front().measured) {
            cv::Rect bounds = unit.boxes.front();
            for (const cv::Rect& r : unit.boxes) {
                bounds |= r;
            }
            const cv::Rect r = toFile ? toFile(unit.side, bounds) : bounds;
            cJSON* entry = cJSON_CreateArray();
            for (const int v : {unit.key, unit.side, r.x, r.y, r.width, r.height}) {
                cJSON_AddItemToArray(entry, cJSON_CreateNumber(v));
            }
            cJSON_AddItemToArray(itemBoxes, entry);
        }
        if (!unit.doubtful && !everyOption) {
            continue;
        }
        for (std::size_t k = 0; k < unit.boxes.size() && k < unit.options.size(); ++k) {
            const OptionMeasure& m = unit.options[k];
            cJSON* mark = cJSON_CreateObject();
            cJSON_AddNumberToObject(mark, unit.column ? "column" : "item", unit.key);
            cJSON_AddNumberToObject(mark, "side", unit.side);
            cJSON_AddNumberToObject(mark, "option", static_cast<double>(k));
            cJSON_AddItemToObject(mark, "box", box(unit.side, unit.boxes[k]));
            cJSON_AddNumberToObject(mark, "level", rounded(m.measured ? m.level : 0.0));
            cJSON_AddNumberToObject(mark, "read", k < unit.read.size() && unit.read[k] ? 1 : 0);
            if (everyOption) {
                cJSON_AddNumberToObject(mark, "coverage", rounded(m.coverage));
                cJSON_AddNumberToObject(mark, "depth", rounded(m.depth));
                cJSON_AddNumberToObject(mark, "doubtful", unit.doubtful ? 1 : 0);
            }
            cJSON_AddItemToArray(marks, mark);
        }
    }
    char* printed = cJSON_PrintUnformatted(root.get());
    if (printed == nullptr) {
        return {};
    }
    std::string text(printed);
    cJSON_free(printed);
    return text;
}

}  // namespace imaging
