#include "text.h"

#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace sheetgen {
namespace {

const char* fontPath() {
    const char* overridePath = std::getenv("SHEETGEN_FONT");
    return overridePath != nullptr ? overridePath
                                   : "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
}

// The FreeType renderer is not thread-safe; one shared instance behind a lock.
std::mutex& fontMutex() {
    static std::mutex m;
    return m;
}

cv::freetype::FreeType2& font() {
    static cv::Ptr<cv::freetype::FreeType2> ft = [] {
        auto f = cv::freetype::createFreeType2();
        f->loadFontData(fontPath(), 0);
        return f;
    }();
    return *ft;
}

// Question numbers: a plain condensed sans serif, so that two digits stay
// narrow enough for the recogniser's number filter and OCR reads them well.
cv::freetype::FreeType2& numberFont() {
    static cv::Ptr<cv::freetype::FreeType2> ft = [] {
        const char* overridePath = std::getenv("SHEETGEN_NUMBER_FONT");
        auto f = cv::freetype::createFreeType2();
        f->loadFontData(overridePath != nullptr
                            ? overridePath
                            : "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
                        0);
        return f;
    }();
    return *ft;
}

cv::Mat cropToInk(const cv::Mat& grey) {
    cv::Mat mask = grey < 250;
    const cv::Rect box = cv::boundingRect(mask);
    if (box.empty()) {
        return cv::Mat(1, 1, CV_8UC1, cv::Scalar(255));
    }
    return grey(box).clone();
}

cv::Mat renderHershey(const std::string& text, int font, double scale, int thickness, int ink,
                      double squeeze, double slant) {
    int baseline = 0;
    const cv::Size size = cv::getTextSize(text, font, scale, thickness, &baseline);
    const int pad = 4 + thickness + size.height;
    cv::Mat canvas(size.height + baseline + 2 * pad, size.width + 2 * pad, CV_8UC1,
                   cv::Scalar(255));
    cv::putText(canvas, text, cv::Point(pad, pad + size.height), font, scale, cv::Scalar(ink),
                thickness, cv::LINE_AA);
    if (squeeze != 1.0 || slant != 0.0) {
        cv::Mat m = (cv::Mat_<double>(2, 3) << squeeze, -slant, slant * canvas.rows / 2.0, 0, 1, 0);
        cv::Mat out;
        cv::warpAffine(canvas, out, m, canvas.size(), cv::INTER_AREA, cv::BORDER_CONSTANT,
                       cv::Scalar(255));
        canvas = out;
    }
    return cropToInk(canvas);
}

}  // namespace

void stamp(cv::Mat& page, const cv::Mat& glyphs, cv::Point topLeft) {
    const cv::Rect target(topLeft, glyphs.size());
    const cv::Rect clipped = target & cv::Rect(0, 0, page.cols, page.rows);
    if (clipped.empty()) {
        return;
    }
    cv::Mat dst = page(clipped);
    const cv::Mat src = glyphs(cv::Rect(clipped.tl() - topLeft, clipped.size()));
    cv::min(dst, src, dst);
}

cv::Rect inkBox(const cv::Mat& grey) {
    cv::Mat mask = grey < kInkLevel;
    return cv::boundingRect(mask);
}

cv::Mat renderText(const std::string& utf8, int height, int ink) {
    std::lock_guard<std::mutex> lock(fontMutex());
    auto& ft = font();
    int baseline = 0;
    const cv::Size size = ft.getTextSize(utf8, height, -1, &baseline);
    const int pad = height;
    cv::Mat canvas(size.height + baseline + 2 * pad, size.width + 2 * pad, CV_8UC3,
                   cv::Scalar::all(255));
    ft.putText(canvas, utf8, cv::Point(pad, pad), height, cv::Scalar::all(ink), -1, cv::LINE_AA,
               false);
    cv::Mat grey;
    cv::cvtColor(canvas, grey, cv::COLOR_BGR2GRAY);
    return cropToInk(grey);
}

