#include "imaging/option_levels.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <map>
#include <tuple>

namespace imaging {

namespace {

// Pixels an option's print may sit off its neighbours' (template placement and
// the straightening are good to about this much).
constexpr int kTolerance = 2;
// A pixel is covered when it keeps less than this share of the light of the
// blank print around it: pencil multiplies the page, so a ratio holds over the
// paper and over the printed letter alike. Scanner noise and JPEG ringing stay
// well above it.
constexpr double kCoveredRatio = 0.80;
// The depth of a covered area is the loss this share of its pixels stays under.
constexpr double kDepthShare = 0.7;
// Options of a slot needed to tell its print from marks; fewer are measured
// against the plain paper around them.
constexpr int kSlotSamples = 3;
// The lightest options of a slot, at most this many, make its blank print.
constexpr int kReferenceOptions = 7;
// A slot's blank print this much darker than the other slots' of its size is
// no blank print: a student marked that letter on most items.
constexpr double kMarkedReferenceGap = 40.0;

cv::Rect shrink(const cv::Rect& box, int by) {
    return {box.x + by, box.y + by, box.width - 2 * by, box.height - 2 * by};
}

bool inside(const cv::Rect& box, const cv::Size& size) {
    return box.width > 0 && box.height > 0 &&
           (box & cv::Rect(0, 0, size.width, size.height)) == box;
}

// The level below which `share` of the pixels of `view` lie.
int percentile(const cv::Mat& view, double share) {
    int histogram[256] = {};
    for (int y = 0; y < view.rows; ++y) {
        const uchar* row = view.ptr<uchar>(y);
        for (int x = 0; x < view.cols; ++x) {
            ++histogram[row[x]];
        }
    }
    const long wanted = static_cast<long>(share * static_cast<double>(view.total()));
    long seen = 0;
    for (int level = 0; level < 256; ++level) {
        seen += histogram[level];
        if (seen > wanted) {
            return level;
        }
    }
    return 255;
}

// Per pixel, the median of the given equally sized views.
cv::Mat pixelMedian(const std::vector<cv::Mat>& views) {
    cv::Mat median(views.front().size(), CV_8UC1);
    std::vector<uchar> values(views.size());
    for (int y = 0; y < median.rows; ++y) {
        uchar* out = median.ptr<uchar>(y);
        for (int x = 0; x < median.cols; ++x) {
            for (std::size_t i = 0; i < views.size(); ++i) {
                values[i] = views[i].at<uchar>(y, x);
            }
            const auto middle = values.begin() + static_cast<long>(values.size() / 2);
            std::nth_element(values.begin(), middle, values.end());
            out[x] = *middle;
        }
    }
    return median;
}

// The darkest blank print within the tolerance of each pixel: a pixel is only
// darker than the blank print when it is darker than all of it nearby.
cv::Mat tolerant(const cv::Mat& reference) {
    cv::Mat darkest;
    const cv::Mat kernel =
        cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * kTolerance + 1, 2 * kTolerance + 1));
    cv::erode(reference, darkest, kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    return darkest;
}

}  // namespace

