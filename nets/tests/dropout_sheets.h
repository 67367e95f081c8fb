// Blank sheet regions printed in a dropout colour: question rows of
// bracketed options "[A] [B] [C] [D]" and an admission grid of bracketed
// digits, scanned in colour or in grey with blur, noise and JPEG compression.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "sample_sheets.h"

namespace dropout {

enum class Ink { Black, Red, BlueGreen };
enum class Scan { Colour, Grey };

inline const char* inkName(Ink ink) {
    switch (ink) {
        case Ink::Black:
            return "Black";
        case Ink::Red:
            return "Red";
        case Ink::BlueGreen:
            return "BlueGreen";
    }
    return "";
}

inline const char* scanName(Scan scan) {
    return scan == Scan::Colour ? "Colour" : "Grey";
}

// Share of the light each ink lets through per channel (B, G, R) at full
// coverage. A grey scan (luminance weights) sees both dropout inks at about
// 150 to 160, a black one at about 30.
inline cv::Vec3d transmittance(Ink ink) {
    switch (ink) {
        case Ink::Black:
            return {0.12, 0.12, 0.12};
        case Ink::Red:
            return {0.45, 0.45, 0.93};
        case Ink::BlueGreen:
            return {0.85, 0.72, 0.30};
    }
    return {1, 1, 1};
}

// A bracketed option in its outer box: 2 px brackets along the left and
// right edges with serifs along the top and bottom, the letter between them,
// close enough that a 5 x 5 dilation joins the pieces into one mark.
inline void drawBracketed(cv::Mat& cover, const cv::Rect& r, const std::string& label) {
    const int serif = r.width / 4;
    for (int side = 0; side < 2; ++side) {
        const int x = side == 0 ? r.x : r.br().x - 2;
        const int sx = side == 0 ? r.x : r.br().x - serif;
        cv::rectangle(cover, cv::Rect(x, r.y, 2, r.height), cv::Scalar(255), cv::FILLED);
        cv::rectangle(cover, cv::Rect(sx, r.y, serif, 2), cv::Scalar(255), cv::FILLED);
        cv::rectangle(cover, cv::Rect(sx, r.br().y - 2, serif, 2), cv::Scalar(255), cv::FILLED);
    }
    const double scale = (r.height - 6) / 22.0;
    int baseline = 0;
    const cv::Size text = cv::getTextSize(label, cv::FONT_HERSHEY_SIMPLEX, scale, 2, &baseline);
    cv::putText(cover, label,
                cv::Point(r.x + (r.width - text.width) / 2, r.y + (r.height + text.height) / 2),
                cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(255), 2, cv::LINE_AA);
}

struct Question {
    int number = 0;
    cv::Rect numberInk;
    std::vector<cv::Rect> options;  // outer boxes of the drawn brackets
};

struct Block {
    cv::Mat cover;  // ink coverage, 255 full
    std::vector<Question> questions;
};

// Rows of a question number and four bracketed options, 40 px apart.
inline Block questionRows(const std::vector<int>& numbers) {
    const cv::Size option(36, 20);
    Block block;
    block.cover = cv::Mat(50 + 40 * static_cast<int>(numbers.size()), 320, CV_8UC1, cv::Scalar(0));
    for (std::size_t q = 0; q < numbers.size(); ++q) {
        Question question;
        question.number = numbers[q];
        const int y = 25 + 40 * static_cast<int>(q);
        const std::string digits = std::to_string(numbers[q]);
        int baseline = 0;
        const cv::Size text = cv::getTextSize(digits, cv::FONT_HERSHEY_SIMPLEX, 0.7, 2, &baseline);
        cv::putText(block.cover, digits, cv::Point(60 - text.width, y + (20 + text.height) / 2),
                    cv::FONT_HERSHEY_SIMPLEX, 0.7, cv::Scalar(255), 2, cv::LINE_AA);
        for (int o = 0; o < 4; ++o) {
            const cv::Rect box(80 + 52 * o, y, option.width, option.height);
            drawBracketed(block.cover, box, std::string(1, static_cast<char>('A' + o)));
            question.options.push_back(box);
        }
        block.questions.push_back(question);
    }
    return block;
}

struct Grid {
    cv::Mat cover;
    std::vector<std::vector<cv::Rect>> digits;  // [column][digit], outer boxes of the brackets
};

// An admission grid of bracketed digits "[0]" to "[9]", `columns` wide, in
// a 2 px frame.
inline Grid admissionGrid(int columns) {
    const cv::Size digit(32, 18);
    const cv::Size pitch(44, 30);
    const int margin = 24;
    Grid grid;
    grid.cover = cv::Mat(2 * margin + 10 * pitch.height + 40,
                         2 * margin + columns * pitch.width + 40, CV_8UC1, cv::Scalar(0));
    cv::rectangle(grid.cover, cv::Rect(20, 20, grid.cover.cols - 40, grid.cover.rows - 40),
                  cv::Scalar(255), 2);
    for (int c = 0; c < columns; ++c) {
        std::vector<cv::Rect> column;
        for (int d = 0; d < 10; ++d) {
            const cv::Rect box(20 + margin + c * pitch.width, 20 + margin + d * pitch.height,
                               digit.width, digit.height);
            drawBracketed(grid.cover, box, std::to_string(d));
            column.push_back(box);
        }
        grid.digits.push_back(column);
    }
    return grid;
}

// The printed sheet: white paper under ink of `ink`'s colour, BGR.
inline cv::Mat printed(const cv::Mat& cover, Ink ink) {
    const cv::Vec3d t = transmittance(ink);
    cv::Mat page(cover.size(), CV_8UC3);
    for (int y = 0; y < cover.rows; ++y) {
        const uchar* c = cover.ptr<uchar>(y);
        auto* p = page.ptr<cv::Vec3b>(y);
        for (int x = 0; x < cover.cols; ++x) {
            for (int ch = 0; ch < 3; ++ch) {
                p[x][ch] = cv::saturate_cast<uchar>(255.0 * (1.0 - c[x] / 255.0 * (1.0 - t[ch])));
            }
        }
    }
    return page;
}

// What a scanner makes of the sheet: slight blur, paper a little below white,
// noise, JPEG at quality 85; in grey with the luminance weights. Written to
// the test's scratch folder; returns the file's path.
struct Scanner {
    double blur = 0.8;
    double noise = 3.0;
    int quality = 85;
};

inline std::string scanned(const cv::Mat& page, Scan scan, const std::string& name,
                           const Scanner& scanner = {}) {
    cv::Mat image;
    cv::GaussianBlur(page, image, cv::Size(0, 0), scanner.blur);
    if (scan == Scan::Grey) {
        cv::cvtColor(image, image, cv::COLOR_BGR2GRAY);
    }
    cv::Mat tone;
    image.convertTo(tone, CV_32F, 0.94, 6.0);
    cv::Mat noise(tone.size(), tone.type());
    cv::RNG rng(0x5eed + name.size());
    rng.fill(noise, cv::RNG::NORMAL, 0.0, scanner.noise);
    tone += noise;
    tone.convertTo(image, CV_8U);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", image, jpeg, {cv::IMWRITE_JPEG_QUALITY, scanner.quality});
    const std::string path = (samples::scratchFolder() / (name + ".jpg")).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()),
               static_cast<std::streamsize>(jpeg.size()));
    return path;
}

}  // namespace dropout
