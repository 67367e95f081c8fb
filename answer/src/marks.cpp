#include "marks.h"

#include "frame_location.h"
#include "regions.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <limits>

namespace bubblis {

namespace {

cv::Rect pixelBox(const Box& box) {
    return {static_cast<int>(box.x), static_cast<int>(box.y), box.w, box.h};
}

}  // namespace

cv::Mat binarise(const cv::Mat& grey, int threshold) {
    cv::Mat binary;
    cv::threshold(grey, binary, threshold, 255, cv::THRESH_BINARY);
    return binary;
}

std::optional<double> sampleStrip(const Page& page, const cv::Rect& strip) {
    if (strip.x < 0 || strip.y < 0) {
        return std::nullopt;
    }
    const cv::Rect inside = clipToImage(strip, page.size());
    if (inside.empty()) {
        return std::nullopt;
    }
    return cv::mean(page.view(inside))[0];
}

std::optional<double> admissionWhiteLevel(const SideRecord& side, const Page& page) {
    const AdmissionBlock& block = side.admission;
    const cv::Rect z = pixelBox(block.box);
    const int y0 = block.type == 1 ? block.column[0].corners[0].y - 1 : z.y;
    const auto left = sampleStrip(page, {z.x - 54, y0, 50, z.height});
    const auto top = sampleStrip(page, {z.x, z.y - 54, z.width, 50});
    if (!left || !top) {
        return std::nullopt;
    }
    return std::max(*left, *top);
}

UnitReading readUnit(const cv::Mat& binary, const cv::Mat& grey, cv::Point origin,
                     const Corner* corners, int count, cv::Size bubble) {
    UnitReading unit;
    count = std::clamp(count, 0, kMaxOptions);
    unit.count = count;
    const cv::Rect region(0, 0, binary.cols, binary.rows);

    std::array<cv::Rect, kMaxOptions> inner{};
    std::array<bool, kMaxOptions> framed{};
    std::array<double, kMaxOptions> fill{};
    double largestFill = -1.0;
    for (int k = 0; k < count; ++k) {
        cv::Rect box(corners[k].x - origin.x, corners[k].y - origin.y, bubble.width, bubble.height);
        framed[k] = locateFrame(binary, grey, box);
        inner[k] = cv::Rect(box.x + 2, box.y + 2, box.width - 4, box.height - 4) & region;
        if (inner[k].empty()) {
            return unit;
        }
        fill[k] = (255.0 - cv::mean(binary(inner[k]))[0]) / 255.0;
        unit.grey[k] = cv::mean(grey(inner[k]))[0];
        largestFill = std::max(largestFill, fill[k]);
    }

    // Weak bubbles are set aside as paper; the others are candidates.
    std::array<double, kMaxOptions> level{};
    double weakSum = 0.0;
    int weakCount = 0;
    double darkestLevel = 65535.0;  // grey level of the darkest candidate (G)
    unit.bestScore = std::numeric_limits<double>::max();
    for (int k = 0; k < count; ++k) {
        const double r = fill[k];
        const bool weak = framed[k]
                              ? (r < 0.508 && (largestFill <= 0.418 || r < 0.95 * largestFill))
                              : !(r > 0.558);
        if (weak) {
            weakSum += r;
            ++weakCount;
            fill[k] = 0.0;
            level[k] = 255.0;
            unit.score[k] = std::numeric_limits<double>::max();
            continue;
        }
        level[k] = cv::mean(grey(inner[k]))[0];
        darkestLevel = std::min(darkestLevel, level[k]);
        unit.score[k] = level[k] / r;
        if (unit.score[k] < unit.bestScore) {
            unit.bestScore = unit.score[k];
            unit.bestIndex = k;
        }
    }
    const double weakMean = weakCount > 0 ? weakSum / weakCount : 0.0;

    // Mark candidates; their darkest ones set the mark level M.
    long levelSum = 0;
    int levelCount = 0;
    for (int k = 0; k < count; ++k) {
        const double r = fill[k];
        const bool candidate =
            r > 0.0 &&
            (r > 0.558 || r - weakMean > 0.128 || (weakMean > 0.0 && r > 1.56 * weakMean) ||
             (weakMean == 0.0 && (r > 0.66 || r > 0.718 * largestFill)));
        if (!candidate) {
            level[k] = 65535.0;
            continue;
        }
        if (level[k] < darkestLevel + 26.0) {
            levelSum += static_cast<long>(level[k]);
            ++levelCount;
        }
    }
    const long markLevel = levelCount > 0 ? levelSum / levelCount : 0;

    for (int k = 0; k < count; ++k) {
        unit.dark[k] =
            level[k] < markLevel + 38.0 || (level[k] < 158.0 && level[k] < markLevel + 46.8);
    }
    unit.measured = true;
    return unit;
}

cv::Rect groupBounds(const Group& group) {
    int left = std::numeric_limits<int>::max();
    int top = std::numeric_limits<int>::max();
    int right = std::numeric_limits<int>::min();
    int bottom = std::numeric_limits<int>::min();
    auto include = [&](int x, int y, int w, int h) {
        left = std::min({left, x, x + w});
        top = std::min({top, y, y + h});
        right = std::max({right, x, x + w});
        bottom = std::max({bottom, y, y + h});
    };
    for (int i = 0; i < group.itemCount; ++i) {
        const Item& item = group.items[i];
        const cv::Rect box = pixelBox(item.box);
        include(box.x, box.y, box.width, box.height);
        for (int k = 0; k < std::min(item.optionCount, kMaxOptions); ++k) {
            include(item.corners[k].x, item.corners[k].y, item.optionW, item.optionH);
        }
    }
    if (left > right) {
        return {};
    }
    return {left, top, right - left, bottom - top};
}

bool readGroup(SideRecord& side, int groupIndex, const Page& page, MarkObserver* observer,
               int sideIndex) {
    Group& group = side.groups[groupIndex];
    const cv::Rect bounds = groupBounds(group);
    const cv::Rect z = pixelBox(side.admission.box);

    const auto left =
        sampleStrip(page, {bounds.x - 51, bounds.y - 1, 50, std::max(bounds.height, z.height)});
    cv::Rect topStrip(bounds.x + 100, bounds.y - 69, z.x + z.width - bounds.x - 100, 50);
    if (topStrip.width <= 0) {
        topStrip = cv::Rect(bounds.x + 200, bounds.y - 109, 760, 100);
    }
    const auto top = sampleStrip(page, topStrip);
    if (!left || !top) {
        return false;
    }
    const double white = std::max(*left, *top);

    const cv::Rect region = clipToImage(
        {bounds.x - 10, bounds.y - 12, bounds.width + 20, bounds.height + 24}, page.size());
    if (region.empty()) {
        return false;
    }
    const Item& sizing = side.groups[0].items[0];
    const cv::Size bubble(sizing.optionW, sizing.optionH);
    if (bubble.width <= 0 || bubble.height <= 0) {
        return false;
    }
    const cv::Mat greyRegion = page.view(region);
    const cv::Mat binary = binarise(greyRegion, static_cast<int>(0.86 * white));
    for (int i = 0; i < group.itemCount; ++i) {
        Item& item = group.items[i];
        const UnitReading unit = readUnit(binary, greyRegion, region.tl(), item.corners.data(),
                                          item.optionCount, bubble);
        if (!unit.measured) {
            continue;
        }
        if (observer != nullptr) {
            observer->item(sideIndex, groupIndex, i, unit, white);
        }
        item.text.clear();
        for (int k = 0; k < unit.count; ++k) {
            item.text.push(unit.dark[k] ? '1' : '0');
        }
    }
    return true;
}

bool readSingleMark(const SideRecord& side, SingleMark& mark, const Page& page) {
    const auto white = admissionWhiteLevel(side, page);
    if (!white) {
        return false;
    }
    const cv::Rect box = pixelBox(mark.box);
    const cv::Rect region =
        clipToImage({box.x - 20, box.y - 16, box.width + 40, box.height + 32}, page.size());
    if (region.empty() || box.width <= 0 || box.height <= 0) {
        return false;
    }
    const cv::Mat greyRegion = page.view(region);
    const cv::Mat binary = binarise(greyRegion, static_cast<int>(0.84 * *white));
    const Corner corner{box.x, box.y};
    const UnitReading unit = readUnit(binary, greyRegion, region.tl(), &corner, 1, box.size());
    if (!unit.measured) {
        return false;
    }
    mark.text.assign(unit.dark[0] ? "1" : "0");
    return true;
}

}  // namespace bubblis
