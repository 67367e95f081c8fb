#include "bubblis.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <utility>

namespace {

BubblisAnchorSet anchorSet(std::initializer_list<std::pair<int, int>> corners, int widths = 20) {
    BubblisAnchorSet set{};
    for (const auto& [x, y] : corners) {
        set.widths[set.count] = widths;
        set.heights[set.count] = widths;
        set.corners[set.count][0] = x;
        set.corners[set.count][1] = y;
        ++set.count;
    }
    return set;
}

TEST(FitTemp, MovesPointsWithTruncationTowardZero) {
    struct Case {
        const char* name;
        std::array<double, 6> transform;
        std::array<int32_t, 2> point;
        std::array<int32_t, 2> expected;
    };
    for (const Case& c : {
             Case{"Identity", {1, 0, 0, 0, 1, 0}, {123, -45}, {123, -45}},
             Case{"ShiftTruncates", {1, 0, 5.9, 0, 1, -3.2}, {100, 200}, {105, 196}},
             Case{"MinusHalfIsZero", {1, 0, -0.5, 0, 1, 0.5}, {0, -1}, {0, 0}},
             Case{"ScaleAndTurn", {0, -2, 10, 0.5, 0, 0}, {7, 3}, {4, 3}},
             Case{"SinglePrecisionOnTheWayOut", {1, 0, 0.99999999, 0, 1, 0}, {100, 0}, {101, 0}},
         }) {
        SCOPED_TRACE(c.name);
        std::array<int32_t, 2> point = c.point;
        EXPECT_EQ(FitTemp(point.data(), c.transform.data()), 1);
        EXPECT_EQ(point, c.expected);
    }
}

TEST(FitTemp, NullAddressesWriteNothing) {
    std::array<int32_t, 2> point{7, 8};
    const std::array<double, 6> shift{1, 0, 5, 0, 1, 5};
    EXPECT_EQ(FitTemp(point.data(), nullptr), 0);
    EXPECT_EQ(point, (std::array<int32_t, 2>{7, 8}));
    EXPECT_EQ(FitTemp(nullptr, shift.data()), 0);
}

TEST(MaskPoisition, SolvesFromTheFirstThreeCorners) {
    struct Case {
        const char* name;
        BubblisAnchorSet first;
        BubblisAnchorSet second;
        std::array<double, 6> expected;
    };
    const BubblisAnchorSet drawn = anchorSet({{100, 60}, {1500, 60}, {100, 2200}, {1500, 2200}});
    for (const Case& c : {
             Case{"Equal", drawn, drawn, {1, 0, 0, 0, 1, 0}},
             Case{"ShiftedWhateverTheSizes",
                  drawn,
                  anchorSet({{107, 56}, {1507, 56}, {107, 2196}, {1507, 2196}}, 99),
                  {1, 0, 7, 0, 1, -4}},
             Case{"FourthCornerIgnored",
                  drawn,
                  anchorSet({{107, 56}, {1507, 56}, {107, 2196}, {0, 0}}),
                  {1, 0, 7, 0, 1, -4}},
             Case{"HalfScale",
                  anchorSet({{0, 0}, {200, 0}, {0, 100}}),
                  anchorSet({{10, 20}, {110, 20}, {10, 70}}),
                  {0.5, 0, 10, 0, 0.5, 20}},
         }) {
        SCOPED_TRACE(c.name);
        std::array<double, 9> transform{};  // the caller reserves 72 bytes; 48 are written
        transform.fill(-1.0);
        ASSERT_EQ(MaskPoisition(c.first, c.second, transform.data()), 1);
        for (int i = 0; i < 6; ++i) {
            EXPECT_NEAR(transform[i], c.expected[i], 1e-12) << i;
        }
        for (int i = 6; i < 9; ++i) {
            EXPECT_EQ(transform[i], -1.0);
        }
    }
}

TEST(MaskPoisition, RefusesWithoutWriting) {
    struct Case {
        const char* name;
        BubblisAnchorSet first;
        BubblisAnchorSet second;
    };
    const BubblisAnchorSet four = anchorSet({{100, 60}, {1500, 60}, {100, 2200}, {1500, 2200}});
    for (const Case& c : {
             Case{"CountsDiffer", four, anchorSet({{100, 60}, {1500, 60}, {100, 2200}})},
             Case{"TwoAnchors", anchorSet({{1, 1}, {5, 9}}), anchorSet({{1, 1}, {5, 9}})},
             Case{"FirstCollinear", anchorSet({{0, 0}, {10, 10}, {20, 20}}),
                  anchorSet({{0, 0}, {10, 0}, {0, 10}})},
             Case{"SecondCollinear", anchorSet({{0, 0}, {10, 0}, {0, 10}}),
                  anchorSet({{0, 5}, {10, 5}, {30, 5}})},
         }) {
        SCOPED_TRACE(c.name);
        std::array<double, 6> transform{};
        transform.fill(-1.0);
        EXPECT_EQ(MaskPoisition(c.first, c.second, transform.data()), 0);
        for (double value : transform) {
            EXPECT_EQ(value, -1.0);
        }
    }
    EXPECT_EQ(MaskPoisition(four, four, nullptr), 0);
}

TEST(MaskPoisition, ItsTransformCarriesPointsThroughFitTemp) {
    const BubblisAnchorSet drawn = anchorSet({{100, 60}, {1500, 60}, {100, 2200}});
    const BubblisAnchorSet placed = anchorSet({{112, 71}, {1510, 84}, {87, 2197}});
    double transform[6];
    ASSERT_EQ(MaskPoisition(drawn, placed, transform), 1);
    for (int i = 0; i < 3; ++i) {
        int32_t point[2] = {drawn.corners[i][0], drawn.corners[i][1]};
        ASSERT_EQ(FitTemp(point, transform), 1);
        EXPECT_NEAR(point[0], placed.corners[i][0], 1) << i;
        EXPECT_NEAR(point[1], placed.corners[i][1], 1) << i;
    }
}

}  // namespace
