#include "mark_reading.h"

#include <imaging/code_decoder.h>
#include <imaging/image_io.h>

#include <opencv2/core.hpp>

#include <functional>

#include "relative_marks.h"

namespace corvex {

namespace {

// The printed admission code is thresholded this far below the block's mean,
// then, when that finds nothing, the second margin further down.
constexpr double kCodeMargin = 30.0;
constexpr double kDarkCodeMargin = 50.0;

using Predicate = std::function<bool(double mean)>;

// Clears every flag whose bubble's mean satisfies `clear`.
void clearWhere(Pass& pass, const Predicate& clear) {
    for (std::size_t i = 0; i < pass.flags.size(); ++i) {
        if (pass.flags[i] && clear(pass.means[i])) {
            pass.flags[i] = false;
        }
    }
}

// Sets exactly the flags whose mean satisfies `set`.
void setExactly(Pass& pass, const Predicate& set) {
    for (std::size_t i = 0; i < pass.flags.size(); ++i) {
        pass.flags[i] = set(pass.means[i]);
    }
}

int countFlags(const std::vector<bool>& flags) {
    int n = 0;
    for (bool f : flags) {
        n += f ? 1 : 0;
    }
    return n;
}

// Flags of a grid column by passes A, B and D.
std::vector<bool> decideColumn(const cv::Mat& grey, const MarkBlock& marks, std::size_t first,
                               std::size_t n, const BrightnessClass& b) {
    const double dark = b.gridDarkLimit;
    const double gap = b.gridGap;
    Pass a = runPass(grey, marks, first, n, b.firstThreshold, b.ratio);
    if (a.count == 0) {
        Pass d = runPass(grey, marks, first, n, b.firstThreshold, kWeakRatio);
        if (d.count == 1) {
            clearWhere(d, [&](double m) { return m > dark; });
        } else if (d.count >= 2) {
            const double min = d.min;
            clearWhere(d, [&](double m) { return m - min > gap || m > dark; });
        }
        return d.flags;
    }
    if (a.count == 1) {
        clearWhere(a, [&](double m) { return m > dark; });
        return a.flags;
    }
    Pass bp = runPass(grey, marks, first, n, b.secondThreshold, b.ratio);
    const double min = bp.min;
    if (bp.count == 0) {
        setExactly(bp, [&](double m) { return m == min; });
    } else if (bp.count == 1) {
        clearWhere(bp, [&](double m) { return m > dark; });
    } else {
        clearWhere(bp, [&](double m) { return m - min > gap; });
    }
    return bp.flags;
}

// Weak pass C of the item rules, shared by every type: one flag must not be
// too light; several must also lie within the gap of the darkest.
void settleWeakPass(Pass& c, double dark) {
    const double min = c.min;
    if (c.count == 1) {
        clearWhere(c, [&](double m) { return m > dark; });
    } else if (c.count >= 2) {
        clearWhere(c, [&](double m) { return m - min > kItemGap || m > dark; });
    }
}

}  // namespace

FillResult fillTest(const cv::Mat& grey, const cv::Rect& bubble, int threshold, double ratio) {
    const cv::Rect clipped = bubble & cv::Rect(0, 0, grey.cols, grey.rows);
    if (clipped.empty()) {
        return {};
    }
    const cv::Mat roi = grey(clipped);
    long sum = 0;
    int dark = 0;
    for (int y = 0; y < roi.rows; ++y) {
        const uchar* row = roi.ptr<uchar>(y);
        for (int x = 0; x < roi.cols; ++x) {
            sum += row[x];
            dark += row[x] <= threshold ? 1 : 0;
        }
    }
    const double area = static_cast<double>(clipped.area());
    return {dark > ratio * area, static_cast<double>(sum) / area};
}

BrightnessClass brightnessClassOf(double f) {
    BrightnessClass b;
    if (f < 200.0) {
        b.firstThreshold = static_cast<int>(f - 20.0);
        b.secondThreshold = static_cast<int>(f - 40.0);
        b.ratio = 0.65;
        b.itemDarkLimit = 140.0;
        b.gridDarkLimit = 100.0;
        b.gridGap = 20.0;
    } else if (f < 220.0) {
        b.firstThreshold = static_cast<int>(f - 10.0);
        b.secondThreshold = static_cast<int>(f - 30.0);
        b.ratio = 0.7;
        b.itemDarkLimit = 205.0;
        b.gridDarkLimit = 205.0;
        b.gridGap = 30.0;
    } else {
        b.firstThreshold = static_cast<int>(f - 50.0);
        b.secondThreshold = static_cast<int>(f - 80.0);
        b.ratio = 0.7;
        b.itemDarkLimit = 205.0;
        b.gridDarkLimit = 205.0;
        b.gridGap = 30.0;
    }
    return b;
}

Pass runPass(const cv::Mat& grey, const MarkBlock& marks, std::size_t first, std::size_t n,
             int threshold, double ratio) {
    Pass pass;
    pass.flags.assign(n, false);
    pass.means.assign(n, 255.0);
    for (std::size_t i = 0; i < n && first + i < marks.corners.size(); ++i) {
        const cv::Point& corner = marks.corners[first + i];
        const FillResult r = fillTest(grey, cv::Rect(corner.x, corner.y, marks.width, marks.height),
                                      threshold, ratio);
        pass.flags[i] = r.filled;
        pass.means[i] = r.mean;
        pass.count += r.filled ? 1 : 0;
        if (r.mean < pass.min) {
            pass.min = r.mean;
        }
    }
    return pass;
}

char readGridColumn(const cv::Mat& grey, const AdmissionGrid& grid, int column,
                    const BrightnessClass& brightness) {
    const auto rows = static_cast<std::size_t>(grid.rows);
    const std::vector<bool> flags =
        decideColumn(grey, grid.marks, static_cast<std::size_t>(column) * rows, rows, brightness);
    if (countFlags(flags) != 1) {
        return '*';
    }
    for (std::size_t digit = 0; digit < flags.size(); ++digit) {
        if (flags[digit]) {
            return static_cast<char>('0' + digit);
        }
    }
    return '*';
}

std::string readAdmissionNumber(const cv::Mat& grey, AdmissionGrid& grid, double pageMean,
                                const cv::Mat* relativePage) {
    // A printed code in the block wins over the bubbles. A blurred label's
    // bars run together at the designed threshold; a darker one parts them.
    const cv::Rect box = grid.box & cv::Rect(0, 0, grey.cols, grey.rows);
    if (!box.empty()) {
        const cv::Mat roi = grey(box);
        const double mean = imaging::meanOf(roi);
        for (const double margin : {kCodeMargin, kDarkCodeMargin}) {
            const int threshold = static_cast<int>(mean - margin);
            const auto symbols = imaging::decodeSymbols(imaging::binaryThreshold(roi, threshold));
            if (!symbols.empty()) {
                grid.text = symbols.front().data;
                grid.fromCode = true;
                grid.state = 2;
                return grid.text;
            }
        }
    }

    if (relativePage != nullptr) {
        grid.text = readGridRelative(*relativePage, grid);
        grid.state = 2;
        return grid.text;
    }
    const BrightnessClass brightness = brightnessClassOf(pageMean);
    std::string text;
    const int columns = grid.rows > 0 ? std::min(grid.columns, grid.bubbleTotal / grid.rows) : 0;
    for (int c = 0; c < columns; ++c) {
        text.push_back(readGridColumn(grey, grid, c, brightness));
    }
    grid.text = text;
    grid.state = 2;
    return text;
}

std::vector<bool> decideItem(const cv::Mat& grey, const ItemRecord& item,
                             const BrightnessClass& b) {
    const MarkBlock& marks = item.marks;
    const std::size_t n = marks.corners.size();
    const double dark = b.itemDarkLimit;
    Pass a = runPass(grey, marks, 0, n, b.firstThreshold, b.ratio);

    if (item.type == 1) {
        if (a.count == 1) {
            clearWhere(a, [&](double m) { return m > dark; });
            return a.flags;
        }
        if (a.count >= 2) {
            Pass bp = runPass(grey, marks, 0, n, b.secondThreshold, b.ratio);
            const double min = bp.min;
            if (bp.count >= 2) {
                clearWhere(bp, [&](double m) { return m - min > kItemGap; });
            } else if (bp.count == 1) {
                clearWhere(bp, [&](double m) { return m > dark; });
            } else {
                setExactly(bp, [&](double m) { return m <= min; });
            }
            return bp.flags;
        }
        Pass c = runPass(grey, marks, 0, n, b.firstThreshold, kWeakRatio);
        settleWeakPass(c, dark);
        return c.flags;
    }

    if (item.type == 2) {
        if (a.count >= 2) {
            clearWhere(a, [&](double m) { return m > dark; });
            return a.flags;
        }
        Pass c = runPass(grey, marks, 0, n, b.firstThreshold, kWeakRatio);
        if (c.count >= 2) {
            settleWeakPass(c, dark);
        }
        return c.flags;
    }

    if (a.count >= 1) {
        clearWhere(a, [&](double m) { return m > dark; });
        return a.flags;
    }
    Pass c = runPass(grey, marks, 0, n, b.firstThreshold, kWeakRatio);
    settleWeakPass(c, dark);
    return c.flags;
}

void readItem(const cv::Mat& grey, ItemRecord& item, const BrightnessClass& brightness) {
    if (item.state != 1 || item.kind != 1) {
        return;
    }
    const std::vector<bool> flags = decideItem(grey, item, brightness);
    item.text.assign(flags.size(), '0');
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (flags[i]) {
            item.text[i] = '1';
        }
    }
    item.state = 2;
}

}  // namespace corvex
