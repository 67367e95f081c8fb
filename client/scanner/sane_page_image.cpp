#include "scanner/sane_page_image.h"

#include <cstring>

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace tallisk {

namespace {

// 8-bit samples of a frame whose lines are `bytesPerLine` apart.
cv::Mat Samples(const SANE_Parameters& p, int lines, int channels, const std::uint8_t* data) {
    const int width = p.pixels_per_line;
    if (p.depth == 1) {
        // Packed bits, most significant first; 1 is black.
        cv::Mat out(lines, width, CV_8UC1);
        for (int y = 0; y < lines; ++y) {
            const std::uint8_t* line = data + std::size_t(y) * p.bytes_per_line;
            std::uint8_t* row = out.ptr<std::uint8_t>(y);
            for (int x = 0; x < width; ++x) {
                row[x] = (line[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
            }
        }
        return out;
    }
    const int type = CV_MAKETYPE(p.depth == 16 ? CV_16U : CV_8U, channels);
    const cv::Mat view(lines, width, type, const_cast<std::uint8_t*>(data),
                       std::size_t(p.bytes_per_line));
    cv::Mat out;
    if (p.depth == 16) {
        // 16-bit samples come in the machine's byte order.
        view.convertTo(out, CV_MAKETYPE(CV_8U, channels), 1.0 / 257.0);
    } else {
        out = view.clone();
    }
    return out;
}

}  // namespace

bool TSanePageImage::AddFrame(const SANE_Parameters& p, const std::vector<std::uint8_t>& data,
                              QString* error) {
    const auto fail = [error](const QString& text) {
        if (error) {
            *error = text;
        }
        return false;
    };
    // Devices send formats of their own (compressed frames) that the enum
    // does not name: the code is read as the integer it is on the wire.
    int format = 0;
    static_assert(sizeof format == sizeof p.format);
    std::memcpy(&format, &p.format, sizeof format);
    const bool rgb = format == SANE_FRAME_RGB;
    const bool single =
        format == SANE_FRAME_RED || format == SANE_FRAME_GREEN || format == SANE_FRAME_BLUE;
    if (format != SANE_FRAME_GRAY && !rgb && !single) {
        return fail(QStringLiteral("扫描仪送来的图像格式（%1）无法读取").arg(format));
    }
    if (!(p.depth == 1 || p.depth == 8 || p.depth == 16) || (p.depth == 1 && rgb)) {
        return fail(QStringLiteral("扫描仪送来的图像位深（%1 位）无法读取").arg(p.depth));
    }
    const int channels = rgb ? 3 : 1;
    const int minimumLineBytes =
        p.depth == 1 ? (p.pixels_per_line + 7) / 8 : p.pixels_per_line * channels * p.depth / 8;
    if (p.pixels_per_line <= 0 || p.bytes_per_line < minimumLineBytes) {
        return fail(QStringLiteral("扫描仪送来的图像尺寸无效"));
    }
    int lines = int(data.size() / std::size_t(p.bytes_per_line));
    if (p.lines >= 0) {
        lines = std::min(lines, int(p.lines));
    }
    if (lines <= 0) {
        return fail(QStringLiteral("扫描仪送来的页面是空的"));
    }

    cv::Mat samples = Samples(p, lines, channels, data.data());
    if (rgb) {
        cv::cvtColor(samples, whole_, cv::COLOR_RGB2BGR);
    } else if (format == SANE_FRAME_GRAY) {
        whole_ = samples;
    } else {
        planes_[format == SANE_FRAME_RED ? 0 : format == SANE_FRAME_GREEN ? 1 : 2] = samples;
    }
    started_ = true;
    complete_ = p.last_frame;
    return true;
}

cv::Mat TSanePageImage::Image() const {
    if (!whole_.empty()) {
        return whole_;
    }
    if (planes_[0].empty() || planes_[1].empty() || planes_[2].empty()) {
        return cv::Mat();
    }
    // A device that stops a pass early gives planes of unequal height.
    const int rows = std::min({planes_[0].rows, planes_[1].rows, planes_[2].rows});
    const int cols = std::min({planes_[0].cols, planes_[1].cols, planes_[2].cols});
    const cv::Rect area(0, 0, cols, rows);
    cv::Mat out;
    cv::merge(std::vector<cv::Mat>{planes_[2](area), planes_[1](area), planes_[0](area)}, out);
    return out;
}

}  // namespace tallisk
