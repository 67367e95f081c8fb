// Printed text of the sheets: Chinese and Latin text in WenQuanYi Micro Hei,
// question numbers in DejaVu Sans Condensed, bubble labels in OpenCV's Hershey
// simplex font.
#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace sheetgen {

// Grey level of printed ink on the clean sheet.
constexpr int kInk = 28;

// Pixels darker than this count as ink when boxes are measured; the engine's
// question-number search thresholds a white region at about this level.
constexpr int kInkLevel = 200;

// Copies `glyphs` (grey, white background) onto the grey `page` with its
// top-left corner at `topLeft`, keeping the darker pixel; clipped to the page.
void stamp(cv::Mat& page, const cv::Mat& glyphs, cv::Point topLeft);

// Bounding box of the pixels darker than kInkLevel; empty when there are none.
cv::Rect inkBox(const cv::Mat& grey);

// Text in the sheet font, `height` pixels of em size, rendered tightly cropped
// to its ink (grey, white background).
cv::Mat renderText(const std::string& utf8, int height, int ink = kInk);

// Draws text so that its ink starts at `topLeft`; returns the ink box on the page.
cv::Rect drawText(cv::Mat& page, const std::string& utf8, cv::Point topLeft, int height,
                  int ink = kInk);

// A printed question number: DejaVu Sans Condensed, digits 20 pixels high,
// set one pixel apart (closer when needed) so that the dilated digits form a
// single blob. Cropped to its ink.
cv::Mat renderQuestionNumber(int number);

// The small label printed inside a bubble (option letter or digit), about
// `height` pixels high, cropped to its ink.
cv::Mat renderBubbleLabel(const std::string& label, int height, int ink);

// The bold letter of a bracketed option ("[A]"): Hershey simplex drawn
// thick, scaled to exactly `width` x `height` pixels.
cv::Mat renderBracketLabel(const std::string& label, int height, int width, int ink);

// Like stamp() for a grey or BGR page: the neutral glyphs keep the darker
// value in every channel.
void stampAny(cv::Mat& page, const cv::Mat& glyphs, cv::Point topLeft);

// Handwriting-like digits (Hershey script), as a student writes them.
cv::Mat renderHandwriting(const std::string& text, int height, int ink, double slant);

}  // namespace sheetgen
