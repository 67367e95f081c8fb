// Code decoding, the corner convention of decoded symbols and OCR of numbers.
#include "imaging/code_decoder.h"
#include "imaging/image_io.h"
#include "imaging/ocr_engine.h"

#include "code_drawing.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <map>
#include <string>
#include <thread>

namespace {

// Chooses which drawing helper drawCode calls, and which quiet-zone sizes the corner test expects.
enum class Kind { Qr, Code128 };

// Each symbology is drawn with fixed arguments. The quiet-zone widths in TopEdgeFollowsTheCode (4
// * 5 for QR, 10 * 2 and 10 for Code 128) are written to match these calls, so changing an
// argument here means changing those numbers too.
cv::Mat drawCode(Kind kind, const std::string& text) {
    return kind == Kind::Qr ? sheetgen::drawQrCode(text, 5, 4)
                            : sheetgen::drawCode128(text, 120, 2, 10);
}

// Where a point of the unturned code image lands on the page after placeCode
// turned the code by `ccwDegrees` about its own centre.
cv::Point2d placedPoint(const cv::Mat& code, cv::Point topLeft, double ccwDegrees,
                        cv::Point2d point) {
    // The centre is taken as a half-pixel value on odd sizes, for example 101 columns gives 50.5,
    // which keeps the turn about the same point that placeCode uses for the image.
    const cv::Point2d centre(code.cols / 2.0, code.rows / 2.0);
    const double r = ccwDegrees * CV_PI / 180.0;
    // This is the offset of the point from the centre. It is turned and then added back, so a
    // point at the centre never moves.
    const cv::Point2d d = point - centre;
    // Counter-clockwise as displayed, with y pointing down.
    const cv::Point2d turned(d.x * std::cos(r) + d.y * std::sin(r),
                             -d.x * std::sin(r) + d.y * std::cos(r));
    // Page position = code's top-left on the page + centre + turned offset. With ccwDegrees 0,
    // turned equals d, so the result is topLeft + point; for example topLeft (400, 450) and point
    // (20, 20) give (420, 420).
    return cv::Point2d(topLeft) + centre + turned;
}

// Gives the smallest gap between two angles, ignoring full turns. std::fmod keeps the sign of a -
// b, so both folds are needed. For example a = 179 and b = -179 gives fmod(358, 360) = 358, which
// folds to -2, and 2 is returned.
double angleDifference(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0)
        d -= 360.0;
    if (d < -180.0)
        d += 360.0;
    return std::abs(d);
}

// One corner-mapping case: a display name for gtest, the symbology, the turn applied to the code,
// and the orientation the decoder must report.
struct CornerCase {
    const char* name;
    Kind kind;
    double clockwiseDegrees;  // turn of the code as displayed
    imaging::CodeOrientation orientation;
};

// Lets gtest print a failing parameter by its name instead of dumping the struct bytes.
void PrintTo(const CornerCase& c, std::ostream* os) {
    *os << c.name;
}

class CornerMapping : public ::testing::TestWithParam<CornerCase> {};

