#include "paper_struct_pipeline.h"

#include <imaging/code_decoder.h>
#include <imaging/image_io.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <vector>

#include "absent_mark.h"
#include "alignment.h"
#include "group_location.h"
#include "mark_reading.h"
#include "recognize_pipeline.h"
#include "side_page.h"

namespace corvex {

namespace {

constexpr int kFrameMargin = 50;
// A mapped position this close below an integer is that integer: the affine
// solve leaves such residues on exact translations.
constexpr double kRoundingSlack = 1e-6;

// Skew from the page code. Returns false when the side is too skewed; turns
// and writes back the image for a moderate skew, the page continuing from the
// turned image.
bool applySkewRule(const std::string& imagePath, PaperRun& run, SidePage& page) {
    run.skewDegrees = measureSkew(run.side, page.grey);
    const SkewDecision decision = decideSkew(run.skewDegrees);
    run.rotationStatus = rotationStatusOf(decision);
    if (decision == SkewDecision::Reject) {
        return false;
    }
    if (decision == SkewDecision::Rotate) {
        const cv::Mat colour = page.colour.empty() ? page.grey : page.colour;
        const cv::Point centre = pageCentre(colour.size());
        const cv::Mat turned = imaging::rotateKeepingSize(
            colour, cv::Point2f(static_cast<float>(centre.x), static_cast<float>(centre.y)),
            *run.skewDegrees);
        run.fileRewritten = imaging::writeImageAtomically(imagePath, turned);
        takeTurnedColour(page, turned);
    }
    return true;
}

// The side's page after the skew rule; empty grey, with the run's outcome
// set, when the image cannot be read or the side is too skewed.
SidePage loadDeskewed(const std::string& imagePath, PaperRun& run) {
    SidePage page = loadSidePage(imagePath, run.side);
    if (page.grey.empty()) {
        run.outcome = PaperOutcome::Unreadable;
        return page;
    }
    if (!applySkewRule(imagePath, run, page)) {
        run.outcome = PaperOutcome::TooSkewed;
        return SidePage();
    }
    return page;
}

// The items read group by group (see readItemGroups), then the admission
// grid by the same rule; the run keeps the last group's displacement.
void readGroups(PaperRun& run, const SidePage& page, double pageMean) {
    const GroupReading reading =
        readItemGroups(run.side, page, pageMean, run.offset, run.numberRead, run.blockStatus);
    if (reading.displacement) {
        run.groupDisplacement = *reading.displacement;
    }
    readAdmissionGrid(run.side.grid, page, pageMean, reading.mode);
}

// Whether the number is read: from the grid of a grid side (read with the
// items), or from the code of another side's block.
void findAdmission(PaperRun& run, const cv::Mat& grey) {
    AdmissionGrid& grid = run.side.grid;
    if (grid.present && grid.type == 1) {
        run.numberRead = true;
    } else if (grid.present) {
        if (auto code = findBlockCode(grid, grey)) {
            run.codeFound = true;
            run.codeText = std::move(*code);
            grid.state = 2;
        }
        run.numberRead = run.codeFound;
        run.blockStatus = run.codeFound ? 2 : 1;
    } else {
        run.numberRead = false;
        run.blockStatus = 1;
    }
}

cv::Point mapPoint(const cv::Mat& t, cv::Point p) {
    const double x = t.at<double>(0, 0) * p.x + t.at<double>(0, 1) * p.y + t.at<double>(0, 2);
    const double y = t.at<double>(1, 0) * p.x + t.at<double>(1, 1) * p.y + t.at<double>(1, 2);
    return {static_cast<int>(std::floor(x + kRoundingSlack)),
            static_cast<int>(std::floor(y + kRoundingSlack))};
}

void mapRectPosition(const cv::Mat& t, cv::Rect& r) {
    const cv::Point tl = mapPoint(t, r.tl());
    r.x = tl.x;
    r.y = tl.y;
}

}  // namespace

std::optional<std::string> findBlockCode(const AdmissionGrid& grid, const cv::Mat& grey) {
    const cv::Rect region = regionAround(grid.templateBox, 80, 50, grey.size());
    if (region.empty()) {
        return std::nullopt;
    }
    const cv::Mat roi = grey(region);
    const int threshold = static_cast<int>(imaging::meanOf(roi) - 50.0);
    auto symbols = imaging::decodeSymbols(imaging::binaryThreshold(roi, threshold));
    if (symbols.empty()) {
        return std::nullopt;
    }
    return std::move(symbols.front().data);
}

void mapSide(SideRecord& side, const cv::Mat& transform) {
    for (MarkBlock& mark : side.absentMarks) {
        for (cv::Point& corner : mark.corners) {
            corner = mapPoint(transform, corner);
        }
    }
    for (cv::Point& corner : side.grid.marks.corners) {
        corner = mapPoint(transform, corner);
    }
    mapRectPosition(transform, side.grid.box);
    mapRectPosition(transform, side.grid.templateBox);
    for (ItemRecord& item : side.items) {
        mapRectPosition(transform, item.box);
        for (cv::Point& corner : item.marks.corners) {
            corner = mapPoint(transform, corner);
        }
    }
}

std::optional<FrameMatch> locateFrame(const cv::Mat& grey, const cv::Rect& box) {
    const cv::Rect wanted(box.x - kFrameMargin, box.y - kFrameMargin, box.width + kFrameMargin,
                          box.height + kFrameMargin);
    const cv::Rect region = wanted & cv::Rect(0, 0, grey.cols, grey.rows);
    if (box.empty() || region.empty()) {
        return std::nullopt;
    }
    const cv::Mat roi = grey(region);
    const double mean = imaging::meanOf(roi);
    const int threshold = static_cast<int>(mean < 200.0 ? mean - 60.0 : mean - 100.0);
    cv::Mat binary;
    cv::threshold(roi, binary, threshold, 255, cv::THRESH_BINARY_INV);
    // Closes small gaps in the printed lines.
    cv::morphologyEx(binary, binary, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);

    // The frame's pieces are long; printed text and specks near it are not.
    std::vector<cv::Point> points;
    for (const auto& contour : contours) {
        const cv::Rect r = cv::boundingRect(contour);
        if (r.width * 4 >= box.width || r.height * 4 >= box.height) {
            points.insert(points.end(), contour.begin(), contour.end());
        }
    }
    if (points.size() < 3) {
        return std::nullopt;
    }
    const cv::RotatedRect frame = cv::minAreaRect(points);
    std::array<cv::Point2f, 4> corners;
    frame.points(corners.data());
    std::sort(corners.begin(), corners.end(),
              [](const cv::Point2f& a, const cv::Point2f& b) { return a.y < b.y; });
    cv::Point2f left = corners[0];
    cv::Point2f right = corners[1];
    if (right.x < left.x) {
        std::swap(left, right);
    }
    FrameMatch match;
    match.degrees = std::atan2(right.y - left.y, right.x - left.x) * 180.0 / CV_PI;
    match.offset = cv::Point(cvRound(left.x), cvRound(left.y)) + region.tl() - box.tl();
    return match;
}

PaperRun recognizeSide(const std::string& imagePath, SideRecord side) {
    PaperRun run;
    run.side = std::move(side);
    const SidePage page = loadDeskewed(imagePath, run);
    if (page.grey.empty()) {
        return run;
    }
    const double mean = imaging::meanOf(page.grey);

    run.scaleStatus = scaleAndPlaceGrid(run.side, page.grey, run.offset, run.blockStatus);
    findAdmission(run, page.grey);
    readGroups(run, page, mean);
    return run;
}

PaperRun recognizeSideByAnchors(const std::string& imagePath, SideRecord side) {
    PaperRun run;
    run.side = std::move(side);
    const SidePage page = loadDeskewed(imagePath, run);
    if (page.grey.empty()) {
        return run;
    }
    const cv::Mat& grey = page.grey;
    const std::vector<AnchorMatch> matches = locateAnchors(run.side, grey);
    if (const auto mapping = anchorMapping(matches)) {
        mapSide(run.side, *mapping);
        run.anchorsMapped = true;
        run.side.anchorCorners.clear();
        for (const AnchorMatch& match : matches) {
            run.side.anchorCorners.push_back(match.found.tl());
        }
        run.side.anchorCount = static_cast<int>(matches.size());
        run.side.anchorWidth = matches.front().found.width;
        run.side.anchorHeight = matches.front().found.height;
    }
    run.scaleStatus = 1;  // no scale step in this variant
    run.blockStatus = run.anchorsMapped ? 2 : 1;

    const double mean = imaging::meanOf(grey);
    positionAbsentMarks(run.side, {0, 0});
    for (ItemRecord& item : run.side.items) {
        item.state = 1;
    }
    const int blockStatus = run.blockStatus;
    findAdmission(run, grey);
    run.blockStatus = blockStatus;
    const MarkMode mode = readPlacedMarks(run.side, page, mean);
    readAdmissionGrid(run.side.grid, page, mean, mode);
    return run;
}

PaperRun recognizeSideByFrame(const std::string& imagePath, SideRecord side,
                              const cv::Rect& frameBox) {
    PaperRun run;
    run.side = std::move(side);
    const SidePage page = loadSidePage(imagePath, run.side);
    if (page.grey.empty()) {
        run.outcome = PaperOutcome::Unreadable;
        return run;
    }
    const cv::Mat& grey = page.grey;
    run.rotationStatus = 1;  // never measured in this variant
    if (const auto frame = locateFrame(grey, frameBox)) {
        run.frameFound = true;
        run.frameOffset = frame->offset;
        run.frameDegrees = frame->degrees;
        // Turn about the frame's template corner, then move by the offset.
        const double radians = frame->degrees * CV_PI / 180.0;
        const double c = std::cos(radians);
        const double s = std::sin(radians);
        const cv::Point2d pivot(frameBox.x, frameBox.y);
        cv::Mat transform = (cv::Mat_<double>(2, 3) << c, -s,
                             pivot.x + frame->offset.x - (c * pivot.x - s * pivot.y), s, c,
                             pivot.y + frame->offset.y - (s * pivot.x + c * pivot.y));
        mapSide(run.side, transform);
    }
    run.scaleStatus = run.frameFound ? 2 : 1;
    run.blockStatus = 2;
    const double mean = imaging::meanOf(grey);
    findAdmission(run, grey);
    readGroups(run, page, mean);
    return run;
}

}  // namespace corvex
