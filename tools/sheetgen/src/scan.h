// How a duplex scanner turns a printed, marked sheet into two JPEG pages.
#pragma once

#include "rng.h"

#include <opencv2/core.hpp>

#include <optional>
#include <string>
#include <vector>

namespace sheetgen {

struct ScanParams {
    double angleDeg = 0;  // paper rotation, positive counter-clockwise as displayed
    cv::Point2d shift;    // pixels
    double scaleX = 1, scaleY = 1;
    double blurSigma = 0;
    double paperWhite = 255;  // grey level of blank paper in the scan
    double inkBlack = 0;      // grey level of full-black print in the scan
    double illumination = 0;  // amplitude of slow brightness drift across the page
    double noiseSigma = 0;
    double showThrough = 0;  // share of the other side's darkness seen through the paper
    int jpegQuality = 95;
    std::uint64_t noiseSeed = 0;
};

// How the scanner delivers a page: grey or colour. Auto is grey for a black
// print (today's scan) and colour for a coloured print.
enum class ScanMode { Auto, Grey, Colour };
const char* scanModeName(ScanMode mode);  // "auto", "grey", "colour"
std::optional<ScanMode> scanModeFromName(const std::string& name);

// A scanner's colour response on top of ScanParams' tone (colour pipeline
// only): per channel (BGR) gain and offset around the paper white and ink
// black, a little crosstalk between neighbouring channels, per-channel noise,
// and the weights of its grey conversion.
struct ColourResponse {
    bool grey = false;  // the page is delivered grey
    cv::Vec3d gain{1, 1, 1};
    cv::Vec3d offset{0, 0, 0};
    double crosstalk = 0;                        // share each channel takes from its neighbours
    cv::Vec3d noise{1, 1, 1};                    // noise sigma per channel, relative to ScanParams'
    cv::Vec3d greyWeights{0.114, 0.587, 0.299};  // B, G, R; they sum to 1
};

struct ScanOptions {
    ScanMode mode = ScanMode::Auto;
    double upsideDownRate = 0;
    double backFirstRate = 0;
    // A duplex scanner sees the back from behind, so the back page is tilted
    // the other way; some scanners turn their back images, which then tilt
    // like the front.
    bool backTiltedLikeFront = false;
    bool clean = false;  // no degradation at all (exact page, quality 95)
};

struct FeedTruth {
    bool upsideDown = false;
    bool backFirst = false;
};

// Scan settings of a sheet's front and back: the back sees the same paper
// from behind, so its rotation (unless the scanner turns its back images,
// `backTiltedLikeFront`) and horizontal shift mirror the front's.
void drawScanParams(Rng& rng, const ScanOptions& options, ScanParams& front, ScanParams& back);

// Where a point of the printed page lands on the scanned page (before any
// upside-down turn): p' = S R (p - c) + c + shift about the page centre c.
cv::Point2d scannedPosition(const ScanParams& params, cv::Size page, cv::Point2d point);

// The scanned page: show-through of `otherSide`, paper placement, optics,
// tone and noise. Grey, same size as `page`. JPEG compression is left to the writer.
cv::Mat scanPage(const cv::Mat& page, const cv::Mat& otherSide, const ScanParams& params);

// Colour response of a sheet's sides (front and back pass the same sensor),
// drawn from the sheet's own stream for new draws.
void drawColourResponse(Rng& rng, bool grey, bool clean, ColourResponse& front,
                        ColourResponse& back);

// The scanned page in colour: `page` and `otherSide` are BGR prints; the same
// placement, optics, tone, drift and noise as scanPage, per channel, through
// `response`. BGR, or grey when `response.grey` (converted with the scanner's
// grey weights before the noise).
cv::Mat scanPageColour(const cv::Mat& page, const cv::Mat& otherSide, const ScanParams& params,
                       const ColourResponse& response);

// JPEG bytes of a scanned page.
std::vector<unsigned char> encodeJpeg(const cv::Mat& scanned, int quality);

}  // namespace sheetgen