// Corners 0 and 3 must follow the code's own top edge from its left to its
// right whatever way the code lies on the page, and the top-edge angle must be
// positive when that edge falls to the right.
TEST_P(CornerMapping, TopEdgeFollowsTheCode) {
    const CornerCase& c = GetParam();
    const std::string text = "CORNER-4711";
    // The same text is used for every case, so any failure comes from the turn alone.
    const cv::Mat code = drawCode(c.kind, text);
    cv::Mat page(1000, 1000, CV_8UC1, cv::Scalar(255));
    // The code sits centred on a 1000 x 1000 white page, which leaves room for the corners of a
    // turned code to stay on the page.
    const cv::Point topLeft((page.cols - code.cols) / 2, (page.rows - code.rows) / 2);
    // placeCode takes a counter-clockwise turn, so the clockwise turn of the case is negated; the
    // same negated value is passed to placedPoint below.
    sheetgen::placeCode(page, code, topLeft, -c.clockwiseDegrees);

    const auto symbols = imaging::decodeSymbols(page);
    // Exactly one symbol is required before symbols.front() is used.
    ASSERT_EQ(symbols.size(), 1u);
    const auto& symbol = symbols.front();
    EXPECT_EQ(symbol.data, text);
    EXPECT_EQ(symbol.orientation, c.orientation);
    // A clockwise turn makes the top edge fall to the right, so the measured angle must match
    // clockwiseDegrees within 0.6 degrees. angleDifference lets 180 and -180 count as equal.
    EXPECT_LT(angleDifference(imaging::topEdgeAngle(symbol), c.clockwiseDegrees), 0.6)
        << "angle " << imaging::topEdgeAngle(symbol);

    // The printed area of the code (inside its quiet zone), in code image
    // coordinates, carried to the page.
    const double quiet = c.kind == Kind::Qr ? 4 * 5 : 10 * 2;
    // For a QR code the margin is the same on every side. For Code 128 the top margin (10) differs
    // from the side margin (20), so the top edge is located separately.
    const double quietTop = c.kind == Kind::Qr ? quiet : 10;
    const cv::Point2d expectedTopLeft =
        placedPoint(code, topLeft, -c.clockwiseDegrees, {quiet, quietTop});
    const cv::Point2d expectedTopRight =
        placedPoint(code, topLeft, -c.clockwiseDegrees, {code.cols - quiet, quietTop});
    // Corners may be off by up to a tenth of the larger printed extent of the code, since decoders
    // place outline corners with some slack.
    const double tolerance = 0.1 * std::max(code.cols - 2 * quiet, code.rows - 2 * quietTop);
    // Corner 0 must lie at the code's own top-left, and corner 3 at its top-right, wherever the
    // turn has carried them.
    EXPECT_LT(cv::norm(cv::Point2d(symbol.corners[0]) - expectedTopLeft), tolerance)
        << "corner 0 at " << symbol.corners[0] << ", code's top-left at " << expectedTopLeft;
    EXPECT_LT(cv::norm(cv::Point2d(symbol.corners[3]) - expectedTopRight), tolerance)
        << "corner 3 at " << symbol.corners[3] << ", code's top-right at " << expectedTopRight;
}

using imaging::CodeOrientation;
// Each symbology is tested upright, with ±1.5 degree tilts in both directions, and at quarter and
// half turns. The name lambda gives each case its own test name, so names must stay valid gtest
// identifiers (letters, digits, underscores).
INSTANTIATE_TEST_SUITE_P(
    Codes, CornerMapping,
    ::testing::Values(CornerCase{"Qr0", Kind::Qr, 0.0, CodeOrientation::Up},
                      CornerCase{"QrFallsRight1_5", Kind::Qr, 1.5, CodeOrientation::Up},
                      CornerCase{"QrRisesRight1_5", Kind::Qr, -1.5, CodeOrientation::Up},
                      CornerCase{"Qr90", Kind::Qr, 90.0, CodeOrientation::Right},
                      CornerCase{"Qr180", Kind::Qr, 180.0, CodeOrientation::Down},
                      CornerCase{"Code128_0", Kind::Code128, 0.0, CodeOrientation::Up},
                      CornerCase{"Code128FallsRight1_5", Kind::Code128, 1.5, CodeOrientation::Up},
                      CornerCase{"Code128RisesRight1_5", Kind::Code128, -1.5, CodeOrientation::Up},
                      CornerCase{"Code128_90", Kind::Code128, 90.0, CodeOrientation::Right},
                      CornerCase{"Code128_180", Kind::Code128, 180.0, CodeOrientation::Down}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(DecodeSymbols, ReadsEverySymbolWithItsSymbology) {
    cv::Mat page(700, 900, CV_8UC1, cv::Scalar(255));
    // The QR code is placed near the top and the Code 128 lower down, with no overlap, so both
    // must be found.
    sheetgen::placeCode(page, drawCode(Kind::Qr, "PAGE-00001"), {40, 40});
    sheetgen::placeCode(page, drawCode(Kind::Code128, "2026123456789"), {40, 400});
    const auto symbols = imaging::decodeSymbols(page);
    ASSERT_EQ(symbols.size(), 2u);
    // The map is keyed by type name, so the test does not depend on the order in which symbols are
    // returned.
    std::map<std::string, std::string> byType;
    for (const auto& s : symbols)
        byType[s.typeName] = s.data;
    EXPECT_EQ(byType["QR-Code"], "PAGE-00001");
    EXPECT_EQ(byType["CODE-128"], "2026123456789");
}

TEST(DecodeSymbols, ReadsARegionViewWithItsOwnRowStep) {
    cv::Mat page(800, 1200, CV_8UC1, cv::Scalar(255));
    sheetgen::placeCode(page, drawCode(Kind::Qr, "REGION-CODE-42"), {700, 300});
    // A view into the page: its rows are not back to back in memory.
    const cv::Rect region(600, 200, 400, 400);
    const auto symbols = imaging::decodeSymbols(page(region));
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0].data, "REGION-CODE-42");
    // Corners are in the region's coordinates.
    EXPECT_NEAR(symbols[0].corners[0].x, 700 - 600 + 20, 6);
    EXPECT_NEAR(symbols[0].corners[0].y, 300 - 200 + 20, 6);
}

