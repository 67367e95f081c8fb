#include "scanner/sane_page_image.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tallisk {
namespace {

SANE_Parameters Frame(int format, int depth, int width, int bytesPerLine, int lines,
                      bool last = true) {
    SANE_Parameters p{};
    // Stored as the integer a device sends: not every code is an enum value.
    std::memcpy(&p.format, &format, sizeof format);
    p.last_frame = last ? SANE_TRUE : SANE_FALSE;
    p.depth = depth;
    p.pixels_per_line = width;
    p.bytes_per_line = bytesPerLine;
    p.lines = lines;
    return p;
}

TEST(SanePageImage, SixteenBitSamplesInTheMachinesByteOrderScaleToEight) {
    // Two grey pixels per line and two padding bytes, two lines.
    const std::uint16_t samples[] = {0x0000, 0xFFFF, 0x0000, 0x8080, 0x4040, 0xAAAA};
    std::vector<std::uint8_t> data(sizeof samples);
    std::memcpy(data.data(), samples, sizeof samples);
    TSanePageImage page;
    ASSERT_TRUE(page.AddFrame(Frame(SANE_FRAME_GRAY, 16, 2, 6, 2), data, nullptr));
    ASSERT_TRUE(page.Complete());
    const cv::Mat image = page.Image();
    ASSERT_EQ(image.type(), CV_8UC1);
    EXPECT_EQ(image.at<std::uint8_t>(0, 0), 0);
    EXPECT_EQ(image.at<std::uint8_t>(0, 1), 255);
    EXPECT_EQ(image.at<std::uint8_t>(1, 0), 128);
    EXPECT_EQ(image.at<std::uint8_t>(1, 1), 64);
}

TEST(SanePageImage, PackedBitsAreBlackWhereSetAndPaddingIsSkipped) {
    // Ten pixels a line in two bytes, a third byte of padding.
    const std::vector<std::uint8_t> data = {0b10100000, 0b01000000, 0xFF,
                                            0b00000000, 0b10000000, 0xFF};
    TSanePageImage page;
    ASSERT_TRUE(page.AddFrame(Frame(SANE_FRAME_GRAY, 1, 10, 3, 2), data, nullptr));
    const cv::Mat image = page.Image();
    ASSERT_EQ(image.size(), cv::Size(10, 2));
    const std::uint8_t first[] = {0, 255, 0, 255, 255, 255, 255, 255, 255, 0};
    const std::uint8_t second[] = {255, 255, 255, 255, 255, 255, 255, 255, 0, 255};
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(image.at<std::uint8_t>(0, x), first[x]) << x;
        EXPECT_EQ(image.at<std::uint8_t>(1, x), second[x]) << x;
    }
}

TEST(SanePageImage, ThreePassFramesInAnyOrderMakeOneBgrPage) {
    TSanePageImage page;
    const std::vector<std::uint8_t> blue = {30, 31}, red = {10, 11}, green = {20, 21};
    ASSERT_TRUE(page.AddFrame(Frame(SANE_FRAME_BLUE, 8, 2, 2, 1, false), blue, nullptr));
    EXPECT_FALSE(page.Complete());
    ASSERT_TRUE(page.AddFrame(Frame(SANE_FRAME_RED, 8, 2, 2, 1, false), red, nullptr));
    ASSERT_TRUE(page.AddFrame(Frame(SANE_FRAME_GREEN, 8, 2, 2, 1, true), green, nullptr));
    ASSERT_TRUE(page.Complete());
    const cv::Mat image = page.Image();
    ASSERT_EQ(image.type(), CV_8UC3);
    EXPECT_EQ(image.at<cv::Vec3b>(0, 1), cv::Vec3b(31, 21, 11));
}

TEST(SanePageImage, UnknownHeightTakesTheLinesThatCame) {
    // A hand-held device: lines = -1; a partial last line is dropped.
    const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    TSanePageImage page;
    ASSERT_TRUE(page.AddFrame(Frame(SANE_FRAME_RGB, 8, 2, 6, -1), data, nullptr));
    const cv::Mat image = page.Image();
    ASSERT_EQ(image.size(), cv::Size(2, 2));
    EXPECT_EQ(image.at<cv::Vec3b>(1, 1), cv::Vec3b(12, 11, 10));
}

TEST(SanePageImage, RefusesWhatItCannotRead) {
    const std::vector<std::uint8_t> data(64, 0);
    const SANE_Parameters cases[] = {
        Frame(11, 8, 4, 4, 4),               // a device's own (compressed) format
        Frame(SANE_FRAME_RGB, 1, 4, 3, 4),   // 1-bit colour
        Frame(SANE_FRAME_GRAY, 4, 4, 2, 4),  // 4 bits
        Frame(SANE_FRAME_GRAY, 8, 8, 4, 4),  // lines shorter than their pixels
        Frame(SANE_FRAME_GRAY, 8, 4, 4, 0),  // no lines
    };
    for (const SANE_Parameters& p : cases) {
        TSanePageImage page;
        QString error;
        EXPECT_FALSE(page.AddFrame(p, data, &error)) << "/" << p.depth;
        EXPECT_FALSE(error.isEmpty());
    }
}

}  // namespace
}  // namespace tallisk
