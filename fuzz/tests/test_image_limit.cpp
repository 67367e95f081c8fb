// The size an image declares is read from its header in every format the
// libraries decode, and a page past the limit is not decoded at all.
#include "imaging/image_io.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::string bytesOf(const char* extension, const cv::Mat& image) {
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(cv::imencode(extension, image, bytes));
    return std::string(bytes.begin(), bytes.end());
}

std::string write(const test_support::TempFolder& folder, const std::string& name,
                  const std::string& bytes) {
    const std::string path = (folder.path() / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

struct FormatCase {
    const char* extension;
    int channels;
};

class DeclaredSizeTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DeclaredSizeTest, MatchesTheEncodedImage) {
    const test_support::TempFolder folder;
    const cv::Mat image(123, 457, CV_8UC(GetParam().channels), cv::Scalar::all(90));
    const std::string path = write(folder, std::string("page") + GetParam().extension,
                                   bytesOf(GetParam().extension, image));
    const auto size = imaging::declaredImageSize(path);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 457);
    EXPECT_EQ(size->height, 123);
    EXPECT_EQ(imaging::loadGrey(path).size(), image.size());
}

INSTANTIATE_TEST_SUITE_P(Formats, DeclaredSizeTest,
                         ::testing::Values(FormatCase{".png", 1}, FormatCase{".jpg", 3},
                                           FormatCase{".tiff", 1}, FormatCase{".tiff", 3},
                                           FormatCase{".bmp", 3}, FormatCase{".pgm", 1},
                                           FormatCase{".ppm", 3}));

// A JPEG whose frame declares width x height, with an application segment in
// front of it as a camera writes one.
std::string jpegDeclaring(int width, int height) {
    std::string bytes = "\xFF\xD8\xFF\xE0";
    bytes += std::string("\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 16);
    const unsigned char frame[] = {0xFF,
                                   0xC0,
                                   0x00,
                                   0x0B,
                                   8,
                                   static_cast<unsigned char>(height >> 8),
                                   static_cast<unsigned char>(height),
                                   static_cast<unsigned char>(width >> 8),
                                   static_cast<unsigned char>(width),
                                   1,
                                   1,
                                   0x11,
                                   0};
    bytes.append(reinterpret_cast<const char*>(frame), sizeof frame);
    return bytes + "\xFF\xD9";
}

TEST(ImageLimit, PagesPastTheLimitAreNotDecoded) {
    const test_support::TempFolder folder;
    // The declared size is read behind the application segment.
    const std::string wide = write(folder, "wide.jpg", jpegDeclaring(51520, 20000));
    const auto size = imaging::declaredImageSize(wide);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 51520);
    EXPECT_EQ(size->height, 20000);
    EXPECT_TRUE(imaging::loadColour(wide).empty());
    EXPECT_TRUE(imaging::loadGrey(wide).empty());

    // A real image whose PNG header is rewritten to 20000 x 20000.
    std::string png = bytesOf(".png", cv::Mat(40, 30, CV_8UC1, cv::Scalar(200)));
    png.replace(16, 8, std::string("\x00\x00\x4E\x20\x00\x00\x4E\x20", 8));
    EXPECT_TRUE(imaging::loadGrey(write(folder, "huge.png", png)).empty());
}

TEST(ImageLimit, UnknownOrCutHeadersAreNotDecoded) {
    const test_support::TempFolder folder;
    const std::string png = bytesOf(".png", cv::Mat(40, 30, CV_8UC1, cv::Scalar(200)));
    for (const std::string& bytes :
         {png.substr(0, 12), std::string("\xFF\xD8\xFF\xE0\x00\x02", 6), std::string("GIF89a..."),
          std::string("II*\x00\xFF\xFF\xFF\x0F", 8)}) {
        const std::string path = write(folder, "cut.img", bytes);
        EXPECT_FALSE(imaging::declaredImageSize(path).has_value()) << bytes.size();
        EXPECT_TRUE(imaging::loadGrey(path).empty());
    }
}

}  // namespace
