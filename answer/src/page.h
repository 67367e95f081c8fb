// A page image as the reading steps see it: the decoded grey page, or, once the
// page has been straightened, the warped page. The warp is computed tile by
// tile where a step reads, with the same fixed-point maps as cv::warpAffine, so
// every pixel equals the one a full warp would give.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace bubblis {

class Page {
  public:
    Page() = default;
    // The page as it is; steps read it directly (implicit so that a plain image
    // can be handed to any reading step).
    Page(const cv::Mat& grey);  // NOLINT(google-explicit-constructor)

    // From now on the page is the image it held warped by `transform` (2x3,
    // from the held image to the page): same size, bilinear, black outside.
    // Called once per page.
    void straighten(const cv::Matx23d& transform);

    cv::Size size() const { return image_.size(); }
    bool empty() const { return image_.empty(); }

    // The pixels of `box` clipped to the page; a view, not a copy.
    cv::Mat view(const cv::Rect& box) const;

    // Maps a point of the page to the decoded image it came from (the image
    // file's pixels); the identity before straighten().
    cv::Point2d toSource(cv::Point2d point) const;

    // The whole page, warped everywhere.
    cv::Mat whole() const { return view(cv::Rect(0, 0, image_.cols, image_.rows)); }

  private:
    void fillTile(int tileX, int tileY) const;

    cv::Mat source_;         // the decoded page, before the warp
    mutable cv::Mat image_;  // the page; tiles not yet warped hold no pixels
    cv::Matx23d inverse_ =
        cv::Matx23d(1, 0, 0, 0, 1, 0);          // page to source, as cv::warpAffine inverts it
    mutable std::vector<unsigned char> ready_;  // per tile, once warped
    int tilesAcross_ = 0;
    bool warped_ = false;
};

}  // namespace bubblis