std::vector<OptionLevel> measureOptionLevels(const cv::Mat& grey,
                                             const std::vector<OptionBox>& options, int inset) {
    std::vector<OptionLevel> levels(options.size());
    if (grey.empty() || grey.type() != CV_8UC1) {
        return levels;
    }
    // Each option is measured on its inner box; the reference is kept on the
    // inner box grown by the tolerance, so print that slid into the inner box
    // from its edge is still print.
    std::vector<cv::Rect> inner(options.size());
    std::vector<cv::Rect> outer(options.size());
    using Key = std::tuple<int, int, int>;
    std::map<Key, std::vector<std::size_t>> slots;
    for (std::size_t i = 0; i < options.size(); ++i) {
        inner[i] = shrink(options[i].box, inset);
        outer[i] = shrink(options[i].box, inset - kTolerance);
        if (!inside(inner[i], grey.size()) || !inside(outer[i], grey.size())) {
            continue;
        }
        levels[i].measured = true;
        levels[i].grey = cv::mean(grey(inner[i]))[0];
        slots[{options[i].slot, inner[i].width, inner[i].height}].push_back(i);
    }

    const cv::Rect innerInOuter(kTolerance, kTolerance, 0, 0);
    // Most options of a slot are blank, and blank ones are the lightest: the
    // median of its lightest third is the slot's blank print.
    std::map<Key, cv::Mat> shared;
    std::map<Key, std::vector<std::size_t>> lightestFirst;
    for (auto& [key, members] : slots) {
        if (members.size() < static_cast<std::size_t>(kSlotSamples)) {
            continue;
        }
        std::vector<std::size_t> order = members;
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return levels[a].grey > levels[b].grey; });
        const std::size_t count = std::clamp<std::size_t>(order.size() / 3, 1, kReferenceOptions);
        std::vector<cv::Mat> views;
        for (std::size_t j = 0; j < count; ++j) {
            views.push_back(grey(outer[order[j]]));
        }
        shared[key] = pixelMedian(views);
        lightestFirst[key] = std::move(order);
    }
    // A letter marked on most items leaves no blank print among its lightest
    // third; its blank print is then its lightest option when that looks like
    // the other letters' print, else a flat level of theirs.
    const cv::Rect centre(kTolerance, kTolerance, 0, 0);
    auto innerMean = [&](const Key& key, const cv::Mat& reference) {
        const cv::Rect local(centre.x, centre.y, std::get<1>(key), std::get<2>(key));
        return cv::mean(reference(local))[0];
    };
    for (auto& [key, reference] : shared) {
        std::vector<double> others;
        for (const auto& [other, otherReference] : shared) {
            if (other != key && std::get<1>(other) == std::get<1>(key) &&
                std::get<2>(other) == std::get<2>(key)) {
                others.push_back(innerMean(other, otherReference));
            }
        }
        if (others.size() < 2) {
            continue;
        }
        std::nth_element(others.begin(), others.begin() + static_cast<long>(others.size() / 2),
                         others.end());
        const double typical = others[others.size() / 2];
        if (innerMean(key, reference) >= typical - kMarkedReferenceGap) {
            continue;
        }
        const std::size_t lightest = lightestFirst[key].front();
        reference = levels[lightest].grey >= typical - kMarkedReferenceGap
                        ? grey(outer[lightest]).clone()
                        : cv::Mat(reference.size(), CV_8UC1, cv::Scalar(typical));
    }
    for (auto& [key, members] : slots) {
        std::vector<cv::Mat> references;  // one shared, or one per option
        if (const auto found = shared.find(key); found != shared.end()) {
            references.push_back(found->second);
        } else {
            // Too few to compare: the paper around each option is its blank.
            for (const std::size_t i : members) {
                const cv::Rect around =
                    shrink(options[i].box, -kTolerance - 2) & cv::Rect(0, 0, grey.cols, grey.rows);
                references.emplace_back(outer[i].size(), CV_8UC1,
                                        cv::Scalar(percentile(grey(around), 0.9)));
            }
        }
        for (std::size_t m = 0; m < members.size(); ++m) {
            const std::size_t i = members[m];
            const cv::Mat& reference = references.size() == 1 ? references.front() : references[m];
            const cv::Rect local(innerInOuter.x, innerInOuter.y, inner[i].width, inner[i].height);
            const cv::Mat blank = tolerant(reference)(local);
            const cv::Mat view = grey(inner[i]);
            double excess = 0;
            std::vector<float> depths;
            depths.reserve(view.total());
            for (int y = 0; y < view.rows; ++y) {
                const uchar* g = view.ptr<uchar>(y);
                const uchar* b = blank.ptr<uchar>(y);
                for (int x = 0; x < view.cols; ++x) {
                    const int darker = b[x] - g[x];
                    if (darker <= 0) {
                        continue;
                    }
                    excess += darker;
                    if (g[x] < kCoveredRatio * b[x]) {
                        depths.push_back(static_cast<float>(darker) / static_cast<float>(b[x]));
                    }
                }
            }
            const double pixels = static_cast<double>(view.total());
            levels[i].blank = cv::mean(reference(local))[0];
            levels[i].coverage = static_cast<double>(depths.size()) / pixels;
            levels[i].excess = excess / pixels;
            if (!depths.empty()) {
                // Above the median: the blurred rim of a mark and the halo
                // the tolerance leaves around the letter do not dilute it.
                const auto at = depths.begin() + static_cast<long>(depths.size() * kDepthShare);
                std::nth_element(depths.begin(), at, depths.end());
                levels[i].depth = *at;
            }
        }
    }
    return levels;
}

bool isLightPrint(const cv::Mat& grey, const std::vector<OptionBox>& options) {
    if (grey.empty() || grey.type() != CV_8UC1) {
        return false;
    }
    // Per option its darkest ink and its paper; the median over the options
    // ignores the few that carry a pencil mark.
    std::vector<int> darkest;
    std::vector<int> paper;
    for (const OptionBox& option : options) {
        const cv::Rect box = shrink(option.box, -1);
        if (!inside(box, grey.size())) {
            continue;
        }
        const cv::Mat view = grey(box);
        darkest.push_back(percentile(view, 0.02));
        paper.push_back(percentile(view, 0.9));
    }
    if (darkest.empty()) {
        return false;
    }
    const auto middle = [](std::vector<int>& values) {
        const auto at = values.begin() + static_cast<long>(values.size() / 2);
        std::nth_element(values.begin(), at, values.end());
        return *at;
    };
    const int ink = middle(darkest);
    const int white = middle(paper);
    // Black print, even a thin line softened by the scan, reaches far below
    // kLightInk; a print no darker than the paper is no print to avoid.
    constexpr int kLightInk = 112;
    constexpr int kVisible = 40;
    return ink > kLightInk && ink < white - kVisible;
}

}  // namespace imaging
