#include "frame_location.h"

#include <array>
#include <limits>

namespace bubblis {

namespace {

constexpr int kMarginX = 10;
constexpr int kMarginY = 12;

struct LineSums {
    long binary = 0;
    long grey = 0;
};

// Sums over one column or row of the regions between two bounds; pixels outside
// the region add nothing.
LineSums columnSums(const cv::Mat& binary, const cv::Mat& grey, int column, int rowFrom,
                    int rowTo) {
    LineSums sums;
    if (column < 0 || column >= binary.cols) {
        return sums;
    }
    for (int r = std::max(rowFrom, 0); r <= rowTo && r < binary.rows; ++r) {
        sums.binary += binary.at<uchar>(r, column);
        sums.grey += grey.at<uchar>(r, column);
    }
    return sums;
}

LineSums rowSums(const cv::Mat& binary, const cv::Mat& grey, int row, int columnFrom, int columnTo,
                 bool skipColumnZero) {
    LineSums sums;
    if (row < 0 || row >= binary.rows) {
        return sums;
    }
    const uchar* b = binary.ptr<uchar>(row);
    const uchar* g = grey.ptr<uchar>(row);
    const int first = std::max(columnFrom, skipColumnZero ? 1 : 0);
    for (int c = first; c <= columnTo && c < binary.cols; ++c) {
        sums.binary += b[c];
        sums.grey += g[c];
    }
    return sums;
}

int countInside(int columnFrom, int columnTo, int columns) {
    const int first = std::max(columnFrom, 1);
    const int last = std::min(columnTo, columns - 1);
    return last >= first ? last - first + 1 : 0;
}

// Trim of the left or right printed line: `line(i)` gives the sums of line i
// counted inward from the frame's edge.
template <typename Line>
int sideTrim(Line line, int rows) {
    const double n = rows;
    LineSums previous = line(0);
    for (int i = 1; i <= 5; ++i) {
        const LineSums current = line(i);
        const bool light = previous.binary > 135.8 * n || previous.grey > 125.0 * n;
        const bool lighter = current.binary - previous.binary >= 68.0 * n ||
                             current.grey - previous.grey >= 58.0 * n;
        if (light && lighter) {
            return i - 1;
        }
        previous = current;
    }
    return 0;
}

struct SplitLine {
    LineSums first;
    LineSums second;
};

// Trim of the top or bottom printed line over two groups of columns (p and q
// of them inside the region), at most `lines` lines inward.
template <typename Line>
int endTrim(Line line, int lines, int p, int q) {
    SplitLine previous = line(0);
    for (int k = 1; k < lines; ++k) {
        const SplitLine current = line(k);
        const double db1 = static_cast<double>(current.first.binary - previous.first.binary);
        const double db2 = static_cast<double>(current.second.binary - previous.second.binary);
        const double dg1 = static_cast<double>(current.first.grey - previous.first.grey);
        const double dg2 = static_cast<double>(current.second.grey - previous.second.grey);
        const bool edge = previous.first.binary > 135.8 * p || previous.second.binary > 135.8 * q ||
                          previous.first.grey > 125.0 * p || previous.second.grey > 125.0 * q ||
                          db1 > 128.0 * p || db2 > 128.0 * q;
        const bool lighter =
            db1 >= 68.0 * p || db2 >= 68.0 * q || dg1 >= 58.0 * p || dg2 >= 58.0 * q;
        if (edge && lighter) {
            return k - 1;
        }
        previous = current;
    }
    return 0;
}

void trimFrame(const cv::Mat& binary, const cv::Mat& grey, cv::Rect& frame) {
    int left = frame.x;
    int width = frame.width;
    const int top = frame.y;
    const int height = frame.height;

    if (height > 10) {
        const int rowFrom = top + 5;
        const int rowTo = top + height - 6;
        const int rows = height - 10;
        const int leftTrim = sideTrim(
            [&](int i) { return columnSums(binary, grey, left + i, rowFrom, rowTo); }, rows);
        const int rightEdge = left + width - 1;
        const int rightTrim = sideTrim(
            [&](int i) { return columnSums(binary, grey, rightEdge - i, rowFrom, rowTo); }, rows);
        left += leftTrim;
        width -= leftTrim;
        width -= rightTrim;
    }

    const int firstTo = left + width / 3;
    const int secondFrom = left + (2 * width) / 3;
    const int secondTo = left + width - 1;
    const int p = countInside(left, firstTo, binary.cols);
    const int q = countInside(secondFrom, secondTo, binary.cols);
    auto split = [&](int row) {
        return SplitLine{rowSums(binary, grey, row, left, firstTo, true),
                         rowSums(binary, grey, row, secondFrom, secondTo, true)};
    };
    int topTrim = endTrim([&](int k) { return split(top + k); }, 8, p, q);
    int bottomTrim = endTrim([&](int k) { return split(top + height - 1 - k); }, 6, p, q);

    if (topTrim == 0) {
        bottomTrim = std::min(bottomTrim, 3);
    } else {
        const double ratio = static_cast<double>(bottomTrim) / topTrim;
        if (ratio > 2.0 && bottomTrim > 4) {
            bottomTrim = topTrim;
        }
        if (ratio < 0.5 && topTrim > 4) {
            topTrim = bottomTrim;
        }
    }
    frame = cv::Rect(left, top + topTrim, width, height - topTrim - bottomTrim);
}

}  // namespace

bool locateFrame(const cv::Mat& binary, const cv::Mat& grey, cv::Rect& box) {
    const int x = box.x;
    const int y = box.y;
    const int w = box.width;
    const int h = box.height;
    // A frame of fewer than two pixels a side has no edges to tell apart.
    if (w + 2 * kMarginX > 100 || h + 2 * kMarginY > 80 || w < 2 || h < 2) {
        return false;
    }
    const int rows = binary.rows;
    const int cols = binary.cols;
    // Row 0 and column 0 of the region count as outside it.
    auto rowInside = [&](int r) { return r >= 1 && r < rows; };
    auto columnInside = [&](int c) { return c >= 1 && c < cols; };

    // Column profiles over x-10 .. x+w+9.
    const int columnFirst = x - kMarginX;
    const int columnCount = w + 2 * kMarginX;
    std::array<long, 100> colBinary{};
    std::array<long, 100> colGrey{};
    for (int i = 0; i < columnCount; ++i) {
        const int c = columnFirst + i;
        if (!columnInside(c)) {
            colBinary[i] = colGrey[i] = static_cast<long>(h + 8) * 255;
            continue;
        }
        for (int r = y - 4; r <= y + h + 3; ++r) {
            if (rowInside(r)) {
                colBinary[i] += binary.at<uchar>(r, c);
                colGrey[i] += grey.at<uchar>(r, c);
            }
        }
    }
    auto colB = [&](int c) { return colBinary[c - columnFirst]; };
    auto colG = [&](int c) { return colGrey[c - columnFirst]; };

    const double edgeLimit = 255.0 * h;
    const double rowLimit = 0.1 * 255.0 * w;
    const double sideLimit = 0.14 * 255.0 * h;
    const int rowFirst = y - kMarginY;
    const int rowCount = h + 2 * kMarginY;

    long bestCost = std::numeric_limits<long>::max();
    long bestEdges = std::numeric_limits<long>::max();
    bool found = false;
    cv::Rect best;

    for (int n = 0; n < 19; ++n) {
        // x, x-1, x+1, x-2, x+2, ..., x-9, x+9
        const int c = x + ((n % 2 == 1) ? -(n + 1) / 2 : n / 2);
        if (colB(c) >= edgeLimit) {
            continue;
        }
        const int width = colG(c + w - 2) <= colG(c + w - 1) ? w - 1 : w;
        const int rc = c + width - 1;
        if (colB(rc) >= edgeLimit || !(colB(rc) < 1.3 * colB(c) || colB(c) - colB(rc) < 1580)) {
            continue;
        }
        long cost = 8 * (colG(c) + colG(rc));
        for (int j = c + 3; j <= c + width - 5; ++j) {
            cost += colG(j);
        }
        if (cost >= bestCost) {
            continue;
        }

        // Row profiles over the pair's columns, y-12 .. y+h+11.
        std::array<long, 80> rowBinary{};
        std::array<long, 80> rowGrey{};
        for (int i = 0; i < rowCount; ++i) {
            const int r = rowFirst + i;
            if (!rowInside(r)) {
                rowBinary[i] = rowGrey[i] = static_cast<long>(width + 8) * 255;
                continue;
            }
            const LineSums sums = rowSums(binary, grey, r, c, rc, false);
            rowBinary[i] = sums.binary;
            rowGrey[i] = sums.grey;
        }
        auto rowB = [&](int r) { return rowBinary[r - rowFirst]; };
        auto rowG = [&](int r) { return rowGrey[r - rowFirst]; };

        for (int r = y - kMarginY; r <= y + kMarginY - 1; ++r) {
            if (rowB(r) >= rowLimit) {
                continue;
            }
            const int height = rowG(r + h - 2) <= rowG(r + h - 1) ? h - 1 : h;
            const int br = r + height - 1;
            if (rowB(br) >= rowLimit || !(rowB(br) < 1.3 * rowB(r) || rowB(r) - rowB(br) < 918)) {
                continue;
            }
            const long leftSide = columnSums(binary, grey, c, r, br).binary;
            const long rightSide = columnSums(binary, grey, rc, r, br).binary;
            if (leftSide >= sideLimit || rightSide >= sideLimit) {
                continue;
            }
            const long edges = leftSide + rightSide + rowB(r) + rowB(br);
            if (edges < bestEdges) {
                bestEdges = edges;
                bestCost = cost;
                best = cv::Rect(c, r, width, height);
                found = true;
            }
        }
    }
    if (!found) {
        return false;
    }
    trimFrame(binary, grey, best);
    box = best;
    return true;
}

}  // namespace bubblis
