#include "doubt.h"

#include <algorithm>

namespace bubblis {

namespace {

// The reader's inner box of an option (marks.cpp reads the same).
constexpr int kOptionInset = 2;
// Paper kept around the options' part of a page, so that a box placed a few
// pixels off still has its surroundings.
constexpr int kMargin = 8;

int admissionColumns(const AdmissionBlock& block) {
    return block.columns == 0 ? 8 : std::min(block.columns, kMaxColumns);
}

template <typename Visit>
void forEachOptionBox(const SideRecord& side, bool withAdmission, Visit visit) {
    for (int g = 0; g < side.groupCount; ++g) {
        const Group& group = side.groups[g];
        for (int i = 0; i < group.itemCount; ++i) {
            const Item& item = group.items[i];
            for (int k = 0; k < std::min(item.optionCount, kMaxOptions); ++k) {
                visit(cv::Rect(item.corners[k].x, item.corners[k].y, item.optionW, item.optionH));
            }
        }
    }
    if (withAdmission && side.admission.type != 0) {
        const AdmissionBlock& block = side.admission;
        for (int c = 0; c < admissionColumns(block); ++c) {
            const AdmissionColumn& column = block.column[c];
            for (int k = 0; k < std::min(column.bubbleCount, kMaxOptions); ++k) {
                visit(cv::Rect(column.corners[k].x, column.corners[k].y, column.bubbleW,
                               column.bubbleH));
            }
        }
    }
}

}  // namespace

void DoubtCollector::item(int side, int group, int item, const UnitReading& unit, double) {
    Sample sample{side, group, item, {}};
    sample.marked = unit.dark;
    items_.push_back(sample);
}

void DoubtCollector::column(int column, const UnitReading&, double, int chosen) {
    Sample sample{0, 0, column, {}};
    if (chosen >= 0 && chosen < kMaxOptions) {
        sample.marked[static_cast<std::size_t>(chosen)] = true;
    }
    columns_.push_back(sample);
}

void DoubtCollector::read(int side, const SideRecord& record, const Page& page) {
    if (side < 0 || side > 1) {
        return;
    }
    cv::Rect bounds;
    forEachOptionBox(record, side == 0, [&](const cv::Rect& box) {
        if (box.width > 0 && box.height > 0) {
            bounds = bounds.empty() ? box : (bounds | box);
        }
    });
    const cv::Rect region = cv::Rect(bounds.x - kMargin, bounds.y - kMargin,
                                     bounds.width + 2 * kMargin, bounds.height + 2 * kMargin) &
                            cv::Rect(0, 0, page.size().width, page.size().height);
    if (bounds.empty() || region.empty()) {
        return;
    }
    SidePart& part = parts_[static_cast<std::size_t>(side)];
    part.grey = page.view(region).clone();
    part.origin = region.tl();
    const cv::Point2d o = page.toSource({0, 0});
    const cv::Point2d x = page.toSource({1, 0});
    const cv::Point2d y = page.toSource({0, 1});
    part.toSource = cv::Matx23d(x.x - o.x, y.x - o.x, o.x, x.y - o.y, y.y - o.y, o.y);
}

std::string DoubtCollector::document(const WorkRecord& record) const {
    auto found = [](const std::vector<Sample>& samples, int side, int group, int index) {
        return std::find_if(samples.begin(), samples.end(), [&](const Sample& s) {
            return s.side == side && s.group == group && s.index == index;
        });
    };
    std::vector<imaging::DoubtUnit> units;
    int position = 1;
    for (int side = 0; side < 2; ++side) {
        const SideRecord& sideRecord = record.sides[side];
        const cv::Point origin = parts_[static_cast<std::size_t>(side)].origin;
        for (int g = 0; g < sideRecord.groupCount; ++g) {
            const Group& group = sideRecord.groups[g];
            for (int i = 0; i < group.itemCount; ++i, ++position) {
                const Item& item = group.items[i];
                imaging::DoubtUnit unit;
                unit.side = side;
                unit.key = position;
                const auto sample = found(items_, side, g, i);
                // An item the rules could not measure reads as an empty
                // text: its answer is missing from the reading.
                unit.read = sample != items_.end();
                for (int k = 0; k < std::min(item.optionCount, kMaxOptions); ++k) {
                    imaging::DoubtOption option;
                    option.box = cv::Rect(item.corners[k].x - origin.x,
                                          item.corners[k].y - origin.y, item.optionW, item.optionH);
                    option.slot = k;
                    option.read = unit.read && sample->marked[static_cast<std::size_t>(k)];
                    unit.options.push_back(option);
                }
                units.push_back(std::move(unit));
            }
        }
    }
    const AdmissionBlock& block = record.sides[0].admission;
    const cv::Point origin = parts_[0].origin;
    for (const Sample& sample : columns_) {
        if (sample.index < 0 || sample.index >= admissionColumns(block)) {
            continue;
        }
        const AdmissionColumn& column = block.column[sample.index];
        imaging::DoubtUnit unit;
        unit.key = sample.index + 1;
        unit.column = true;
        for (int k = 0; k < std::min(column.bubbleCount, kMaxOptions); ++k) {
            imaging::DoubtOption option;
            option.box = cv::Rect(column.corners[k].x - origin.x, column.corners[k].y - origin.y,
                                  column.bubbleW, column.bubbleH);
            option.slot = k;
            option.read = sample.marked[static_cast<std::size_t>(k)];
            unit.options.push_back(option);
        }
        units.push_back(std::move(unit));
    }

    const imaging::SheetDoubt doubt =
        imaging::measureDoubt({parts_[0].grey, parts_[1].grey}, units, kOptionInset);
    // Boxes on the options' part back to the page, then to the image file
    // the reading read (the page is a straightened copy of it).
    return imaging::printDoubt(doubt, [this](int side, const cv::Rect& box) {
        const SidePart& part = parts_[static_cast<std::size_t>(side == 1 ? 1 : 0)];
        const cv::Rect onPage = box + part.origin;
        double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
        for (const cv::Point2d corner :
             {cv::Point2d(onPage.x, onPage.y), cv::Point2d(onPage.br().x, onPage.y),
              cv::Point2d(onPage.x, onPage.br().y), cv::Point2d(onPage.br().x, onPage.br().y)}) {
            const cv::Vec3d p(corner.x, corner.y, 1.0);
            const cv::Vec2d q = part.toSource * p;
            left = std::min(left, q[0]);
            top = std::min(top, q[1]);
            right = std::max(right, q[0]);
            bottom = std::max(bottom, q[1]);
        }
        return cv::Rect(cvRound(left), cvRound(top), cvRound(right - left), cvRound(bottom - top));
    });
}

}  // namespace bubblis
