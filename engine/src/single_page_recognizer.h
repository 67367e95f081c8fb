// The single-page recogniser behind RecognizePage1: one scanned page read
// without a template document. The caller gives the bubble corners of a digit
// block and of option groups as point texts plus the box of the page code; the
// page is deskewed by turning the bubble positions, not the image, and every
// bubble is looked for near its expected place.
#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvex::single_page {

// Bubble top-left corners, one list per group.
using PointGroups = std::vector<std::vector<cv::Point>>;

inline constexpr int kDigitsPerGroup = 10;
inline constexpr int kMaxOptionsPerGroup = 10;

// Digit groups: exactly `count` groups of exactly ten points "x,y" joined by
// ';', groups joined by '|'. Whatever follows the tenth point of the last group
// is ignored. Nothing when the text does not follow that grammar.
std::optional<PointGroups> parseDigitGroups(std::string_view text, int count);

// Option groups: `count` groups of one to ten points. The last group ends at
// the end of the text or at a bar, after which the rest is ignored. Nothing
// when the text does not follow the grammar or holds fewer groups.
std::optional<PointGroups> parseOptionGroups(std::string_view text, int count);

// The page centre: integer halves of the size.
cv::Point pageCentreOf(cv::Size page);

// `p` turned about `centre` by `degrees` in image coordinates (its polar angle
// grows by the angle, so a positive angle turns clockwise as displayed), with
// 3.1416 for pi and the coordinates truncated to integers.
cv::Point turnPoint(cv::Point p, cv::Point centre, double degrees);

// Template-to-page mapping of the bubble positions.
struct PageMapping {
    double angle = 0.0;  // degrees, positive when the page lies turned clockwise
    cv::Point centre;    // page centre the positions turn about
    cv::Point offset;    // added after the turn

    // Built so that the template's code-box corner lands on the anchor corner.
    static PageMapping make(double angle, cv::Point centre, cv::Point anchor,
                            cv::Point codeBoxTopLeft);

    cv::Point map(cv::Point templatePoint) const;

    // The bounding box of a bubble of `size` whose first corner is at the
    // mapped point `q`, the bubble turned about that corner by the angle.
    cv::Rect bubbleBox(cv::Point q, cv::Size size) const;
};

// One bubble as measured by a pass.
struct BubbleReading {
    bool filled = false;
    double mean = 255.0;  // mean grey of the best window
    cv::Point position;   // best window when filled, else the box's top-left
};

using Pass = std::vector<BubbleReading>;

// Looks for the darkest window of the box's size near `box` on the grey page
// (inverse rule at `threshold`), visiting positions in serpentine order, and
// calls the bubble filled when the window holds more than `ratio` of its area
// in set pixels.
BubbleReading measureBubble(const cv::Mat& grey, const cv::Rect& box, int threshold, double ratio);

// Measures every bubble of a group for one (threshold, ratio) pair.
using PassRunner = std::function<Pass(int threshold, double ratio)>;

// The thresholds of the page: t1 = int(mean - 10), t2 = int(mean - 30).
struct PageThresholds {
    int t1 = 0;
    int t2 = 0;
};

// A digit group's entry in the digit text: '0'..'9' for its first remaining
// mark, '*' when unreadable, '\0' when it keeps no mark. `passA` was measured
// with (t1, 0.7); further passes come from `run`.
char decideDigitGroup(const Pass& passA, const PassRunner& run, PageThresholds thresholds);

// An option group's text, one '1' or '0' per option.
std::string decideOptionGroup(const Pass& passA, const PassRunner& run, PageThresholds thresholds);

// Result of the page-code search.
struct CodeSearch {
    bool found = false;
    std::string text;  // data of the first symbol, empty when none was decoded
    double angle = 0.0;
    cv::Point corner0;  // the symbol's corner 0 on the page
};

// Scans the whole grey page thresholded at int(mean - 100), then at ten
// further thresholds around it (each at least 50), until a symbol is read.
CodeSearch searchPageCode(const cv::Mat& grey, double pageMean);

// The skew of a page without a readable code: the trial angle from -5 to +5
// degrees (steps of 0.1) whose turn of the page's reduced ink image gives the
// fullest row in the middle half of the height. 0 when no row holds ink.
double searchSkewAngle(const cv::Mat& grey, int inkThreshold);

// The code box grown by `margin` on every side, clipped to the page.
cv::Rect grownBox(const cv::Rect& box, int margin, cv::Size page);

// The top-left corner of the printed lines around the code box, found with
// line segments in `widened`; page coordinates.
cv::Point findLineCorner(const cv::Mat& grey, const cv::Rect& widened, int inkThreshold);

// Everything the caller passes, already checked for null.
struct PageRequest {
    cv::Rect codeBox;  // left, top, right - left, bottom - top
    int digitGroups = 0;
    cv::Size digitBubble;
    std::string digitPoints;
    int optionGroups = 0;
    cv::Size optionBubble;
    std::string optionPoints;
    std::string imagePath;
};

// The texts handed back to the caller.
struct PageResult {
    bool codeFound = false;
    std::string pageCode;
    std::string digitText;
    std::string digitPositions;
    std::string optionText;
    std::string optionPositions;
};

// Reads one page. Nothing when the point texts do not parse or the image
// cannot be decoded; then neither the file nor `orientation` was touched.
// `orientation` 180 turns the file upside down before it is read; a code found
// upside down sets it to 180 and turns the file.
std::optional<PageResult> recognizePage(const PageRequest& request, int& orientation);

}  // namespace corvex::single_page
