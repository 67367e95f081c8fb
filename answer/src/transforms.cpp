/*
 * Finds the affine map that sends three points onto three others, and applies such a map to
 * integer points through float rounding.
 */
#include "transforms.h"

#include <cmath>
#include <limits>

namespace bubblis {

namespace {

// Twice the signed area of triangle a, b, c; 0 when the three points are collinear.
double cross(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
}

int truncated(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 2147483648.0f is 2^31, one above the largest int, so values this large clamp to the maximum
    // and NaN gives 0.
    if (value >= 2147483648.0f) {
        return std::numeric_limits<int>::max();
    }
    if (value <= -2147483648.0f) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

}  // namespace

std::optional<std::array<double, 6>> affineFromThreePairs(const std::array<PointPair, 3>& p) {
    const double x0 = p[0].fromX, y0 = p[0].fromY;
    const double x1 = p[1].fromX, y1 = p[1].fromY;
    const double x2 = p[2].fromX, y2 = p[2].fromY;
    const double det = cross(x0, y0, x1, y1, x2, y2);
    // Either triangle being collinear leaves no unique affine map.
    if (det == 0.0 || cross(p[0].toX, p[0].toY, p[1].toX, p[1].toY, p[2].toX, p[2].toY) == 0.0) {
        return std::nullopt;
    }
    // Cramer's rule on [x y 1] (a b c)^T = u, once for each target coordinate.
    auto solve = [&](double u0, double u1, double u2, double& a, double& b, double& c) {
        a = (u0 * (y1 - y2) - y0 * (u1 - u2) + (u1 * y2 - u2 * y1)) / det;
        b = (x0 * (u1 - u2) - u0 * (x1 - x2) + (x1 * u2 - x2 * u1)) / det;
        c = (x0 * (y1 * u2 - y2 * u1) - y0 * (x1 * u2 - x2 * u1) + u0 * (x1 * y2 - x2 * y1)) / det;
    };
    std::array<double, 6> t{};
    solve(p[0].toX, p[1].toX, p[2].toX, t[0], t[1], t[2]);
    solve(p[0].toY, p[1].toY, p[2].toY, t[3], t[4], t[5]);
    return t;
}

void transformPoint(int& x, int& y, const double* t) {
    // Coordinates pass through float first, so 16777217 becomes 16777216.
    const double fx = static_cast<double>(static_cast<float>(x));
    const double fy = static_cast<double>(static_cast<float>(y));
    const double nx = t[0] * fx + t[1] * fy + t[2];
    const double ny = t[3] * fx + t[4] * fy + t[5];
    // Each result is rounded to float and then truncated toward zero: 3.9 gives 3, and -3.9 gives
    // -3.
    x = truncated(static_cast<float>(nx));
    y = truncated(static_cast<float>(ny));
}

}  // namespace bubblis
