#include "alignment.h"

#include "drawn_sheet.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <memory>

namespace bubblis {
namespace {

using testing::DrawnSheet;

TEST(AnchorPlacement, QuadrantChoosesCornerAndMode) {
    struct Case {
        Anchor anchor;
        AnchorMode mode;
        cv::Point2d reference;
    };
    const cv::Size image(1000, 800);  // halves 500 and 400
    for (const Case& c : {
             Case{{10, 20, 30, 40}, AnchorMode::BottomLeft, {10, 60}},
             Case{{10, 700, 30, 40}, AnchorMode::TopLeft, {10, 700}},
             Case{{900, 20, 30, 40}, AnchorMode::BottomRight, {930, 60}},
             Case{{900, 700, 30, 40}, AnchorMode::TopRight, {930, 700}},
             // x + w reaching the half counts as the right half
             Case{{470, 20, 30, 40}, AnchorMode::BottomRight, {500, 60}},
             Case{{10, 360, 30, 40}, AnchorMode::TopLeft, {10, 360}},
         }) {
        SCOPED_TRACE(::testing::Message() << c.anchor.x << "," << c.anchor.y);
        const AnchorPlacement placement = placeAnchor(c.anchor, image);
        EXPECT_EQ(placement.mode, c.mode);
        EXPECT_EQ(placement.reference, c.reference);
    }
}

int thresholdOf(const cv::Mat& grey) {
    return static_cast<int>(cv::mean(grey)[0] - 48.0);
}

SideRecord sideWithDrawnAnchors(int count) {
    const std::unique_ptr<WorkRecord> record = std::make_unique<WorkRecord>();
    const Anchor anchors[4] = {
        {60, 60, 30, 30}, {1110, 60, 30, 30}, {60, 1510, 30, 30}, {1110, 1510, 30, 30}};
    SideRecord side = record->sides[0];
    side.anchorCount = count;
    for (int i = 0; i < count; ++i) {
        side.anchors[i] = anchors[i];
    }
    return side;
}

TEST(AnchorSearch, FindsEveryCornerOfAShiftedPage) {
    DrawnSheet sheet;
    sheet.shift = {7, -5};
    const cv::Mat page = sheet.page();
    const SideRecord side = sideWithDrawnAnchors(4);
    const AlignmentOutcome outcome = findAnchors(side, page, thresholdOf(page));
    ASSERT_TRUE(outcome.allFound);
    ASSERT_EQ(outcome.found.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The scan moves across in steps of up to 3 pixels away from marks.
        EXPECT_NEAR(outcome.found[i].x - outcome.reference[i].x, 7, 2);
        EXPECT_NEAR(outcome.found[i].y - outcome.reference[i].y, -5, 2);
    }
}

TEST(AnchorSearch, StraighteningPutsTheMarksBack) {
    DrawnSheet sheet;
    sheet.rotation = 0.6;
    sheet.shift = {-6, 9};
    cv::Mat page = sheet.page();
    const SideRecord side = sideWithDrawnAnchors(4);
    const AlignmentOutcome outcome = findAnchors(side, page, thresholdOf(page));
    ASSERT_TRUE(outcome.allFound);
    Page straightened(page);
    straighten(straightened, outcome);
    page = straightened.whole();
    // Each anchor's inside is dark again where the template has it.
    for (const Anchor& anchor :
         {side.anchors[0], side.anchors[1], side.anchors[2], side.anchors[3]}) {
        const cv::Rect inner(static_cast<int>(anchor.x) + 4, static_cast<int>(anchor.y) + 4,
                             anchor.w - 8, anchor.h - 8);
        EXPECT_LT(cv::mean(page(inner))[0], 80.0) << inner;
    }
}

TEST(AnchorSearch, UnusableAnchorsAreNotFound) {
    const cv::Mat page = DrawnSheet().page();
    const cv::Mat blank(page.size(), CV_8UC1, cv::Scalar(238));
    struct Case {
        const char* name;
        SideRecord side;
        const cv::Mat* image;
    };
    SideRecord zeroWidth = sideWithDrawnAnchors(4);
    zeroWidth.anchorCount = 5;  // a trailing semicolon adds an anchor of width 0
    for (const Case& c : {Case{"ZeroWidth", zeroWidth, &page},
                          Case{"NoMarkPrinted", sideWithDrawnAnchors(3), &blank}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(findAnchors(c.side, *c.image, thresholdOf(*c.image)).allFound);
    }
}

TEST(AnchorSearch, OneAnchorIsSearchedButNothingIsWarped) {
    DrawnSheet sheet;
    sheet.shift = {4, 4};
    cv::Mat page = sheet.page();
    const cv::Mat before = page.clone();
    const AlignmentOutcome outcome = findAnchors(sideWithDrawnAnchors(1), page, thresholdOf(page));
    ASSERT_TRUE(outcome.allFound);
    EXPECT_EQ(outcome.found.size(), 1u);
    Page unchanged(page);
    straighten(unchanged, outcome);
    EXPECT_EQ(cv::norm(unchanged.whole(), before, cv::NORM_INF), 0.0);

    const cv::Mat blank(page.size(), CV_8UC1, cv::Scalar(238));
    EXPECT_FALSE(findAnchors(sideWithDrawnAnchors(1), blank, thresholdOf(blank)).allFound);
}

}  // namespace
}  // namespace bubblis
