#include "code_location.h"

#include "code_drawing.h"
#include "imaging/image_io.h"
#include "sample_sheets.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr double kDegree = 3.14159265358979 / 180.0;

cv::Mat whitePage() {
    return cv::Mat(sheetgen::kPageHeight, sheetgen::kPageWidth, CV_8UC1, cv::Scalar(245));
}

// ---- get_2Dcode -------------------------------------------------------------

TEST(CodeInRegion, SampleFrontGivesThePageCodeAndItsBox) {
    for (int id : {1, 3}) {
        const auto& sheet = samples::sampleSheet(id);
        const cv::Rect region = samples::grown(sheet.layout.front.pageCodeArea, 20);
        const lattor::CodeLocation code = lattor::locateCode(sheet.layout.blankFront, region);
        EXPECT_EQ(code.text, sheet.layout.paperCode);
        const cv::Rect symbol = sheet.layout.front.pageCode;
        EXPECT_NEAR(code.box.x, symbol.x, 2);
        EXPECT_NEAR(code.box.y, symbol.y, 2);
        EXPECT_NEAR(code.box.width, symbol.width, 3);
        EXPECT_NEAR(code.box.height, symbol.height, 3);
        EXPECT_NEAR(code.angleRadians, 0.0, 0.02);
    }
}

TEST(CodeInRegion, RegionWithoutCodeGivesEmptyTextAndZeroBox) {
    const auto& sheet = samples::sampleSheet(1);
    const cv::Rect region(300, 400, 400, 200);  // notes text, no code
    const lattor::CodeLocation code = lattor::locateCode(sheet.layout.blankFront, region);
    EXPECT_EQ(code.text, "");
    // Every corner counts as (-1, -1).
    EXPECT_EQ(code.box, cv::Rect(region.x - 1, region.y - 1, 0, 0));
    EXPECT_EQ(code.angleRadians, 0.0);
}

TEST(CodeInRegion, TiltIsTheTopEdgeDirection) {
    cv::Mat page = whitePage();
    const cv::Mat qr = sheetgen::drawQrCode("2026121401_0201_01_A", 6, 4);
    sheetgen::placeCode(page, qr, cv::Point(400, 500), 8.0);  // counter-clockwise
    const lattor::CodeLocation code =
        lattor::locateCode(page, cv::Rect(300, 400, qr.cols + 200, qr.rows + 200));
    EXPECT_EQ(code.text, "2026121401_0201_01_A");
    // Turned counter-clockwise as displayed, the top edge rises to the right.
    EXPECT_NEAR(code.angleRadians, -8.0 * kDegree, 1.5 * kDegree);
}

// ---- get_big_rect, code path --------------------------------------------------

// `p` turned about `centre` by minus `degrees`, as the upright box is formed.
cv::Point2d turnedBack(cv::Point p, cv::Point centre, double degrees) {
    const double r = std::hypot(p.x - centre.x, p.y - centre.y);
    const double phi = std::atan2(p.y - centre.y, p.x - centre.x) - degrees * kDegree;
    return {centre.x + r * std::cos(phi), centre.y + r * std::sin(phi)};
}

TEST(MainRectangle, PageWithCodeGivesItsBoxWhateverTheRegion) {
    const auto& sheet = samples::sampleSheet(2);
    const lattor::MainRectangle rect =
        lattor::findMainRectangle(sheet.layout.blankFront, cv::Rect(100, 900, 800, 600));
    // The decoder's corners are whole pixels, so a straight code may read a
    // fraction of a degree; the box is the code turned upright by that much.
    EXPECT_LT(std::abs(rect.angleDegrees), 1.0);
    const cv::Rect symbol = sheet.layout.front.pageCode;
    const cv::Point centre(sheetgen::kPageWidth / 2, sheetgen::kPageHeight / 2);
    const cv::Point2d topLeft = turnedBack(symbol.tl(), centre, rect.angleDegrees);
    const cv::Point2d bottomRight = turnedBack(symbol.br(), centre, rect.angleDegrees);
    EXPECT_NEAR(rect.left, topLeft.x, 3);
    EXPECT_NEAR(rect.top, topLeft.y, 3);
    EXPECT_NEAR(rect.right, bottomRight.x, 3);
    EXPECT_NEAR(rect.bottom, bottomRight.y, 3);
}

TEST(MainRectangle, TiltedCodeIsTurnedUpright) {
    cv::Mat page = whitePage();
    const cv::Mat qr = sheetgen::drawQrCode("2026121402_0301_01_B", 6, 4);
    const int quiet = 6 * 4;
    const int side = qr.cols - 2 * quiet;
    sheetgen::placeCode(page, qr, cv::Point(500, 700), 6.0);
    const lattor::MainRectangle rect = lattor::findMainRectangle(page, cv::Rect(0, 0, 100, 100));
    EXPECT_NEAR(rect.angleDegrees, -6.0, 1.0);
    // Upright again, the box is the symbol's square.
    EXPECT_NEAR(rect.right - rect.left, side, 4);
    EXPECT_NEAR(rect.bottom - rect.top, side, 4);
}

