// The point transforms of template adjustment.
#pragma once

#include <array>
#include <optional>

namespace bubblis {

struct PointPair {
    float fromX, fromY, toX, toY;
};

// The affine transform (a, b, c, d, e, f) mapping three points exactly onto
// three others; nothing when either triple lies on a line.
std::optional<std::array<double, 6>> affineFromThreePairs(const std::array<PointPair, 3>& pairs);

// x' = a x + b y + c, y' = d x + e y + f, each coordinate passed through single
// precision on the way in and out, truncated toward zero. Results beyond the
// int range saturate.
void transformPoint(int& x, int& y, const double* transform);

}  // namespace bubblis