cv::Rect drawText(cv::Mat& page, const std::string& utf8, cv::Point topLeft, int height, int ink) {
    const cv::Mat glyphs = renderText(utf8, height, ink);
    stamp(page, glyphs, topLeft);
    return cv::Rect(topLeft, glyphs.size());
}

cv::Mat renderQuestionNumber(int number) {
    // Each digit is set on its own, kNumberGap pixels from the last: the digits
    // of a number then stay one blob once the recogniser dilates the print,
    // so they can never be ordered apart.
    constexpr int kNumberGap = 1;
    constexpr int kEm = 27;  // digits come out 20 pixels high
    std::vector<cv::Mat> digits;
    int width = -kNumberGap;
    int height = 0;
    {
        std::lock_guard<std::mutex> lock(fontMutex());
        auto& ft = numberFont();
        for (char c : std::to_string(number)) {
            const std::string text(1, c);
            int baseline = 0;
            const cv::Size size = ft.getTextSize(text, kEm, -1, &baseline);
            cv::Mat canvas(size.height + baseline + 2 * kEm, size.width + 2 * kEm, CV_8UC3,
                           cv::Scalar::all(255));
            ft.putText(canvas, text, cv::Point(kEm, kEm), kEm, cv::Scalar::all(kInk), -1,
                       cv::LINE_AA, false);
            cv::Mat grey;
            cv::cvtColor(canvas, grey, cv::COLOR_BGR2GRAY);
            digits.push_back(cropToInk(grey));
            width += digits.back().cols + kNumberGap;
            height = std::max(height, digits.back().rows);
        }
    }
    // Digits share their baseline; lining figures all have the same height.
    // Close the gap until the dilated digits form a single blob.
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5));
    for (int gap = kNumberGap;; --gap) {
        const int total = width - (kNumberGap - gap) * (static_cast<int>(digits.size()) - 1);
        cv::Mat out(height, total, CV_8UC1, cv::Scalar(255));
        int x = 0;
        for (const auto& d : digits) {
            cv::Mat target = out(cv::Rect(x, height - d.rows, d.cols, d.rows));
            cv::min(target, d, target);
            x += d.cols + gap;
        }
        cv::Mat blob = out < kInkLevel;
        cv::dilate(blob, blob, square);
        cv::Mat labels;
        if (cv::connectedComponents(blob, labels, 8) <= 2 || gap <= -2) {
            return out;
        }
    }
}

cv::Mat renderBubbleLabel(const std::string& label, int height, int ink) {
    // Hershey simplex capitals are about 22 pixels high at scale 1.
    const double scale = height / 22.0;
    return renderHershey(label, cv::FONT_HERSHEY_SIMPLEX, scale, 1, ink, 1.0, 0.0);
}

cv::Mat renderBracketLabel(const std::string& label, int height, int width, int ink) {
    const cv::Mat glyph =
        renderHershey(label, cv::FONT_HERSHEY_SIMPLEX, height / 20.0, 2, ink, 1.0, 0.0);
    cv::Mat out;
    cv::resize(glyph, out, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    return out;
}

void stampAny(cv::Mat& page, const cv::Mat& glyphs, cv::Point topLeft) {
    if (page.channels() == 1) {
        stamp(page, glyphs, topLeft);
        return;
    }
    const cv::Rect target(topLeft, glyphs.size());
    const cv::Rect clipped = target & cv::Rect(0, 0, page.cols, page.rows);
    if (clipped.empty()) {
        return;
    }
    cv::Mat dst = page(clipped);
    cv::Mat src;
    cv::cvtColor(glyphs(cv::Rect(clipped.tl() - topLeft, clipped.size())), src, cv::COLOR_GRAY2BGR);
    cv::min(dst, src, dst);
}

cv::Mat renderHandwriting(const std::string& text, int height, int ink, double slant) {
    const double scale = height / 22.0;
    return renderHershey(text, cv::FONT_HERSHEY_SCRIPT_SIMPLEX, scale, 2, ink, 1.0, slant);
}

}  // namespace sheetgen
