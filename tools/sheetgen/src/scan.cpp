#include "scan.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace sheetgen {
namespace {

// The affine map of the paper onto the scanner's image.
cv::Mat placement(const ScanParams& p, cv::Size page) {
    const double cx = page.width / 2.0, cy = page.height / 2.0;
    const double t = p.angleDeg * 3.141592653589793 / 180.0;
    const double c = std::cos(t), s = std::sin(t);
    const double a00 = p.scaleX * c, a01 = p.scaleX * s;
    const double a10 = -p.scaleY * s, a11 = p.scaleY * c;
    return (cv::Mat_<double>(2, 3) << a00, a01, cx + p.shift.x - a00 * cx - a01 * cy, a10, a11,
            cy + p.shift.y - a10 * cx - a11 * cy);
}

}  // namespace

cv::Point2d scannedPosition(const ScanParams& params, cv::Size page, cv::Point2d point) {
    const cv::Mat m = placement(params, page);
    return cv::Point2d(
        m.at<double>(0, 0) * point.x + m.at<double>(0, 1) * point.y + m.at<double>(0, 2),
        m.at<double>(1, 0) * point.x + m.at<double>(1, 1) * point.y + m.at<double>(1, 2));
}

void drawScanParams(Rng& rng, const ScanOptions& options, ScanParams& front, ScanParams& back) {
    front = ScanParams{};
    back = ScanParams{};
    if (options.clean) {
        return;
    }
    // Mostly below 1 degree, some up to 3, a few beyond.
    const std::size_t band = rng.weighted({0.78, 0.18, 0.04});
    double angle = band == 0 ? rng.uniform(0.0, 1.0)
                             : (band == 1 ? rng.uniform(1.0, 3.0) : rng.uniform(3.0, 4.5));
    if (rng.chance(0.5)) {
        angle = -angle;
    }
    front.angleDeg = angle;
    front.shift = cv::Point2d(rng.normal(0, 8), rng.normal(0, 8));
    const double scale = rng.uniform(0.985, 1.015);
    front.scaleX = scale;
    front.scaleY = scale * rng.uniform(0.997, 1.003);
    back.angleDeg = (options.backTiltedLikeFront ? angle : -angle) + rng.normal(0, 0.05);
    back.shift = cv::Point2d(-front.shift.x + rng.normal(0, 2), front.shift.y + rng.normal(0, 2));
    back.scaleX = front.scaleX;
    back.scaleY = front.scaleY;

    for (ScanParams* p : {&front, &back}) {
        p->blurSigma = rng.uniform(0.3, 1.1);
        p->paperWhite = rng.uniform(222, 250);
        p->inkBlack = rng.uniform(12, 50);
        p->illumination = rng.uniform(0, 0.03);
        p->noiseSigma = rng.uniform(1.5, 5.0);
        p->showThrough = rng.uniform(0.015, 0.05);
        p->jpegQuality = rng.between(70, 95);
        p->noiseSeed = rng.childSeed();
    }
    // Both sides pass the same lamps at once: similar tone.
    back.paperWhite = front.paperWhite + rng.uniform(-3, 3);
    back.inkBlack = front.inkBlack + rng.uniform(-4, 4);
}

cv::Mat scanPage(const cv::Mat& page, const cv::Mat& otherSide, const ScanParams& p) {
    cv::Mat work;
    page.convertTo(work, CV_32F);

    if (p.showThrough > 0 && !otherSide.empty()) {
        cv::Mat through;
        cv::flip(otherSide, through, 1);
        through.convertTo(through, CV_32F, 1.0 / 255);
        cv::GaussianBlur(through, through, cv::Size(0, 0), 2.5);
        // Darkness of the other side dims this side a little.
        cv::Mat factor = 1.0 - p.showThrough * (1.0 - through);
        work = work.mul(factor);
    }

    if (p.angleDeg != 0 || p.shift != cv::Point2d() || p.scaleX != 1 || p.scaleY != 1) {
        const cv::Mat m = placement(p, page.size());
        cv::Mat moved;
        // The scanner's backing plate is white.
        cv::warpAffine(work, moved, m, page.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                       cv::Scalar(255));
        work = moved;
    }

    if (p.blurSigma > 0) {
        cv::GaussianBlur(work, work, cv::Size(0, 0), p.blurSigma);
    }

    // Tone: print black and paper white as this scanner sees them.
    if (p.paperWhite != 255 || p.inkBlack != 0) {
        work = work * ((p.paperWhite - p.inkBlack) / 255.0) + p.inkBlack;
    }
    cv::RNG rng(p.noiseSeed);
    if (p.illumination > 0) {
        // Slow drift: a coarse random field, smoothly enlarged.
        cv::Mat coarse(6, 4, CV_32F);
        rng.fill(coarse, cv::RNG::UNIFORM, -1.0, 1.0);
        cv::Mat field;
        cv::resize(coarse, field, work.size(), 0, 0, cv::INTER_CUBIC);
        work = work.mul(1.0 + p.illumination * field);
    }
    if (p.noiseSigma > 0) {
        cv::Mat noise(work.size(), CV_32F);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, p.noiseSigma);
        work += noise;
    }
    cv::Mat out;
    work.convertTo(out, CV_8U);
    return out;
}

