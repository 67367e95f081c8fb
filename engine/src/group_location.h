// Location of a question group in the image: the printed block is searched
// near the template position, its question numbers are read, and each item is
// moved to where its number was found. Items whose numbers could not be read
// follow their nearest located neighbour.
#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <vector>

#include "side_record.h"

namespace corvex {

// Reads the leading number printed inside a rectangle of the current binary
// region (0 when there is none).
using NumberReader = std::function<int(const cv::Rect& rect)>;

// Wide window (no offset known) or tight window (around the template position
// moved by `offset`), from the option corners of the group's items.
cv::Rect searchWindow(const std::vector<ItemRecord>& group, cv::Point offset, bool tight);

// Candidate boxes of printed marks in a grey region with mean `mean`, in the
// region's coordinates, in contour order.
std::vector<cv::Rect> findCandidates(const cv::Mat& greyRegion, double mean);

// Stable ordering of candidates: by rows for layout 1, else by columns.
void orderCandidates(std::vector<cv::Rect>& candidates, int layout);

// Size filter, neighbour merge and the size filter of merged candidates.
std::vector<cv::Rect> mergeCandidates(const std::vector<cv::Rect>& ordered);

struct GroupLocation {
    bool located = false;
    std::vector<ItemRecord> items;  // placed items sorted by number when located
};

// Places the group's items from the numbers read in the last n candidates
// (candidates in region coordinates, region at `regionTopLeft` on the page).
// `readNumber` is called once per recognised candidate, in order.
GroupLocation placeFromCandidates(const std::vector<ItemRecord>& group,
                                  const std::vector<cv::Rect>& candidates, cv::Point regionTopLeft,
                                  const NumberReader& readNumber);

// The question number printed inside `candidate` of the binary region, by
// the calling thread's OCR engine: the rectangle read inside its region, and
// where that gives no question number, the candidate cut out and read as one
// line. 0 when neither reads a number.
int readQuestionNumber(const cv::Mat& binaryRegion, const cv::Rect& candidate);

// Locates the group on the grey page inside `window`, reading numbers with
// readQuestionNumber.
GroupLocation locateGroup(const std::vector<ItemRecord>& group, const cv::Mat& greyPage,
                          const cv::Rect& window);

// As above with a given number reader, which receives rectangles of the binary
// region passed to `prepare` first.
GroupLocation locateGroup(const std::vector<ItemRecord>& group, const cv::Mat& greyPage,
                          const cv::Rect& window,
                          const std::function<void(const cv::Mat& binary)>& prepare,
                          const NumberReader& readNumber);

// The group's template items, every option corner moved by `offset`, state 1.
std::vector<ItemRecord> placeByOffset(const std::vector<ItemRecord>& group, cv::Point offset);

}  // namespace corvex
