/*
 * Finds where a question group sits on a scanned page by reading its printed question numbers.
 * locateGroup cuts the grey region around the window, and findCandidates, orderCandidates and
 * mergeCandidates reduce its contours to number-sized boxes. placeFromCandidates reads a number in
 * each box and shifts the matching template item to where it was found. It then drops shifts far
 * from the mean and lets the remaining items copy their nearest located neighbour's shift. The
 * prepare callback must store the binary region before any number is read, since
 * readQuestionNumber reads from it.
 */
#include "group_location.h"

#include <imaging/image_io.h>
#include <imaging/ocr_engine.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

#include "alignment.h"

namespace corvex {

namespace {

constexpr int kMaxShift = 100;     // a number found farther from its place is not believed
constexpr int kMaxDeviation = 20;  // from the group's mean displacement
constexpr int kMinQuestionNumber = 1;
constexpr int kMaxQuestionNumber = 199;

// Threshold int(mean - margin), or 10 when that comes out negative.
int marginThreshold(double mean, double margin) {
    const int threshold = static_cast<int>(mean - margin);
    // Mean 150 with margin 70 gives 80; mean 50 with margin 70 gives -20, which is replaced by 10.
    return threshold < 0 ? 10 : threshold;
}

// For layout 1, a comes before b when b is more than 15 pixels lower, or within 15 rows and
// further right. Other layouts use columns with a 30-pixel tolerance. A gap of exactly 15 (or 30)
// passes neither test.
bool before(const cv::Rect& a, const cv::Rect& b, int layout) {
    if (layout == 1) {
        const int d = b.y - a.y;
        return d > 15 || (std::abs(d) < 15 && b.x > a.x);
    }
    const int d = b.x - a.x;
    return d > 30 || (std::abs(d) < 30 && b.y > a.y);
}

struct Placement {
    ItemRecord item;
    cv::Point shift;  // found position minus template position
    // True for placements read from a number, false for those filled from a neighbour.
    bool byNumber = false;
};

ItemRecord movedCopy(const ItemRecord& item, cv::Point shift) {
    ItemRecord copy = item;
    for (cv::Point& corner : copy.marks.corners) {
        corner += shift;
    }
    return copy;
}

// When a group repeats a number, only the first item with it can be placed by reading.
const ItemRecord* firstWithNumber(const std::vector<ItemRecord>& group, int number) {
    for (const ItemRecord& item : group) {
        if (item.number == number) {
            return &item;
        }
    }
    return nullptr;
}

// Drops every placement whose displacement differs from the mean one by more
// than kMaxDeviation in x or y.
void dropInconsistent(std::vector<Placement>& placed, std::set<int>& placedNumbers) {
    if (placed.empty()) {
        return;
    }
    long sumX = 0;
    long sumY = 0;
    for (const Placement& p : placed) {
        sumX += p.shift.x;
        sumY += p.shift.y;
    }
    const long count = static_cast<long>(placed.size());
    // Integer division truncates toward zero: shifts 3 and 4 give a mean of 3, and shifts -3 and
    // -4 give -3.
    const long meanX = sumX / count;
    const long meanY = sumY / count;
    std::vector<Placement> kept;
    for (Placement& p : placed) {
        if (std::labs(p.shift.x - meanX) > kMaxDeviation ||
            std::labs(p.shift.y - meanY) > kMaxDeviation) {
            // The number is freed, so fillFromNeighbours places this item again by a neighbour's
            // shift.
            placedNumbers.erase(p.item.number);
        } else {
            kept.push_back(std::move(p));
        }
    }
    placed = std::move(kept);
}

// Moves every template item that has no placement like the located item
// nearest to its template position (the later one on equal distance).
void fillFromNeighbours(const std::vector<ItemRecord>& group, std::vector<Placement>& placed,
                        std::set<int>& placedNumbers) {
    // Only placements read by number serve as neighbours; the filled ones appended below never do.
    const std::size_t located = placed.size();
    for (const ItemRecord& item : group) {
        if (placedNumbers.count(item.number) != 0) {
            continue;
        }
        std::size_t nearest = 0;
        long best = LONG_MAX;
        for (std::size_t i = 0; i < located; ++i) {
            const cv::Rect& box = placed[i].item.box;
            // Manhattan distance between top-left corners: boxes at (100,200) and (130,190) are 40
            // apart.
            const long distance =
                std::labs(box.x - item.box.x) + std::labs(static_cast<long>(box.y) - item.box.y);
            if (distance <= best) {
                best = distance;
                nearest = i;
            }
        }
        // Callers reach this only with at least one located placement, so nearest indexes a real
        // one.
        const cv::Point shift = placed[nearest].shift;
        ItemRecord copy = movedCopy(item, shift);
        copy.box.x += shift.x;
        copy.box.y += shift.y;
        placed.push_back({std::move(copy), shift, false});
        placedNumbers.insert(item.number);
    }
}

}  // namespace

cv::Rect searchWindow(const std::vector<ItemRecord>& group, cv::Point offset, bool tight) {
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
    for (const ItemRecord& item : group) {
        for (const cv::Point& c : item.marks.corners) {
            minX = std::min(minX, c.x);
            maxX = std::max(maxX, c.x);
            minY = std::min(minY, c.y);
            maxY = std::max(maxY, c.y);
        }
    }
    // A group with no corners gives a 1x1 window at (1,1).
    if (group.empty() || minX == INT_MAX) {
        return {1, 1, 1, 1};
    }
    const int w = group.front().marks.width;
    const int h = group.front().marks.height;
    cv::Rect window;
    if (tight) {
        // The tight window is the corner span plus one mark, widened by 75 pixels left and right
        // and 50 up and down, and moved by offset. The wide window ignores offset and uses 100 and
        // 75 pixel margins.
        window = cv::Rect(minX + offset.x - 75, minY + offset.y - 50, maxX - minX + w + 150,
                          maxY - minY + h + 100);
    } else {
        window = cv::Rect(minX - 100, minY - 75, maxX - minX + w + 200, maxY - minY + h + 150);
    }
    // A non-positive coordinate or size becomes 1, so a window over the top-left edge is moved
    // rather than clipped.
    for (int* value : {&window.x, &window.y, &window.width, &window.height}) {
        if (*value <= 0) {
            *value = 1;
        }
    }
    return window;
}

std::vector<cv::Rect> findCandidates(const cv::Mat& greyRegion, double mean) {
    // Brighter regions (mean 200 or more) use the smaller margin, 40 instead of 70.
    const double margin = mean < 200.0 ? 70.0 : 40.0;
    cv::Mat binary;
    cv::threshold(greyRegion, binary, marginThreshold(mean, margin), 255, cv::THRESH_BINARY_INV);
    // A 5x5 dilation closes gaps of a few pixels, so a digit's strokes tend to form one contour.
    cv::dilate(binary, binary, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(binary, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    std::vector<cv::Rect> candidates;
    for (const auto& contour : contours) {
        if (contour.size() > 10) {
            candidates.push_back(cv::boundingRect(contour));
        }
    }
    return candidates;
}

void orderCandidates(std::vector<cv::Rect>& candidates, int layout) {
    // Insertion sort: stable, and well defined although the order is not
    // transitive (boxes 15 or 30 pixels apart are neither before nor after).
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        const cv::Rect moving = candidates[i];
        std::size_t j = i;
        while (j > 0 && before(moving, candidates[j - 1], layout)) {
            candidates[j] = candidates[j - 1];
            --j;
        }
        candidates[j] = moving;
    }
}

std::vector<cv::Rect> mergeCandidates(const std::vector<cv::Rect>& ordered) {
    std::vector<cv::Rect> sized;
    for (const cv::Rect& r : ordered) {
        // Single-digit size: height 16 to 49, width 8 to 59.
        if (r.height > 15 && r.height < 50 && r.width >= 8 && r.width < 60) {
            sized.push_back(r);
        }
    }
    std::vector<cv::Rect> merged;
    if (!sized.empty()) {
        // Digits of one number lie side by side: they join the running box.
        cv::Rect running = sized.front();
        for (std::size_t i = 1; i < sized.size(); ++i) {
            const cv::Rect& next = sized[i];
            const int dx = next.x - running.x;
            const int dy = next.y - running.y;
            if (std::abs(dx) < 20 && std::abs(dy) < 10) {
                // The running box keeps its top-left and takes the next box's size grown by the
                // offset: running (100,50,12,20) and next (112,52,12,20) give (100,50,24,22).
                running = cv::Rect(running.x, running.y, next.width + std::abs(dx),
                                   next.height + std::abs(dy));
            } else {
                merged.push_back(running);
                running = next;
            }
        }
        merged.push_back(running);
    }
    std::vector<cv::Rect> kept;
    for (const cv::Rect& r : merged) {
        if (r.width <= 32 && r.height > 15 && r.height < 30) {
            kept.push_back(r);
        }
    }
    return kept;
}

GroupLocation placeFromCandidates(const std::vector<ItemRecord>& group,
                                  const std::vector<cv::Rect>& candidates, cv::Point regionTopLeft,
                                  const NumberReader& readNumber) {
    const std::size_t n = group.size();
    std::vector<Placement> placed;
    std::set<int> placedNumbers;

    // Only the last n candidates are read, n being the group size: with 8 candidates and 5 items,
    // indices 3 to 7.
    const std::size_t first = candidates.size() > n ? candidates.size() - n : 0;
    for (std::size_t i = first; i < candidates.size(); ++i) {
        const cv::Rect& candidate = candidates[i];
        const int number = readNumber(candidate);
        // Numbers outside 1 to 199, or already placed, are skipped, so the first candidate to read
        // a number wins.
        if (number < kMinQuestionNumber || number > kMaxQuestionNumber ||
            placedNumbers.count(number) != 0) {
            continue;
        }
        const ItemRecord* item = firstWithNumber(group, number);
        if (item == nullptr) {
            continue;
        }
        // Candidates are in region coordinates; adding the region's corner gives page coordinates.
        const cv::Point found = candidate.tl() + regionTopLeft;
        const cv::Point shift = found - item->box.tl();
        if (std::abs(shift.x) > kMaxShift || std::abs(shift.y) > kMaxShift) {
            continue;
        }
        ItemRecord copy = movedCopy(*item, shift);
        // The box takes the candidate's position and size; the marks take only the shift.
        copy.box = cv::Rect(found, candidate.size());
        placed.push_back({std::move(copy), shift, true});
        placedNumbers.insert(number);
    }

    dropInconsistent(placed, placedNumbers);
    // This is taken after dropInconsistent: if every placement was dropped, nothing is filled and
    // the group stays unlocated.
    const bool anyByNumber = !placed.empty();
    if (anyByNumber && placed.size() < n) {
        fillFromNeighbours(group, placed, placedNumbers);
    }

    GroupLocation result;
    result.items.reserve(placed.size());
    for (Placement& p : placed) {
        result.items.push_back(std::move(p.item));
    }
    std::stable_sort(result.items.begin(), result.items.end(),
                     [](const ItemRecord& a, const ItemRecord& b) { return a.number < b.number; });
    // Located only when every template item has a placement; otherwise the partial items are
    // returned with their states unchanged.
    result.located = anyByNumber && result.items.size() == n;
    if (result.located) {
        for (ItemRecord& item : result.items) {
            item.state = 1;
        }
    }
    return result;
}

GroupLocation locateGroup(const std::vector<ItemRecord>& group, const cv::Mat& greyPage,
                          const cv::Rect& window,
                          const std::function<void(const cv::Mat& binary)>& prepare,
                          const NumberReader& readNumber) {
    if (group.empty()) {
        return {};
    }
    const cv::Rect region = regionAround(window, 0, 50, greyPage.size());
    if (region.empty()) {
        return {};
    }
    const cv::Mat grey = greyPage(region);
    const double mean = imaging::meanOf(grey);
    std::vector<cv::Rect> candidates = findCandidates(grey, mean);
    // The first item's mark layout decides the row or column order for the whole group.
    orderCandidates(candidates, group.front().marks.layout);
    const std::vector<cv::Rect> merged = mergeCandidates(candidates);
    if (merged.empty()) {
        return {};
    }
    // Dark print stays dark on white for the number reader.
    const cv::Mat binary = imaging::binaryThreshold(grey, marginThreshold(mean, 40.0));
    // prepare runs before placement, so every readNumber call sees this binary image.
    prepare(binary);
    return placeFromCandidates(group, merged, region.tl(), readNumber);
}

int readQuestionNumber(const cv::Mat& binaryRegion, const cv::Rect& candidate) {
    const cv::Rect inside = candidate & cv::Rect(0, 0, binaryRegion.cols, binaryRegion.rows);
    if (inside.empty()) {
        return 0;
    }
    imaging::OcrEngine& ocr = imaging::OcrEngine::forThisThread();
    // Read inside its region first, as the number was always read; where
    // that finds no number, the candidate cut out and read as one line.
    ocr.setImage(binaryRegion);
    // A reading of 1 to 199 is accepted at once. Otherwise the cut-out line reading is tried, and
    // any nonzero result from it wins, even out of range.
    const int inRegion = ocr.readNumber(inside);
    if (inRegion >= kMinQuestionNumber && inRegion <= kMaxQuestionNumber) {
        return inRegion;
    }
    const int line = ocr.readLineNumber(binaryRegion(inside));
    return line != 0 ? line : inRegion;
}

GroupLocation locateGroup(const std::vector<ItemRecord>& group, const cv::Mat& greyPage,
                          const cv::Rect& window) {
    // Without a ready OCR engine on this thread, nothing is located.
    if (!imaging::OcrEngine::forThisThread().ready()) {
        return {};
    }
    cv::Mat binary;
    // binary is captured by reference: prepare stores the region, and each readNumber call reads
    // from it.
    return locateGroup(
        group, greyPage, window, [&](const cv::Mat& prepared) { binary = prepared; },
        [&](const cv::Rect& rect) { return readQuestionNumber(binary, rect); });
}

std::vector<ItemRecord> placeByOffset(const std::vector<ItemRecord>& group, cv::Point offset) {
    std::vector<ItemRecord> placed;
    placed.reserve(group.size());
    for (const ItemRecord& item : group) {
        ItemRecord copy = movedCopy(item, offset);
        // State 1 marks the items as placed, as a located group's items are marked.
        copy.state = 1;
        placed.push_back(std::move(copy));
    }
    return placed;
}

}  // namespace corvex