const char* scanModeName(ScanMode mode) {
    switch (mode) {
        case ScanMode::Auto:
            return "auto";
        case ScanMode::Grey:
            return "grey";
        case ScanMode::Colour:
            return "colour";
    }
    return "auto";
}

std::optional<ScanMode> scanModeFromName(const std::string& name) {
    if (name == "auto") {
        return ScanMode::Auto;
    }
    if (name == "grey" || name == "gray") {
        return ScanMode::Grey;
    }
    if (name == "colour" || name == "color") {
        return ScanMode::Colour;
    }
    return std::nullopt;
}

void drawColourResponse(Rng& rng, bool grey, bool clean, ColourResponse& front,
                        ColourResponse& back) {
    front = ColourResponse{};
    front.grey = grey;
    if (!clean) {
        for (int c = 0; c < 3; ++c) {
            front.gain[c] = rng.uniform(0.985, 1.015);
            front.offset[c] = rng.uniform(-2.5, 2.5);
            front.noise[c] = rng.uniform(0.8, 1.3);
        }
        // Blue sensors are the noisiest.
        front.noise[0] *= 1.15;
        front.crosstalk = rng.uniform(0.01, 0.05);
        // Close to the luminance weights, as a scanner's own grey conversion.
        cv::Vec3d w(0.114 + rng.uniform(-0.015, 0.015), 0.587 + rng.uniform(-0.02, 0.02),
                    0.299 + rng.uniform(-0.02, 0.02));
        front.greyWeights = w / (w[0] + w[1] + w[2]);
    }
    back = front;
    if (!clean) {
        // The back has its own sensor bar: a slightly different balance.
        for (int c = 0; c < 3; ++c) {
            back.gain[c] = front.gain[c] * rng.uniform(0.99, 1.01);
            back.offset[c] = front.offset[c] + rng.uniform(-1.5, 1.5);
        }
    }
}

cv::Mat scanPageColour(const cv::Mat& page, const cv::Mat& otherSide, const ScanParams& p,
                       const ColourResponse& r) {
    cv::Mat work;
    page.convertTo(work, CV_32FC3);

    if (p.showThrough > 0 && !otherSide.empty()) {
        cv::Mat through;
        cv::flip(otherSide, through, 1);
        through.convertTo(through, CV_32FC3, 1.0 / 255);
        cv::GaussianBlur(through, through, cv::Size(0, 0), 2.5);
        cv::Mat factor = cv::Scalar::all(1.0) - p.showThrough * (cv::Scalar::all(1.0) - through);
        work = work.mul(factor);
    }

    if (p.angleDeg != 0 || p.shift != cv::Point2d() || p.scaleX != 1 || p.scaleY != 1) {
        const cv::Mat m = placement(p, page.size());
        cv::Mat moved;
        cv::warpAffine(work, moved, m, page.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                       cv::Scalar::all(255));
        work = moved;
    }

    if (p.blurSigma > 0) {
        cv::GaussianBlur(work, work, cv::Size(0, 0), p.blurSigma);
    }

    // Crosstalk: each channel takes a little of its neighbours.
    if (r.crosstalk > 0) {
        const float k = static_cast<float>(r.crosstalk);
        const cv::Matx33f mix(1 - k, k, 0,          // B from G
                              k / 2, 1 - k, k / 2,  // G from B and R
                              0, k, 1 - k);         // R from G
        cv::transform(work, work, mix);
    }

    // Tone per channel: paper white and print black as this sensor sees them.
    std::vector<cv::Mat> channels;
    cv::split(work, channels);
    for (int c = 0; c < 3; ++c) {
        const double white = std::min(255.0, p.paperWhite * r.gain[c] + r.offset[c]);
        const double black = std::max(0.0, p.inkBlack * r.gain[c] + r.offset[c]);
        channels[c] = channels[c] * ((white - black) / 255.0) + black;
    }

    cv::RNG rng(p.noiseSeed);
    cv::Mat field;
    if (p.illumination > 0) {
        cv::Mat coarse(6, 4, CV_32F);
        rng.fill(coarse, cv::RNG::UNIFORM, -1.0, 1.0);
        cv::resize(coarse, field, work.size(), 0, 0, cv::INTER_CUBIC);
        field = 1.0 + p.illumination * field;
        for (auto& ch : channels) {
            ch = ch.mul(field);
        }
    }

    cv::Mat out;
    if (r.grey) {
        cv::Mat grey = channels[0] * r.greyWeights[0] + channels[1] * r.greyWeights[1] +
                       channels[2] * r.greyWeights[2];
        if (p.noiseSigma > 0) {
            cv::Mat noise(grey.size(), CV_32F);
            rng.fill(noise, cv::RNG::NORMAL, 0.0, p.noiseSigma);
            grey += noise;
        }
        grey.convertTo(out, CV_8U);
        return out;
    }
    if (p.noiseSigma > 0) {
        for (int c = 0; c < 3; ++c) {
            cv::Mat noise(work.size(), CV_32F);
            rng.fill(noise, cv::RNG::NORMAL, 0.0, p.noiseSigma * r.noise[c]);
            channels[c] += noise;
        }
    }
    cv::merge(channels, work);
    work.convertTo(out, CV_8UC3);
    return out;
}

std::vector<unsigned char> encodeJpeg(const cv::Mat& scanned, int quality) {
    std::vector<unsigned char> bytes;
    cv::imencode(".jpg", scanned, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
    return bytes;
}

}  // namespace sheetgen