// ---- get_big_rect, line path -----------------------------------------------

struct SkewCase {
    std::string name;
    std::vector<double> directions;
    double expected;
    friend void PrintTo(const SkewCase& c, std::ostream* os) { *os << c.name; }
};

class LineSkew : public ::testing::TestWithParam<SkewCase> {};

TEST_P(LineSkew, MeanSignedTiltOfNearHorizontalSegments) {
    EXPECT_NEAR(lattor::skewOfDirections(GetParam().directions), GetParam().expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, LineSkew,
    ::testing::Values(SkewCase{"FallingToTheRight", {1.0, 1.5, 0.5}, 1.0},
                      SkewCase{"RisingToTheRight", {178.5, 179.0, 179.5}, -1.0},
                      SkewCase{"MixedSigns", {1.0, 1.5, 179.0}, 0.5},
                      // Steep segments and exact zeros take no part.
                      SkewCase{
                          "OthersIgnored", {1.0, 1.0, 1.0, 0.0, 0.0, 45.0, 90.0, 2.0, 178.0}, 1.0},
                      SkewCase{"FewerThanThree", {1.0, 1.2, 0.0, 90.0}, 0.0}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

TEST(LineSkew, DirectionsOfSegmentsInsideTheImage) {
    const std::vector<cv::Vec4i> segments = {{0, 0, 10, 0}, {0, 10, 10, 0}, {10, 0, 0, 10},
                                             {0, 0, 0, 10}, {0, 0, 50, 5},  {0, 0, 10, 200}};
    const std::vector<double> directions = lattor::segmentDirections(segments, cv::Size(100, 100));
    ASSERT_EQ(directions.size(), 5u);
    EXPECT_NEAR(directions[0], 0.0, 1e-9);
    EXPECT_NEAR(directions[1], 135.0, 1e-9);
    EXPECT_NEAR(directions[2], 135.0, 1e-9);
    EXPECT_NEAR(directions[3], 90.0, 1e-9);
    EXPECT_NEAR(directions[4], std::atan2(5.0, 50.0) / kDegree, 1e-9);
}

TEST(MainRectangle, UprightFrameGivesItsEdges) {
    const cv::Rect frame(300, 400, 1000, 1300);
    cv::Mat page = whitePage();
    cv::rectangle(page, frame, cv::Scalar(30), 3);
    const lattor::MainRectangle rect =
        lattor::findMainRectangle(page, cv::Rect(200, 300, 1200, 1500));
    EXPECT_EQ(rect.angleDegrees, 0.0);
    EXPECT_NEAR(rect.left, frame.x, 3);
    EXPECT_NEAR(rect.top, frame.y, 3);
    EXPECT_NEAR(rect.right, frame.br().x, 3);
    EXPECT_NEAR(rect.bottom, frame.br().y, 3);
}

TEST(MainRectangle, TurningByTheSkewLevelsTheFrame) {
    // A frame falling to the right by 1.2 degrees: the skew that levels it is
    // +1.2 (counter-clockwise), the opposite turn doubles the tilt.
    const cv::Rect frame(300, 400, 1000, 1300);
    cv::Mat page = whitePage();
    cv::rectangle(page, frame, cv::Scalar(30), 3);
    const cv::Point2f centre(sheetgen::kPageWidth / 2, sheetgen::kPageHeight / 2);
    page = imaging::rotateKeepingSize(page, centre, -1.2);
    page.setTo(245, page == 0);
    const cv::Rect region(200, 300, 1200, 1500);

    const lattor::MainRectangle levelled = lattor::lineRectangle(page, region, 1.2);
    EXPECT_NEAR(levelled.left, frame.x, 3);
    EXPECT_NEAR(levelled.top, frame.y, 3);
    EXPECT_NEAR(levelled.right, frame.br().x, 3);
    EXPECT_NEAR(levelled.bottom, frame.br().y, 3);

    const lattor::MainRectangle doubled = lattor::lineRectangle(page, region, -1.2);
    EXPECT_GT(std::abs(doubled.left - frame.x) + std::abs(doubled.top - frame.y), 20);
}

TEST(MainRectangle, RegionWithoutVerticalLinesKeepsTheStartValues) {
    cv::Mat page = whitePage();
    cv::line(page, cv::Point(250, 500), cv::Point(1250, 500), cv::Scalar(30), 3);
    cv::line(page, cv::Point(250, 800), cv::Point(1250, 800), cv::Scalar(30), 3);
    const cv::Rect region(200, 400, 1100, 500);
    const lattor::MainRectangle rect = lattor::findMainRectangle(page, region);
    EXPECT_EQ(rect.left, region.x + region.width);
    EXPECT_EQ(rect.right, region.x);
    EXPECT_NEAR(rect.top, 500, 3);
    EXPECT_NEAR(rect.bottom, 800, 3);
    EXPECT_EQ(rect.angleDegrees, 0.0);
}

}  // namespace