// An empty Mat, a plain white image and a three-channel image must all give no symbols, even when
// the colour image holds a readable code.
TEST(DecodeSymbols, NothingFromBlankOrUnsuitableImages) {
    const cv::Mat qr = drawCode(Kind::Qr, "SOME-LONG-TEXT");
    cv::Mat colour;
    cv::cvtColor(qr, colour, cv::COLOR_GRAY2BGR);
    EXPECT_TRUE(imaging::decodeSymbols(cv::Mat()).empty());
    EXPECT_TRUE(imaging::decodeSymbols(cv::Mat(300, 300, CV_8UC1, cv::Scalar(255))).empty());
    EXPECT_TRUE(imaging::decodeSymbols(colour).empty()) << "only 8-bit grey is accepted";
}

TEST(BinaryThreshold, KeepsOnlyPixelsAboveTheThreshold) {
    // The comparison is strict: 100 is not above the threshold 100, so it becomes 0, while 101 and
    // 255 become 255.
    const cv::Mat grey = (cv::Mat_<uchar>(1, 4) << 99, 100, 101, 255);
    const cv::Mat binary = imaging::binaryThreshold(grey, 100);
    // The != comparison gives a mask of the pixels that differ from the expected row; it must
    // contain no nonzero pixel.
    EXPECT_EQ(cv::countNonZero(binary != (cv::Mat_<uchar>(1, 4) << 0, 0, 255, 255)), 0);
}

// ---------------------------------------------------------------------------
// OCR

struct OcrCase {
    const char* name;
    const char* printed;
    int number;
};

void PrintTo(const OcrCase& c, std::ostream* os) {
    *os << c.name;
}

class OcrNumber : public ::testing::TestWithParam<OcrCase> {};

TEST_P(OcrNumber, ReadsLeadingDigitsOfPrintedText) {
    const OcrCase& c = GetParam();
    // A question-number field: black text about 20 pixels high on white,
    // thresholded as the reading does.
    cv::Mat field(60, 200, CV_8UC1, cv::Scalar(255));
    cv::putText(field, c.printed, {20, 40}, cv::FONT_HERSHEY_SIMPLEX, 0.9, cv::Scalar(0), 2,
                cv::LINE_AA);
    const cv::Mat binary = imaging::binaryThreshold(field, 128);
    cv::Mat page(300, 400, CV_8UC1, cv::Scalar(255));
    binary.copyTo(page(cv::Rect(100, 120, field.cols, field.rows)));

    // The engine comes from a per-thread accessor. Without Tesseract or its English data the
    // engine is not ready, and the case stops here instead of failing on the readings.
    imaging::OcrEngine& engine = imaging::OcrEngine::forThisThread();
    ASSERT_TRUE(engine.ready()) << "Tesseract with English data is needed";
    engine.setImage(page);
    // The readText call in the message runs only when the expectation fails, so it costs nothing
    // on a pass.
    EXPECT_EQ(engine.readNumber(cv::Rect(100, 120, field.cols, field.rows)), c.number)
        << "read \"" << engine.readText(cv::Rect(100, 120, field.cols, field.rows)) << "\"";
    // Outside the field there is nothing to read.
    EXPECT_EQ(engine.readNumber(cv::Rect(0, 0, 90, 100)), 0);
}

// readNumber uses only leading digits: "38AB" gives 38, and text that starts with letters gives 0.
INSTANTIATE_TEST_SUITE_P(Fields, OcrNumber,
                         ::testing::Values(OcrCase{"Number", "4721", 4721},
                                           OcrCase{"NumberThenLetters", "38AB", 38},
                                           OcrCase{"LettersFirst", "XY12", 0}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(OcrEngine, OneEnginePerThread) {
    imaging::OcrEngine* here = &imaging::OcrEngine::forThisThread();
    // Repeated calls on one thread must return the same engine.
    EXPECT_EQ(here, &imaging::OcrEngine::forThisThread());
    imaging::OcrEngine* there = nullptr;
    // The other thread writes `there` before join returns, so reading it afterwards is ordered.
    // Its address must differ from this thread's engine.
    std::thread([&] { there = &imaging::OcrEngine::forThisThread(); }).join();
    EXPECT_NE(here, there);
}

}  // namespace
