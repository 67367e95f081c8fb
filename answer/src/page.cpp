/*
 * Holds a grey page and, once straighten() is called, produces its warped pixels lazily in
 * 64-pixel square tiles. straighten() inverts the transform the way cv::warpAffine does and keeps
 * the decoded pixels in source_. It also swaps in a page-sized buffer whose pixels are not yet set
 * and clears one ready flag per tile. view() clips the requested box, and for each tile the box
 * touches whose flag is still 0 it calls fillTile(). fillTile() builds warpAffine's fixed-point
 * remap tables for that tile and runs cv::remap into image_. Nothing is warped before view() asks.
 */
#include "page.h"

#include <opencv2/imgproc.hpp>

namespace bubblis {

namespace {

// Side of a square tile in pixels; a 100x70 page has 2 tiles across and 2 down, the right and
// bottom ones clipped to 36 and 6 pixels.
constexpr int kTile = 64;

// cv::warpAffine's fixed-point steps for bilinear maps.
constexpr int kAbBits = 10;
constexpr int kAbScale = 1 << kAbBits;
constexpr int kInterBits = 5;
constexpr int kInterTabSize = 1 << kInterBits;
// 1024 / 32 / 2 = 16, half of a 1/32-pixel step in 1/1024 units, so the later shift rounds to the
// nearest 1/32 rather than truncating.
constexpr int kRoundDelta = kAbScale / kInterTabSize / 2;

// A page-sized buffer of this thread that nothing else holds any more, else
// a new one kept for later pages: pages of one size follow each other, and a
// host's allocator need not be tuned to keep handing the same megabytes back.
cv::Mat reusedPageBuffer(cv::Size size, int type) {
    constexpr std::size_t kKept = 4;
    thread_local std::vector<cv::Mat> kept;
    for (cv::Mat& buffer : kept) {
        // A refcount of 1 means only this vector still holds the pixels. The returned header
        // shares them and raises the count, so pixels a page still uses are not handed out again.
        if (buffer.size() == size && buffer.type() == type && buffer.u != nullptr &&
            buffer.u->refcount == 1) {
            return buffer;
        }
    }
    cv::Mat fresh(size, type);
    if (kept.size() < kKept) {
        kept.push_back(fresh);
    } else {
        // With four already kept, the new buffer takes the last slot and the first three stay.
        kept[kept.size() - 1] = fresh;
    }
    return fresh;
}

}  // namespace

Page::Page(const cv::Mat& grey) : image_(grey) {}

void Page::straighten(const cv::Matx23d& transform) {
    // The inverse exactly as cv::warpAffine computes it.
    double m[6] = {transform(0, 0), transform(0, 1), transform(0, 2),
                   transform(1, 0), transform(1, 1), transform(1, 2)};
    double d = m[0] * m[4] - m[1] * m[3];
    // A singular transform gives an all-zero inverse, so every page point maps to source point (0,
    // 0).
    d = d != 0 ? 1. / d : 0;
    const double a11 = m[4] * d;
    const double a22 = m[0] * d;
    m[0] = a11;
    m[1] *= -d;
    m[3] *= -d;
    m[4] = a22;
    const double b1 = -m[0] * m[2] - m[1] * m[5];
    const double b2 = -m[3] * m[2] - m[4] * m[5];
    m[2] = b1;
    m[5] = b2;
    inverse_ = cv::Matx23d(m[0], m[1], m[2], m[3], m[4], m[5]);

    // source_ now shares the decoded pixels. image_ is a buffer whose contents are stale, which is
    // why every tile flag below starts at 0.
    source_ = image_;
    image_ = reusedPageBuffer(source_.size(), source_.type());
    tilesAcross_ = (image_.cols + kTile - 1) / kTile;
    const int tilesDown = (image_.rows + kTile - 1) / kTile;
    // One flag per tile, row-major: tile (tx, ty) is at ty * tilesAcross_ + tx.
    ready_.assign(static_cast<std::size_t>(tilesAcross_) * tilesDown, 0);
    warped_ = true;
}

cv::Point2d Page::toSource(cv::Point2d point) const {
    const cv::Matx23d& m = inverse_;
    return {m(0, 0) * point.x + m(0, 1) * point.y + m(0, 2),
            m(1, 0) * point.x + m(1, 1) * point.y + m(1, 2)};
}

void Page::fillTile(int tileX, int tileY) const {
    const cv::Rect tile = cv::Rect(tileX * kTile, tileY * kTile, kTile, kTile) &
                          cv::Rect(0, 0, image_.cols, image_.rows);
    thread_local cv::Mat xyBuffer;
    thread_local cv::Mat alphaBuffer;
    xyBuffer.create(kTile, kTile, CV_16SC2);
    alphaBuffer.create(kTile, kTile, CV_16UC1);
    cv::Mat xy = xyBuffer(cv::Rect(0, 0, tile.width, tile.height));
    cv::Mat alpha = alphaBuffer(cv::Rect(0, 0, tile.width, tile.height));
    const cv::Matx23d& m = inverse_;
    for (int r = 0; r < tile.height; ++r) {
        const int y = tile.y + r;
        // The row's share of the source coordinate, in 1/1024 units with the rounding delta added.
        // The per-column term is added below, in the same order of sums as warpAffine.
        const int x0 = cv::saturate_cast<int>((m(0, 1) * y + m(0, 2)) * kAbScale) + kRoundDelta;
        const int y0 = cv::saturate_cast<int>((m(1, 1) * y + m(1, 2)) * kAbScale) + kRoundDelta;
        short* xyRow = xy.ptr<short>(r);
        ushort* alphaRow = alpha.ptr<ushort>(r);
        for (int c = 0; c < tile.width; ++c) {
            const int x = tile.x + c;
            const int xs =
                (x0 + cv::saturate_cast<int>(m(0, 0) * x * kAbScale)) >> (kAbBits - kInterBits);
            const int ys =
                (y0 + cv::saturate_cast<int>(m(1, 0) * x * kAbScale)) >> (kAbBits - kInterBits);
            // Source x = 10.25 gives 10496 + 16 = 10512, >> 5 = 328 (in 1/32 units), so 328 >> 5 =
            // 10 is the integer pixel and 328 & 31 = 8 is the 8/32 fraction.
            xyRow[2 * c] = cv::saturate_cast<short>(xs >> kInterBits);
            xyRow[2 * c + 1] = cv::saturate_cast<short>(ys >> kInterBits);
            // Index into remap's 32x32 bilinear weight table: fractional y row times 32 plus
            // fractional x.
            alphaRow[c] = static_cast<ushort>((ys & (kInterTabSize - 1)) * kInterTabSize +
                                              (xs & (kInterTabSize - 1)));
        }
    }
    // The target is a view into image_, so remap writes the tile in place; points that map outside
    // source_ become 0.
    cv::Mat target = image_(tile);
    cv::remap(source_, target, xy, alpha, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
              cv::Scalar::all(0));
}

cv::Mat Page::view(const cv::Rect& requested) const {
    const cv::Rect box = requested & cv::Rect(0, 0, image_.cols, image_.rows);
    if (warped_ && !box.empty()) {
        // A box at x 60, width 11 spans columns 60 to 70, so tiles tx = 0 and tx = 70 / 64 = 1 are
        // both filled.
        for (int ty = box.y / kTile; ty <= (box.y + box.height - 1) / kTile; ++ty) {
            for (int tx = box.x / kTile; tx <= (box.x + box.width - 1) / kTile; ++tx) {
                unsigned char& ready = ready_[static_cast<std::size_t>(ty) * tilesAcross_ + tx];
                if (!ready) {
                    fillTile(tx, ty);
                    ready = 1;
                }
            }
        }
    }
    // Before straighten() this is the decoded page itself; an empty box yields an empty view and
    // fills nothing.
    return image_(box);
}

}  // namespace bubblis
