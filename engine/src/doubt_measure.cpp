#include "doubt_measure.h"

#include "imaging/doubt_measure.h"

#include <algorithm>

namespace corvex {

namespace {

// The inner box of a bubble or bracket, as the relative reading measures it.
constexpr int kInset = 2;

imaging::DoubtUnit unitOf(const MarkBlock& marks, std::size_t first, std::size_t count, int side,
                          int key) {
    imaging::DoubtUnit unit;
    unit.side = side;
    unit.key = key;
    for (std::size_t i = first; i < first + count && i < marks.corners.size(); ++i) {
        imaging::DoubtOption option;
        option.box = cv::Rect(marks.corners[i], cv::Size(marks.width, marks.height));
        option.slot = static_cast<int>(i - first);
        unit.options.push_back(option);
    }
    return unit;
}

void addItems(const std::vector<ItemRecord>& items, int side, bool paged,
              std::vector<imaging::DoubtUnit>& units) {
    for (const ItemRecord& item : items) {
        if (item.state != 2 || item.kind != 1 || !paged) {
            continue;
        }
        imaging::DoubtUnit unit =
            unitOf(item.marks, 0, item.marks.corners.size(), side, item.number);
        for (std::size_t k = 0; k < unit.options.size() && k < item.text.size(); ++k) {
            unit.options[k].read = item.text[k] == '1';
        }
        units.push_back(std::move(unit));
    }
}

void addColumns(const AdmissionGrid& grid, bool paged, std::vector<imaging::DoubtUnit>& units) {
    if (!grid.present || grid.type != 1 || grid.state != 2 || grid.fromCode || grid.rows <= 0 ||
        !paged) {
        return;
    }
    const auto rows = static_cast<std::size_t>(grid.rows);
    for (std::size_t c = 0; c < grid.text.size(); ++c) {
        imaging::DoubtUnit unit = unitOf(grid.marks, c * rows, rows, 0, static_cast<int>(c) + 1);
        unit.column = true;
        const char digit = grid.text[c];
        if (digit >= '0' && digit <= '9' &&
            static_cast<std::size_t>(digit - '0') < unit.options.size()) {
            unit.options[static_cast<std::size_t>(digit - '0')].read = true;
        }
        units.push_back(std::move(unit));
    }
}

}  // namespace

std::string measureDoubt(const RecognitionRun& run) {
    std::vector<imaging::DoubtUnit> units;
    addItems(run.front.items, 0, !run.frontPage.empty(), units);
    addItems(run.back.items, 1, !run.backPage.empty(), units);
    // An item the run left unread (a back group it did not find) has no
    // measure, but its answer is missing from the reading.
    for (const int number : run.templateNumbers) {
        const bool read = std::any_of(units.begin(), units.end(), [number](const auto& unit) {
            return !unit.column && unit.key == number;
        });
        if (!read) {
            imaging::DoubtUnit unit;
            unit.key = number;
            unit.read = false;
            units.push_back(std::move(unit));
        }
    }
    addColumns(run.front.grid, !run.frontPage.empty(), units);
    // The pages are the ones the marks were read on, turned as the image files
    // were rewritten: boxes on them are boxes on the files.
    return imaging::printDoubt(imaging::measureDoubt({run.frontPage, run.backPage}, units, kInset));
}

}  // namespace corvex
