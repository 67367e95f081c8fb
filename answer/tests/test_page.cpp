/*
 * Checks that Page, holding a source image and an affine straightening transform, gives views
 * equal to a full cv::warpAffine with INTER_AREA and a black constant border. This must hold both
 * for small boxes read first and for the whole page read afterwards. A page that is never
 * straightened must hand back views onto the source image's own pixels.
 */
#include "page.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <random>

namespace bubblis {
namespace {

// A page with fine detail everywhere, so any difference in the interpolation
// weights shows.
cv::Mat texturedPage() {
    cv::Mat page(700, 500, CV_8UC1);
    // The fixed seed 11 gives the same noise on every run.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> grey(0, 255);
    for (int y = 0; y < page.rows; ++y) {
        for (int x = 0; x < page.cols; ++x) {
            page.at<uchar>(y, x) = static_cast<uchar>(grey(random));
        }
    }
    return page;
}

struct WarpCase {
    const char* name;
    double degrees;
    double scale;
    cv::Point2d shift;
};

class PageWarpTest : public ::testing::TestWithParam<WarpCase> {};

// The tiles warped on demand hold exactly what a full cv::warpAffine gives.
TEST_P(PageWarpTest, TilesEqualTheFullWarp) {
    const WarpCase& c = GetParam();
    const cv::Mat source = texturedPage();
    // Rotation and scale about the centre (250, 350) of the 500 by 700 page, then the shift is
    // added to the translation column.
    cv::Mat transform = cv::getRotationMatrix2D({250.0f, 350.0f}, c.degrees, c.scale);
    transform.at<double>(0, 2) += c.shift.x;
    transform.at<double>(1, 2) += c.shift.y;
    cv::Mat expected;
    cv::warpAffine(source, expected, transform, source.size(), cv::INTER_AREA, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));

    Page page(source);
    page.straighten(cv::Matx23d(transform));
    // Read a few boxes first, as the reading steps do, then everything.
    for (const cv::Rect box :
         {cv::Rect(3, 5, 70, 90), cv::Rect(430, 600, 70, 100), cv::Rect(128, 64, 1, 1)}) {
        // A NORM_INF of zero demands that every pixel is identical, not merely close.
        EXPECT_EQ(cv::norm(page.view(box), expected(box), cv::NORM_INF), 0.0) << box;
    }
    EXPECT_EQ(cv::norm(page.whole(), expected, cv::NORM_INF), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Transforms, PageWarpTest,
                         ::testing::Values(WarpCase{"Shift", 0.0, 1.0, {7.25, -3.5}},
                                           WarpCase{"SmallTurn", 0.7, 1.0, {-2.0, 4.0}},
                                           WarpCase{"TurnAndScale", -2.9, 1.013, {11.0, -9.0}},
                                           WarpCase{"Identity", 0.0, 1.0, {0.0, 0.0}}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(Page, UnstraightenedPageIsTheImageItself) {
    const cv::Mat source = texturedPage();
    const Page page(source);
    // Equal data pointers show the view shares memory with the source instead of copying it.
    EXPECT_EQ(page.view(cv::Rect(10, 10, 5, 5)).data, source(cv::Rect(10, 10, 5, 5)).data);
}

}  // namespace
}  // namespace bubblis
