// OCR of short digit and letter fields over Tesseract.
#pragma once

#include <opencv2/core.hpp>

#include <memory>
#include <string>

namespace imaging {

// One Tesseract engine ("eng", default data path and mode, letters and digits
// whitelisted). Not thread-safe: use one per thread (see forThisThread).
class OcrEngine {
  public:
    OcrEngine();
    ~OcrEngine();
    OcrEngine(const OcrEngine&) = delete;
    OcrEngine& operator=(const OcrEngine&) = delete;

    bool ready() const;
    // The image must outlive the recognitions that follow (no copy is made).
    void setImage(const cv::Mat& grey8);
    // UTF-8 text recognised inside `rect` of the current image.
    std::string readText(const cv::Rect& rect);
    // Leading decimal digits of readText as an integer, 0 when there are none.
    int readNumber(const cv::Rect& rect);

    // How a short field cut out on its own is segmented: one text line, or
    // one line without the line finder's layout analysis.
    enum class LineMode { SingleLine, RawLine };
    // Text of `crop` (8-bit grey or binary, dark print on white) read as one
    // line, enlarged twice on a white margin: the recogniser finds no text
    // touching the image edge, and a page layout analysis of a crop this
    // small splits or drops digits. Replaces the current image.
    std::string readLine(const cv::Mat& crop, LineMode mode = LineMode::SingleLine);
    // Leading decimal digits of readLine, 0 when there are none.
    int readLineNumber(const cv::Mat& crop, LineMode mode = LineMode::SingleLine);

    // The calling thread's engine, created on first use and kept for the thread.
    static OcrEngine& forThisThread();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace imaging
