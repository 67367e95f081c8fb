#include "imaging/ocr_engine.h"

#include <tesseract/baseapi.h>

#include <opencv2/imgproc.hpp>

#include <cctype>
#include <climits>

namespace imaging {

namespace {

constexpr const char* kWhitelist = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Leading decimal digits (after any leading white space) as an integer; 0 when
// there are none. A value too large for an int saturates.
int leadingNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) {
            return INT_MAX;
        }
    }
    return static_cast<int>(value);
}

}  // namespace

struct OcrEngine::Impl {
    tesseract::TessBaseAPI api;
    bool ready = false;
    bool hasImage = false;
    cv::Mat enlarged;  // the last line read, buffers reused from line to line
    cv::Mat padded;
};

OcrEngine::OcrEngine() : impl_(std::make_unique<Impl>()) {
    // Default data path, English, default engine mode.
    impl_->ready = impl_->api.Init(nullptr, "eng") == 0;
    if (impl_->ready) {
        impl_->api.SetVariable("tessedit_char_whitelist", kWhitelist);
    }
}

OcrEngine::~OcrEngine() {
    if (impl_ && impl_->ready) {
        impl_->api.End();
    }
}

bool OcrEngine::ready() const {
    return impl_->ready;
}

void OcrEngine::setImage(const cv::Mat& grey8) {
    impl_->hasImage = false;
    if (!impl_->ready || grey8.empty() || grey8.type() != CV_8UC1) {
        return;
    }
    impl_->api.SetImage(grey8.data, grey8.cols, grey8.rows, 1, static_cast<int>(grey8.step));
    impl_->hasImage = true;
}

std::string OcrEngine::readText(const cv::Rect& rect) {
    if (!impl_->ready || !impl_->hasImage || rect.width <= 0 || rect.height <= 0) {
        return {};
    }
    impl_->api.SetRectangle(rect.x, rect.y, rect.width, rect.height);
    char* text = impl_->api.GetUTF8Text();
    if (!text) {
        return {};
    }
    std::string result(text);
    delete[] text;
    return result;
}

int OcrEngine::readNumber(const cv::Rect& rect) {
    return leadingNumber(readText(rect));
}

std::string OcrEngine::readLine(const cv::Mat& crop, LineMode mode) {
    impl_->hasImage = false;
    if (!impl_->ready || crop.empty() || crop.type() != CV_8UC1) {
        return {};
    }
    // Enlarged twice: the recogniser's line models expect text taller than
    // the 20 pixels of a question number at 200 dpi, and read it more surely
    // so (about 99 in 100 numbers instead of 95).
    constexpr double kEnlargement = 2.0;
    constexpr int kMargin = 10;
    cv::resize(crop, impl_->enlarged, cv::Size(), kEnlargement, kEnlargement, cv::INTER_LINEAR);
    cv::copyMakeBorder(impl_->enlarged, impl_->padded, kMargin, kMargin, kMargin, kMargin,
                       cv::BORDER_CONSTANT, cv::Scalar(255));
    tesseract::TessBaseAPI& api = impl_->api;
    const tesseract::PageSegMode previous = api.GetPageSegMode();
    api.SetPageSegMode(mode == LineMode::RawLine ? tesseract::PSM_RAW_LINE
                                                 : tesseract::PSM_SINGLE_LINE);
    api.SetImage(impl_->padded.data, impl_->padded.cols, impl_->padded.rows, 1,
                 static_cast<int>(impl_->padded.step));
    char* text = api.GetUTF8Text();
    api.SetPageSegMode(previous);
    if (!text) {
        return {};
    }
    std::string result(text);
    delete[] text;
    return result;
}

int OcrEngine::readLineNumber(const cv::Mat& crop, LineMode mode) {
    return leadingNumber(readLine(crop, mode));
}

OcrEngine& OcrEngine::forThisThread() {
    thread_local OcrEngine engine;
    return engine;
}

}  // namespace imaging
