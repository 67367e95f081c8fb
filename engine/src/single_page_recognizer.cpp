#include "single_page_recognizer.h"

#include "barcode_reading.h"

#include <imaging/code_decoder.h>
#include <imaging/image_io.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvex::single_page {

namespace {

// Reads the point grammar left to right; every method fails on anything but
// what it expects.
class PointCursor {
  public:
    explicit PointCursor(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }

    bool take(char c) {
        if (atEnd() || text_[pos_] != c) {
            return false;
        }
        ++pos_;
        return true;
    }

    // One to four decimal digits.
    std::optional<int> number() {
        int value = 0;
        int digits = 0;
        while (!atEnd() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            if (++digits > 4) {
                return std::nullopt;
            }
            value = value * 10 + (text_[pos_] - '0');
            ++pos_;
        }
        if (digits == 0) {
            return std::nullopt;
        }
        return value;
    }

    std::optional<cv::Point> point() {
        const auto x = number();
        if (!x || !take(',')) {
            return std::nullopt;
        }
        const auto y = number();
        if (!y) {
            return std::nullopt;
        }
        return cv::Point(*x, *y);
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

constexpr double kDegreesPerRadian = 57.29564553093965;  // 180 / 3.1416
constexpr double kPi = 3.1416;
constexpr double kTooLight = 205.0;
constexpr double kDarkerBy = 30.0;

int countFlags(const Pass& pass) {
    return static_cast<int>(
        std::count_if(pass.begin(), pass.end(), [](const BubbleReading& b) { return b.filled; }));
}

double smallestMean(const Pass& pass) {
    double smallest = std::numeric_limits<double>::max();
    for (const BubbleReading& b : pass) {
        smallest = std::min(smallest, b.mean);
    }
    return smallest;
}

template <typename Predicate>
void clearWhere(Pass& pass, Predicate clear) {
    for (BubbleReading& b : pass) {
        if (b.filled && clear(b.mean)) {
            b.filled = false;
        }
    }
}

void clearTooLight(Pass& pass) {
    clearWhere(pass, [](double mean) { return mean > kTooLight; });
}

// Several marks at the lower threshold: keep those close to the darkest that
// are dark enough at all.
void keepDarkestMarks(Pass& pass) {
    const double darkest = smallestMean(pass);
    clearWhere(pass,
               [darkest](double mean) { return mean > darkest + kDarkerBy || mean > kTooLight; });
}

// A single mark must be dark enough; of several, those near the darkest stay.
void settleMarks(Pass& pass, int marks) {
    if (marks == 1) {
        clearTooLight(pass);
    } else if (marks > 1) {
        keepDarkestMarks(pass);
    }
}

// No mark at the darker threshold: the darkest bubbles are the marks.
void flagDarkest(Pass& pass) {
    const double darkest = smallestMean(pass);
    for (BubbleReading& b : pass) {
        b.filled = b.mean == darkest;
    }
}

void appendPosition(std::string& text, cv::Point p) {
    text += std::to_string(p.x);
    text += ',';
    text += std::to_string(p.y);
}

std::string positionsText(const Pass& pass) {
    std::string text;
    for (std::size_t i = 0; i < pass.size(); ++i) {
        if (i > 0) {
            text += ';';
        }
        appendPosition(text, pass[i].position);
    }
    return text;
}

PassRunner runnerFor(const cv::Mat& grey, std::vector<cv::Rect> boxes) {
    return [&grey, boxes = std::move(boxes)](int threshold, double ratio) {
        Pass pass;
        pass.reserve(boxes.size());
        for (const cv::Rect& box : boxes) {
            pass.push_back(measureBubble(grey, box, threshold, ratio));
        }
        return pass;
    };
}

}  // namespace

std::optional<PointGroups> parseDigitGroups(std::string_view text, int count) {
    if (count < 0) {
        return std::nullopt;
    }
    PointCursor cursor(text);
    PointGroups groups;
    for (int g = 0; g < count; ++g) {
        if (g > 0 && !cursor.take('|')) {
            return std::nullopt;
        }
        std::vector<cv::Point> group;
        for (int k = 0; k < kDigitsPerGroup; ++k) {
            if (k > 0 && !cursor.take(';')) {
                return std::nullopt;
            }
            const auto p = cursor.point();
            if (!p) {
                return std::nullopt;
            }
            group.push_back(*p);
        }
        groups.push_back(std::move(group));
    }
    // Whatever follows the last group's tenth point is not read.
    return groups;
}

std::optional<PointGroups> parseOptionGroups(std::string_view text, int count) {
    if (count < 0) {
        return std::nullopt;
    }
    PointCursor cursor(text);
    PointGroups groups;
    for (int g = 0; g < count; ++g) {
        std::vector<cv::Point> group;
        bool endedByBar = false;
        while (true) {
            const auto p = cursor.point();
            if (!p) {
                return std::nullopt;
            }
            group.push_back(*p);
            if (cursor.atEnd()) {
                break;
            }
            if (cursor.take('|')) {
                endedByBar = true;
                break;
            }
            // A group holds at most ten places.
            if (group.size() == kMaxOptionsPerGroup || !cursor.take(';')) {
                return std::nullopt;
            }
        }
        groups.push_back(std::move(group));
        if (!endedByBar && g + 1 < count) {
            return std::nullopt;  // the text ran out before the last group
        }
    }
    return groups;
}

cv::Point pageCentreOf(cv::Size page) {
    return {page.width / 2, page.height / 2};
}

cv::Point turnPoint(cv::Point p, cv::Point centre, double degrees) {
    const double radians = degrees * kPi / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const double dx = p.x - centre.x;
    const double dy = p.y - centre.y;
    // The rotation form rather than radius and polar angle: the same turn, but
    // exact at 0 degrees, where truncation would otherwise lose a pixel.
    return {static_cast<int>(centre.x + dx * c - dy * s),
            static_cast<int>(centre.y + dx * s + dy * c)};
}

PageMapping PageMapping::make(double angle, cv::Point centre, cv::Point anchor,
                              cv::Point codeBoxTopLeft) {
    PageMapping mapping;
    mapping.angle = angle;
    mapping.centre = centre;
    mapping.offset = turnPoint(anchor, centre, angle) - turnPoint(codeBoxTopLeft, centre, angle) +
                     cv::Point(1, 1);
    return mapping;
}

cv::Point PageMapping::map(cv::Point templatePoint) const {
    return turnPoint(templatePoint, centre, angle) + offset;
}

cv::Rect PageMapping::bubbleBox(cv::Point q, cv::Size size) const {
    const cv::Point corners[] = {q, turnPoint(q + cv::Point(size.width, 0), q, angle),
                                 turnPoint(q + cv::Point(size.width, size.height), q, angle),
                                 turnPoint(q + cv::Point(0, size.height), q, angle)};
    int left = q.x, right = q.x, top = q.y, bottom = q.y;
    for (const cv::Point& c : corners) {
        left = std::min(left, c.x);
        right = std::max(right, c.x);
        top = std::min(top, c.y);
        bottom = std::max(bottom, c.y);
    }
    return {left, top, right - left, bottom - top};
}

BubbleReading measureBubble(const cv::Mat& grey, const cv::Rect& box, int threshold, double ratio) {
    BubbleReading reading;
    reading.position = box.tl();
    const int w = box.width;
    const int h = box.height;
    if (grey.empty() || w <= 0 || h <= 0) {
        return reading;
    }
    const int left = std::max(0, box.x - w / 2);
    const int top = std::max(0, box.y - h / 2);
    const int right = std::min(grey.cols - 1, box.x + w + w / 2);
    const int bottom = std::min(grey.rows - 1, box.y + h + h / 2);
    if (right - left < w || bottom - top < h) {
        return reading;  // no window of the bubble's size fits on the page here
    }
    const cv::Rect area(left, top, right - left, bottom - top);
    cv::Mat ink;
    cv::threshold(grey(area), ink, threshold, 1, cv::THRESH_BINARY_INV);
    cv::Mat sums;
    cv::integral(ink, sums, CV_32S);

    const int columns = area.width - w + 1;
    const int rows = area.height - h + 1;
    int bestCount = -1;
    cv::Point best;
    for (int j = 0; j < rows; ++j) {
        for (int k = 0; k < columns; ++k) {
            // Serpentine order: the first maximum in this order is kept.
            const int i = (j % 2 == 0) ? k : columns - 1 - k;
            const int count = sums.at<int>(j + h, i + w) - sums.at<int>(j, i + w) -
                              sums.at<int>(j + h, i) + sums.at<int>(j, i);
            if (count > bestCount) {
                bestCount = count;
                best = {i, j};
            }
        }
    }
    const cv::Rect window(left + best.x, top + best.y, w, h);
    reading.filled = bestCount > ratio * w * h;
    reading.mean = cv::mean(grey(window))[0];
    if (reading.filled) {
        reading.position = window.tl();
    }
    return reading;
}

char decideDigitGroup(const Pass& passA, const PassRunner& run, PageThresholds thresholds) {
    Pass pass = passA;
    bool unreadable = false;
    const int marksA = countFlags(passA);
    if (marksA == 0) {
        pass = run(thresholds.t1, 0.5);
        const int marksC = countFlags(pass);
        unreadable = marksC == 0;
        settleMarks(pass, marksC);
    } else if (marksA == 1) {
        clearTooLight(pass);
    } else {
        pass = run(thresholds.t2, 0.7);
        const int marksB = countFlags(pass);
        if (marksB == 0) {
            flagDarkest(pass);
        } else if (marksB > 1) {
            const double darkest = smallestMean(pass);
            clearWhere(pass, [darkest](double mean) { return mean > darkest + kDarkerBy; });
            unreadable = countFlags(pass) > 1;
        }
    }
    if (unreadable) {
        return '*';
    }
    for (std::size_t i = 0; i < pass.size(); ++i) {
        if (pass[i].filled) {
            return static_cast<char>('0' + i);
        }
    }
    return '\0';
}

std::string decideOptionGroup(const Pass& passA, const PassRunner& run, PageThresholds thresholds) {
    Pass pass = passA;
    const int marksA = countFlags(passA);
    if (marksA == 0) {
        pass = run(thresholds.t1, 0.5);
        settleMarks(pass, countFlags(pass));
    } else if (marksA == 1) {
        clearTooLight(pass);
    } else {
        pass = run(thresholds.t2, 0.7);
        const int marksB = countFlags(pass);
        if (marksB == 0) {
            flagDarkest(pass);
        } else {
            settleMarks(pass, marksB);
        }
    }
    std::string text;
    for (const BubbleReading& b : pass) {
        text += b.filled ? '1' : '0';
    }
    return text;
}

CodeSearch searchPageCode(const cv::Mat& grey, double pageMean) {
    const int first = static_cast<int>(pageMean - 100.0);
    std::vector<int> thresholds{first};
    for (int step = -50; step <= 40; step += 10) {
        thresholds.push_back(std::max(first + step, 50));
    }
    CodeSearch search;
    for (int threshold : thresholds) {
        const auto symbols = imaging::decodeSymbols(imaging::binaryThreshold(grey, threshold));
        if (symbols.empty() || symbols.front().data.empty()) {
            continue;
        }
        const imaging::DecodedSymbol& symbol = symbols.front();
        search.found = true;
        search.text = symbol.data;
        search.angle = imaging::topEdgeAngle(symbol);
        search.corner0 = symbol.corners[0];
        return search;
    }
    return search;
}

double searchSkewAngle(const cv::Mat& grey, int inkThreshold) {
    cv::Mat ink;
    cv::threshold(grey, ink, inkThreshold, 255, cv::THRESH_BINARY_INV);
    cv::Mat reduced;
    cv::resize(ink, reduced, cv::Size(), 0.3, 0.3, cv::INTER_LINEAR);
    if (reduced.empty()) {
        return 0.0;
    }
    const cv::Point centre = pageCentreOf(reduced.size());
    const int firstRow = reduced.rows / 4;
    const int endRow = reduced.rows * 3 / 4;
    int bestCount = 0;
    double bestAngle = 0.0;
    for (int trial = 0; trial <= 100; ++trial) {
        // -5.0 to +5.0 in tenths, computed without accumulating steps.
        const double angle = (trial - 50) / 10.0;
        const cv::Mat turned = imaging::rotateKeepingSize(reduced, centre, angle);
        int fullest = 0;
        for (int r = firstRow; r < endRow; ++r) {
            fullest = std::max(fullest, cv::countNonZero(turned.row(r)));
        }
        if (fullest > bestCount) {
            bestCount = fullest;
            bestAngle = angle;
        }
    }
    return bestAngle;
}

cv::Rect grownBox(const cv::Rect& box, int margin, cv::Size page) {
    const int left = std::max(0, box.x - margin);
    const int top = std::max(0, box.y - margin);
    const int right = std::min(page.width - 1, box.x + box.width + margin);
    const int bottom = std::min(page.height - 1, box.y + box.height + margin);
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

cv::Point findLineCorner(const cv::Mat& grey, const cv::Rect& widened, int inkThreshold) {
    int smallestX = widened.width;
    int smallestY = widened.height;
    if (widened.width > 0 && widened.height > 0) {
        cv::Mat ink;
        cv::threshold(grey(widened), ink, inkThreshold, 255, cv::THRESH_BINARY_INV);
        const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5));
        cv::dilate(ink, ink, square);
        cv::erode(ink, ink, square);
        std::vector<cv::Vec4i> segments;
        cv::HoughLinesP(ink, segments, 1, CV_PI / 180.0, 10, widened.width / 5, 5);
        const auto inside = [](int v, int extent) { return v >= 1 && v <= extent - 1; };
        for (const cv::Vec4i& s : segments) {
            const int x1 = s[0], y1 = s[1], x2 = s[2], y2 = s[3];
            double direction = std::atan2(y1 - y2, x1 - x2) * kDegreesPerRadian;
            if (direction < 0) {
                direction += 180.0;
            }
            if (direction > 85.0 && direction < 95.0) {
                if (inside(x1, widened.width) && inside(x2, widened.width)) {
                    smallestX = std::min({smallestX, x1, x2});
                }
            } else if (inside(y1, widened.height) && inside(y2, widened.height)) {
                smallestY = std::min({smallestY, y1, y2});
            }
        }
    }
    return widened.tl() + cv::Point(smallestX, smallestY);
}

std::optional<PageResult> recognizePage(const PageRequest& request, int& orientation) {
    const auto digitGroups = parseDigitGroups(request.digitPoints, request.digitGroups);
    const auto optionGroups = parseOptionGroups(request.optionPoints, request.optionGroups);
    if (!digitGroups || !optionGroups) {
        return std::nullopt;
    }
    cv::Mat colour = imaging::loadColour(request.imagePath);
    if (colour.empty()) {
        return std::nullopt;
    }
    const cv::Point centre = pageCentreOf(colour.size());
    const cv::Point2f turnCentre(static_cast<float>(centre.x), static_cast<float>(centre.y));
    if (orientation == 180) {
        colour = imaging::rotateKeepingSize(colour, turnCentre, 180.0);
        imaging::writeImageAtomically(request.imagePath, colour);
    }
    const cv::Mat grey = imaging::toGrey(colour);
    const double pageMean = imaging::meanOf(grey);
    const PageThresholds thresholds{static_cast<int>(pageMean - 10.0),
                                    static_cast<int>(pageMean - 30.0)};

    PageResult result;
    const CodeSearch code = searchPageCode(grey, pageMean);
    double angle = 0.0;
    cv::Point anchor;
    if (code.found) {
        result.codeFound = true;
        result.pageCode = code.text;
        angle = code.angle;
        anchor = turnPoint(code.corner0, centre, -angle);
        if (isUpsideDownAngle(angle)) {
            orientation = 180;
            imaging::writeImageAtomically(request.imagePath,
                                          imaging::rotateKeepingSize(colour, turnCentre, 180.0));
        }
    } else {
        const cv::Rect search = grownBox(request.codeBox, 30, grey.size());
        const cv::Rect widened = grownBox(search, 50, grey.size());
        const int ink =
            static_cast<int>((widened.area() > 0 ? imaging::meanOf(grey(widened)) : 0.0) - 20.0);
        angle = searchSkewAngle(grey, ink);
        // Turned back like a code's corner: the mapping turns the anchor by
        // the angle again, and an anchor left where it was found would land
        // angle x distance-from-centre pixels away (about 50 at 2 degrees).
        anchor = turnPoint(findLineCorner(grey, widened, ink), centre, -angle);
    }
    // Bubbles are measured on the page as it was read, never on the turned
    // one: the mapping alone carries the angle, found by the code or by the
    // search alike; measuring on the turned page would turn them twice.
    const PageMapping mapping = PageMapping::make(angle, centre, anchor, request.codeBox.tl());

    // The passes over one group's bubbles, mapped onto the page.
    const auto groupRunner = [&](const std::vector<cv::Point>& corners, cv::Size bubble) {
        std::vector<cv::Rect> boxes;
        for (const cv::Point& p : corners) {
            boxes.push_back(mapping.bubbleBox(mapping.map(p), bubble));
        }
        return runnerFor(grey, std::move(boxes));
    };
    for (std::size_t g = 0; g < digitGroups->size(); ++g) {
        const PassRunner run = groupRunner((*digitGroups)[g], request.digitBubble);
        const Pass passA = run(thresholds.t1, 0.7);
        if (g > 0) {
            result.digitPositions += '|';
        }
        result.digitPositions += positionsText(passA);
        if (const char digit = decideDigitGroup(passA, run, thresholds); digit != '\0') {
            result.digitText += digit;
        }
    }
    for (std::size_t g = 0; g < optionGroups->size(); ++g) {
        const PassRunner run = groupRunner((*optionGroups)[g], request.optionBubble);
        const Pass passA = run(thresholds.t1, 0.7);
        if (g > 0) {
            result.optionPositions += '|';
            result.optionText += '|';
        }
        result.optionPositions += positionsText(passA);
        result.optionText += decideOptionGroup(passA, run, thresholds);
    }
    return result;
}

}  // namespace corvex::single_page
