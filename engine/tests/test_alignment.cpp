// Skew, scale, block offset and anchors against drawn pages with known
// geometry.
#include "alignment.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "drawn_pages.h"

namespace {

using corvex::SideRecord;
using corvex::SkewDecision;

// The rows show the box grown by 150 on each side and then kept inside the image. "inside": (200,
// 200, 100, 60) becomes (50, 50, 400, 360). A negative corner is moved to 0 with its size kept,
// while a far edge past the image is cut: 650 + 400 is cut to width 350. A box wholly outside
// gives an empty rect.
TEST(RegionAround, RaisesNegativeCornerAndCutsOverflow) {
    struct Row {
        const char* name;
        cv::Rect box;
        cv::Rect expected;
    };
    const cv::Size image(1000, 800);
    const Row rows[] = {
        {"inside", {200, 200, 100, 60}, {50, 50, 400, 360}},
        {"negative corner raised", {100, 20, 100, 60}, {0, 0, 400, 360}},
        {"right edge cut by 50", {800, 200, 100, 60}, {650, 50, 350, 360}},
        {"bottom edge cut then clipped", {200, 700, 100, 80}, {50, 550, 400, 250}},
        {"wholly outside", {2000, 2000, 10, 10}, {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(corvex::regionAround(row.box, 150, 50, image), row.expected) << row.name;
    }
}

// The bands are: |d| < 0.3 is Keep, 0.3 <= |d| < 3 is Rotate, |d| >= 3 is Reject, and no value is
// NotMeasured. rotationStatusOf turns these into 1 to 4 in that order. Each boundary is tried from
// both sides.
TEST(DecideSkew, ThresholdsAreExact) {
    struct Row {
        std::optional<double> degrees;
        SkewDecision expected;
        int status;
    };
    const Row rows[] = {
        {std::nullopt, SkewDecision::NotMeasured, 1},
        {0.0, SkewDecision::Keep, 2},
        {0.2, SkewDecision::Keep, 2},
        {-0.299, SkewDecision::Keep, 2},
        {0.3, SkewDecision::Rotate, 3},
        {-0.3, SkewDecision::Rotate, 3},
        {1.5, SkewDecision::Rotate, 3},
        {2.999, SkewDecision::Rotate, 3},
        {3.0, SkewDecision::Reject, 4},
        {-3.0, SkewDecision::Reject, 4},
        {10.0, SkewDecision::Reject, 4},
    };
    for (const Row& row : rows) {
        const SkewDecision d = corvex::decideSkew(row.degrees);
        // -999 only labels the row without a value in the failure message.
        EXPECT_EQ(d, row.expected) << (row.degrees ? *row.degrees : -999);
        EXPECT_EQ(corvex::rotationStatusOf(d), row.status);
    }
}

TEST(MeasureSkew, FollowsTheCodesTopEdge) {
    struct Row {
        const char* name;
        double ccwDegrees;  // turn of the printed code
        int boxHeightCut;   // template box made this much lower than the code
        std::optional<double> expected;
    };
    const Row rows[] = {
        {"upright", 0.0, 0, 0.0},
        // A clockwise turn lets the top edge fall to the right: positive skew.
        {"clockwise 1.5", -1.5, 0, 1.5},
        {"counter-clockwise 2", 2.0, 0, -2.0},
        {"box of height 49", -1.5, -1, std::nullopt},
    };
    // The code sits at (1300, 120), wholly inside the 1654-pixel-wide page, so the region around
    // it is never clipped.
    for (const Row& row : rows) {
        cv::Mat page = drawn::blankPage();
        SideRecord front;
        front.pageCodeBox = drawn::placePageCode(page, {1300, 120}, row.ccwDegrees);
        // Any nonzero cut is only a flag here: it sets the box height to 49, which gives no
        // measurement.
        if (row.boxHeightCut != 0) {
            front.pageCodeBox.height = 49;
        }
        const auto measured = corvex::measureSkew(front, page);
        ASSERT_EQ(measured.has_value(), row.expected.has_value()) << row.name;
        if (measured) {
            EXPECT_NEAR(*measured, *row.expected, 0.35) << row.name;
        }
    }
}

// A page code as a 200 dpi scan delivers it: 4-pixel modules (a symbol about
// 100 pixels wide, like the sheets' page code), turned by `clockwiseDegrees`
// about its own centre, blurred, toned, noisy and JPEG-compressed.
cv::Mat scannedCodePage(double clockwiseDegrees, int seed, cv::Rect& box) {
    // The page is 900 x 700 and white. placePageCode takes a counter-clockwise angle, so the
    // clockwise turn is passed negated.
    cv::Mat page = drawn::blankPage(255, 900, 700);
    box = drawn::placePageCode(page, {350, 250}, -clockwiseDegrees, "2026121401_0201_01_A", 4);
    cv::Mat work;
    page.convertTo(work, CV_32F);
    cv::GaussianBlur(work, work, cv::Size(0, 0), 0.9);
    // Maps 0 to 35 and 255 to 232, the grey range of a scanner's ink and paper.
    work = work * ((232.0 - 35.0) / 255.0) + 35.0;
    cv::Mat noise(work.size(), CV_32F);
    // Seeded noise makes each seed's page repeatable.
    cv::RNG(static_cast<std::uint64_t>(seed)).fill(noise, cv::RNG::NORMAL, 0.0, 4.0);
    work += noise;
    // convertTo saturates, so noise pushing values past 0 or 255 is clamped.
    work.convertTo(page, CV_8U);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", page, jpeg, {cv::IMWRITE_JPEG_QUALITY, 75});
    return cv::imdecode(jpeg, cv::IMREAD_GRAYSCALE);
}

// Folds the difference into [-180, 180] so that turns near 180 compare right. For a = -179.98 and
// b = 180, fmod gives -359.98, adding 360 gives 0.02.
double turnDifference(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    d += d > 180.0 ? -360.0 : (d < -180.0 ? 360.0 : 0.0);
    return std::fabs(d);
}

// Whole-pixel corners leave the angle of a 100-pixel code uncertain by half a
// degree, enough to turn level sheets and to refuse sheets within 3 degrees;
// the fitted outline measures it to a few hundredths, and every rule keeps
// its designed threshold.
TEST(MeasureSkew, FittedOutlineOnScannedCodes) {
    struct Row {
        double clockwiseDegrees;
        SkewDecision decision;
    };
    // Every row lies at least 0.05 from the thresholds 0.3 and 3, so a measurement within 0.05 of
    // its truth always falls in the designed band.
    const Row rows[] = {
        {0.0, SkewDecision::Keep},     {0.2, SkewDecision::Keep},     {-0.2, SkewDecision::Keep},
        {0.35, SkewDecision::Rotate},  {-0.35, SkewDecision::Rotate}, {1.5, SkewDecision::Rotate},
        {-1.5, SkewDecision::Rotate},  {2.9, SkewDecision::Rotate},   {-2.9, SkewDecision::Rotate},
        {3.1, SkewDecision::Reject},   {-3.1, SkewDecision::Reject},  {90.0, SkewDecision::Reject},
        {180.0, SkewDecision::Reject}, {175.0, SkewDecision::Reject},
    };
    for (const Row& row : rows) {
        // Three noise seeds per angle, each of which must pass.
        for (int seed = 1; seed <= 3; ++seed) {
            SideRecord front;
            const cv::Mat page = scannedCodePage(row.clockwiseDegrees, seed, front.pageCodeBox);
            const auto measured = corvex::measureSkew(front, page);
            ASSERT_TRUE(measured.has_value()) << row.clockwiseDegrees << " seed " << seed;
            EXPECT_LT(turnDifference(*measured, row.clockwiseDegrees), 0.05)
                << row.clockwiseDegrees << " seed " << seed << ": measured " << *measured;
            EXPECT_EQ(corvex::decideSkew(measured), row.decision)
                << row.clockwiseDegrees << " seed " << seed << ": measured " << *measured;
        }
    }
}

// A back page with its four 30 x 30 anchors 70 pixels from the corners and a
// printed block between them, scanned turned by `ccwDegrees` about the page
// centre and shifted.
cv::Mat scannedAnchorPage(double ccwDegrees, SideRecord& side) {
    // The right and bottom anchors start 100 pixels from the edge with a width of 30, leaving 70
    // pixels of margin like the others: 1654 - 100 + 30 = 1584, and 1654 - 1584 = 70.
    cv::Mat page = drawn::blankPage(255);
    side.anchorWidth = 30;
    side.anchorHeight = 30;
    side.anchorCorners = {
        {70, 70}, {page.cols - 100, 70}, {70, page.rows - 100}, {page.cols - 100, page.rows - 100}};
    for (const cv::Point& corner : side.anchorCorners) {
        cv::rectangle(page, cv::Rect(corner, cv::Size(30, 30)), cv::Scalar(20), cv::FILLED);
    }
    drawn::drawFrame(page, cv::Rect(300, 400, 900, 600));
    cv::Mat m =
        cv::getRotationMatrix2D(cv::Point2f(page.cols / 2.0f, page.rows / 2.0f), ccwDegrees, 1.0);
    // The shift of +11 in x and -7 in y goes into the matrix's translation column, so it is
    // applied after the turn.
    m.at<double>(0, 2) += 11.0;
    m.at<double>(1, 2) -= 7.0;
    cv::Mat turned;
    // Outside the source the page is filled with white (255), so the turned corners add no dark
    // border near the anchors.
    cv::warpAffine(page, turned, m, page.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar(255));
    cv::GaussianBlur(turned, turned, cv::Size(0, 0), 0.8);
    turned = turned * ((230.0 - 30.0) / 255.0) + 30.0;
    return turned;
}

TEST(MeasureAnchorSkew, FromTheSidesOwnAnchors) {
    for (const double ccw : {0.0, 0.25, -0.25, 1.2, -1.2, 2.8, -2.8}) {
        SideRecord back;
        const cv::Mat page = scannedAnchorPage(ccw, back);
        const auto measured = corvex::measureAnchorSkew(back, page);
        ASSERT_TRUE(measured.has_value()) << ccw;
        // A counter-clockwise page turn reads as a negative skew, since the engine's skew is
        // clockwise-positive.
        EXPECT_NEAR(*measured, -ccw, 0.02) << ccw;
    }
    // A stain over one anchor: the other three still agree on the turn.
    SideRecord back;
    cv::Mat page = scannedAnchorPage(1.2, back);
    // The circle of radius 28 at (cols - 60, 110) overlaps the top-right anchor, which spans x
    // cols - 100 to cols - 70, and reaches beyond it.
    cv::circle(page, cv::Point(page.cols - 60, 110), 28, cv::Scalar(60), cv::FILLED);
    const auto measured = corvex::measureAnchorSkew(back, page);
    ASSERT_TRUE(measured.has_value());
    EXPECT_NEAR(*measured, -1.2, 0.02);

    // Template numbers far beyond any page measure nothing.
    SideRecord huge;
    // 1 << 24 is far beyond the 1654 x 2339 page, both as sizes and as positions.
    huge.anchorWidth = huge.anchorHeight = 1 << 24;
    huge.anchorCorners = {{1 << 24, 1 << 24}, {-(1 << 24), -(1 << 24)}};
    EXPECT_FALSE(corvex::measureAnchorSkew(huge, page).has_value());
    SideRecord far = back;
    // Keeps the real anchor sizes and changes only the corners, three of them, all far off the
    // page.
    far.anchorCorners = {{1 << 24, 1 << 24}, {-(1 << 24), -(1 << 24)}, {1 << 24, -(1 << 24)}};
    EXPECT_FALSE(corvex::measureAnchorSkew(far, page).has_value());
}

// The three calls show the order: own anchors first, then own page code, then the front's angle
// negated, and no value when the front has none.
TEST(MeasureBackSkew, OwnAnchorsThenOwnCodeThenTheFrontReversed) {
    SideRecord withAnchors;
    const cv::Mat anchored = scannedAnchorPage(-1.0, withAnchors);
    // The page is turned -1.0 counter-clockwise, that is 1.0 clockwise, so 1.0 is expected.
    const corvex::BackSkew byAnchors = corvex::measureBackSkew(withAnchors, anchored, 1.0);
    EXPECT_EQ(byAnchors.source, corvex::BackSkewSource::Anchors);
    ASSERT_TRUE(byAnchors.degrees.has_value());
    // Tilted like the front, whatever the front says.
    EXPECT_NEAR(*byAnchors.degrees, 1.0, 0.02);

    SideRecord withCode;
    const cv::Mat coded = scannedCodePage(-0.8, 1, withCode.pageCodeBox);
    // The front's 0.8 is passed but not used: the code's own -0.8 is measured.
    const corvex::BackSkew byCode = corvex::measureBackSkew(withCode, coded, 0.8);
    EXPECT_EQ(byCode.source, corvex::BackSkewSource::PageCode);
    ASSERT_TRUE(byCode.degrees.has_value());
    EXPECT_NEAR(*byCode.degrees, -0.8, 0.05);

    const SideRecord bare;
    const cv::Mat blank = drawn::blankPage(240);
    const corvex::BackSkew reversed = corvex::measureBackSkew(bare, blank, 1.7);
    EXPECT_EQ(reversed.source, corvex::BackSkewSource::FrontSide);
    ASSERT_TRUE(reversed.degrees.has_value());
    // Exact equality holds because this value is the front's angle negated, with nothing measured
    // on the back.
    EXPECT_DOUBLE_EQ(*reversed.degrees, -1.7);

    const corvex::BackSkew none = corvex::measureBackSkew(bare, blank, std::nullopt);
    EXPECT_EQ(none.source, corvex::BackSkewSource::None);
    EXPECT_FALSE(none.degrees.has_value());
}

// A side with one item (box and two options) and one absent mark.
SideRecord scalableSide() {
    // The page code box is (1300, 100, 200, 200). Absent mark (5, 400) is 50 x 30. Item 1 has box
    // (103, 500, 40, 20), two options at x 161 and 205, and 30 x 20 bubbles.
    SideRecord side;
    side.pageCodeBox = cv::Rect(1300, 100, 200, 200);
    corvex::MarkBlock absent;
    absent.count = 1;
    absent.width = 50;
    absent.height = 30;
    absent.corners = {{5, 400}};
    side.absentMarks.push_back(absent);
    side.items.push_back(
        drawn::makeItem(1, {103, 500, 40, 20}, {{161, 500}, {205, 500}}, {30, 20}));
    side.itemCount = 1;
    return side;
}

TEST(PageCodeScale, HorizontalOnlyWithItsRounding) {
    struct Row {
        const char* name;
        double sx;
        int foundX0;
        int itemX, itemWidth, bubbleWidth, optionX, absentX, absentWidth;
    };
    // Centre (800, 1000). The template code's left edge 1300 maps to
    // floor(sx * 500) + 800, so dx = foundX0 - that.
    const Row rows[] = {
        // 0.95: 1275 + dx 12; item 0.95 * -697 = -662.15 -> 149.85 -> 149;
        // option 0.95 * -639 = -607.05 -> 204.95 -> 204; absent floor(-755.25) = -756 -> 56.
        {"0.95 to the right", 0.95, 1287, 149, 38, 28, 204, 56, 47},
        // dx = -100: the absent mark floors its product (-756 + 700 = -56, where
        // truncating the sum would give -55).
        {"0.95 to the left", 0.95, 1175, 37, 38, 28, 92, -56, 47},
        {"1.0 leaves everything", 1.0, 1400, 103, 40, 30, 161, 5, 50},
        {"0.995 counts as 1", 0.995, 1400, 103, 40, 30, 161, 5, 50},
        {"0.45 counts as 1", 0.45, 1400, 103, 40, 30, 161, 5, 50},
        // 0.99 itself scales, but without moving onto the code (dx = 0):
        // 0.99 * -697 = -690.03 -> 109.97 -> 109; floor(0.99 * -795) = -788 -> 12.
        {"0.99 scales without dx", 0.99, 1400, 109, 39, 29, 167, 12, 49},
    };
    // Widths are floored products: 0.95 * 40 = 38, 0.95 * 30 = 28.5 gives 28, and 0.95 * 50 = 47.5
    // gives 47. The rows for 1.0, 0.995 and 0.45 leave even the x offset of foundX0 unapplied.
    for (const Row& row : rows) {
        SideRecord side = scalableSide();
        corvex::applyPageCodeScale(side, row.sx, row.foundX0, {800, 1000});
        const corvex::ItemRecord& item = side.items[0];
        EXPECT_EQ(item.box.x, row.itemX) << row.name;
        EXPECT_EQ(item.box.width, row.itemWidth) << row.name;
        EXPECT_EQ(item.marks.width, row.bubbleWidth) << row.name;
        EXPECT_EQ(item.marks.corners[0].x, row.optionX) << row.name;
        EXPECT_EQ(side.absentMarks[0].corners[0].x, row.absentX) << row.name;
        EXPECT_EQ(side.absentMarks[0].width, row.absentWidth) << row.name;
        // Vertical positions never change.
        EXPECT_EQ(item.box.y, 500) << row.name;
        EXPECT_EQ(item.marks.corners[0].y, 500) << row.name;
        EXPECT_EQ(item.box.height, 20) << row.name;
        EXPECT_EQ(side.absentMarks[0].corners[0].y, 400) << row.name;
    }
}

TEST(PageCodeScale, FromADrawnCode) {
    cv::Mat page = drawn::blankPage();
    SideRecord side = scalableSide();
    side.pageCodeBox = drawn::placePageCode(page, {1300, 100});
    cv::Point offset(7, 7);
    // The code is drawn exactly at the template box, so the measured width equals the template's.
    // The offset comes back as (0, 0) and nothing is scaled.
    ASSERT_TRUE(corvex::scaleByPageCode(side, page, offset));
    EXPECT_EQ(offset, cv::Point(0, 0));
    EXPECT_EQ(side.items[0].box.x, 103);  // measured as the template width: no scaling

    SideRecord low = scalableSide();
    low.pageCodeBox = drawn::placePageCode(page, {1300, 100});
    low.pageCodeBox.height = 49;
    offset = cv::Point(7, 7);
    // A box 49 pixels high fails, and the (7, 7) offset shows the output argument is left as it
    // was.
    EXPECT_FALSE(corvex::scaleByPageCode(low, page, offset));
    EXPECT_EQ(offset, cv::Point(7, 7));
}

// A front whose admission block box is (300, 300, 400, 300), with the frame
// printed at `frame`.
struct FramedSide {
    SideRecord side;
    cv::Mat page;
};

// box and templateBox start equal; ten grid bubbles of 30 x 20 are stacked 25 pixels apart from
// (320, 330).
FramedSide framedSide(const cv::Rect& frame) {
    FramedSide f{scalableSide(), drawn::blankPage()};
    corvex::AdmissionGrid& grid = f.side.grid;
    grid.present = true;
    grid.type = 1;
    grid.columns = 1;
    grid.bubbleTotal = 10;
    grid.box = grid.templateBox = cv::Rect(300, 300, 400, 300);
    grid.marks.width = 30;
    grid.marks.height = 20;
    for (int d = 0; d < 10; ++d) {
        grid.marks.corners.emplace_back(320, 330 + 25 * d);
    }
    drawn::drawFrame(f.page, frame);
    return f;
}

// Against the block width of 400, a frame of 340 gives 0.85, 240 gives 0.6 and 480 gives 1.2. A
// refused factor leaves the grid box and the item box as they were.
TEST(FrameScale, AcceptsFactorsFrom07To11) {
    struct Row {
        const char* name;
        int frameWidth;
        bool scaled;
    };
    const Row rows[] = {
        {"same size", 400, true},
        {"15 percent narrower", 340, true},
        {"40 percent narrower", 240, false},
        {"20 percent wider", 480, false},
    };
    for (const Row& row : rows) {
        FramedSide f = framedSide({300, 300, row.frameWidth, 300});
        const SideRecord before = f.side;
        EXPECT_EQ(corvex::scaleByAdmissionFrame(f.side, f.page), row.scaled) << row.name;
        if (!row.scaled) {
            EXPECT_EQ(f.side.grid.box, before.grid.box) << row.name;
            EXPECT_EQ(f.side.items[0].box, before.items[0].box) << row.name;
        }
    }
}

TEST(FrameScale, RescalesAboutTheCentreWithFloor) {
    SideRecord side = framedSide({300, 300, 400, 300}).side;
    corvex::applyFrameScale(side, 0.85, 0.9, {827, 1169});
    // Block: floor(0.85 * -527) = floor(-447.95) = -448 -> 379;
    // floor(0.9 * -869) = floor(-782.1) = -783 -> 386.
    EXPECT_EQ(side.grid.box, cv::Rect(379, 386, 340, 270));
    EXPECT_EQ(side.grid.marks.width, 25);   // floor(25.5)
    EXPECT_EQ(side.grid.marks.height, 18);  // floor(18.0)
    // Grid corner (320, 330): floor(-430.95) = -431 -> 396; floor(-755.1) = -756 -> 413.
    EXPECT_EQ(side.grid.marks.corners[0], cv::Point(396, 413));
    // Item box (103, 500): 0.85 * -724 = -615.4 -> 211.6 -> 211;
    // 0.9 * -669 = -602.1 -> 566.9 -> 566 (truncation).
    EXPECT_EQ(side.items[0].box.tl(), cv::Point(211, 566));
    // Absent (5, 400): floor(-698.7) = -699 -> 128; floor(-692.1) = -693 -> 476.
    EXPECT_EQ(side.absentMarks[0].corners[0], cv::Point(128, 476));
}

TEST(AdmissionBlockOffset, FrameTopLeftAgainstTheBox) {
    struct Row {
        const char* name;
        cv::Point shift;
    };
    const Row rows[] = {{"in place", {0, 0}},
                        {"shifted", {12, -7}},
                        {"250 pixels right", {250, 0}},
                        {"left and down", {-60, 40}}};
    // The frame is drawn moved by the shift from the box (300, 300), and the offset found equals
    // that shift, including the negative and 250-pixel cases.
    for (const Row& row : rows) {
        FramedSide f = framedSide(cv::Rect(300, 300, 400, 300) + row.shift);
        EXPECT_EQ(corvex::findAdmissionBlockOffset(f.page, f.side.grid), row.shift) << row.name;
    }
}

TEST(AdmissionBlockOffset, ShiftMovesCornersAndWorkingBoxOnly) {
    corvex::AdmissionGrid grid = framedSide({300, 300, 400, 300}).side.grid;
    corvex::shiftAdmissionGrid(grid, {250, -3});
    EXPECT_EQ(grid.box, cv::Rect(550, 297, 400, 300));
    EXPECT_EQ(grid.templateBox, cv::Rect(300, 300, 400, 300));
    // Corner 9 lies at (320, 330 + 25 * 9) = (320, 555); shifted by (250, -3) it is (570, 552).
    EXPECT_EQ(grid.marks.corners[9], cv::Point(570, 552));
    EXPECT_EQ(grid.marks.width, 30);
}

TEST(Anchors, ThreeFoundGiveTheMapping) {
    cv::Mat page = drawn::blankPage();
    SideRecord side;
    side.anchorWidth = 30;
    side.anchorHeight = 24;
    side.anchorCorners = {{100, 100}, {1500, 100}, {100, 2200}};
    const cv::Point shift(9, -6);
    for (const cv::Point& c : side.anchorCorners) {
        // All three anchors are drawn moved by (9, -6), so the mapping should be close to a pure
        // translation by that shift.
        cv::rectangle(page, cv::Rect(c + shift, cv::Size(30, 24)), cv::Scalar(0), cv::FILLED);
    }
    const auto matches = corvex::locateAnchors(side, page);
    ASSERT_EQ(matches.size(), 3u);
    const auto mapping = corvex::anchorMapping(matches);
    ASSERT_TRUE(mapping.has_value());
    EXPECT_NEAR(mapping->at<double>(0, 2), 9.0, 2.0);
    EXPECT_NEAR(mapping->at<double>(1, 2), -6.0, 2.0);
    EXPECT_NEAR(mapping->at<double>(0, 0), 1.0, 0.01);

    // A second blob in one window: that anchor is not found, no mapping.
    cv::rectangle(page, cv::Rect(160, 150, 30, 24), cv::Scalar(0), cv::FILLED);
    const auto fewer = corvex::locateAnchors(side, page);
    // The first anchor now sits at (109, 94) with a second blob at (160, 150) beside it. With that
    // anchor lost, the two left are too few for a mapping.
    EXPECT_EQ(fewer.size(), 2u);
    EXPECT_FALSE(corvex::anchorMapping(fewer).has_value());
}

}  // namespace
