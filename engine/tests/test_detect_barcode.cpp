// The barcode entry points, called through the shared library as the client
// calls them, on pages made here and written to a temporary folder.
#include "corvex.h"

#include "imaging/code_decoder.h"

#include "code_drawing.h"
#include "drawn_pages.h"
#include "shared_library.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using DetectBarcodeFn = unsigned char (*)(const char*, char*);
using DetectBarcodeRFn = unsigned char (*)(const char*, const char*, char*);

// The out buffer is filled with this byte before each call. Any byte that differs afterwards was
// written by the library.
constexpr char kCanary = 0x5A;

// The engine's library, opened once for the whole run.
struct CorvexLibrary {
    // A function-local static is built on first use, once, even when threads race. The members
    // below are initialised in declaration order, so shared is bound before handle and both entry
    // lookups use it.
    static CorvexLibrary& instance() {
        static CorvexLibrary library;
        return library;
    }
    const test_support::SharedLibrary& shared =
        test_support::SharedLibrary::opened(CORVEX_LIBRARY_PATH);
    // handle stays null if the library could not be opened. SetUp checks this and reports
    // shared.error().
    void* handle = shared.handle();
    DetectBarcodeFn detect = shared.entry<DetectBarcodeFn>("DetectBarcode");
    DetectBarcodeRFn detectR = shared.entry<DetectBarcodeRFn>("DetectBarcode_R");
};

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, so comparing
// before and after still works.
std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A scanned page in colour: faintly tinted paper with a coloured box, so that a
// page written back in grey would show.
cv::Mat blankPage(cv::Size size = {1000, 1200}) {
    // A three-channel page on tinted paper, so that writing the page back in grey or losing a
    // channel changes its bytes.
    cv::Mat page(size, CV_8UC3, cv::Scalar(235, 245, 250));
    cv::rectangle(page, cv::Rect(size.width - 260, size.height - 200, 200, 120),
                  cv::Scalar(200, 120, 40), cv::FILLED);
    cv::line(page, {30, size.height - 40}, {size.width - 30, size.height - 60},
             cv::Scalar(40, 40, 200), 3);
    return page;
}

// Fixed drawing arguments keep the sizes of the codes the same in every test that places them.
cv::Mat qr(const std::string& text) {
    return sheetgen::drawQrCode(text, 5, 4);
}
cv::Mat code128(const std::string& text) {
    return sheetgen::drawCode128(text, 100, 2, 10);
}

class BarcodeEntryPoints : public ::testing::Test {
  protected:
    // A fatal failure here skips the test body, so the tests can rely on both entry points and the
    // temporary folder existing.
    void SetUp() override {
        auto& library = CorvexLibrary::instance();
        ASSERT_NE(library.handle, nullptr) << library.shared.error();
        ASSERT_NE(library.detect, nullptr);
        ASSERT_NE(library.detectR, nullptr);
        detect = library.detect;
        detectR = library.detectR;
        ASSERT_TRUE(temp_.valid());
        folder = temp_.path();
        // The canary fill is reset for every test, so outUntouched and the byte checks start from
        // a known buffer.
        std::memset(out, kCanary, sizeof out);
    }
    std::string write(const std::string& name, const cv::Mat& image) {
        const fs::path path = folder / name;
        // EXPECT, not ASSERT, is used, so a failed write is reported but the path is still
        // returned to the caller.
        EXPECT_TRUE(cv::imwrite(path.string(), image));
        return path.string();
    }

    bool outUntouched() const {
        for (char c : out) {
            if (c != kCanary)
                return false;
        }
        return true;
    }

    DetectBarcodeFn detect = nullptr;
    DetectBarcodeRFn detectR = nullptr;
    // Declared before folder, so it exists when SetUp copies its path; its destructor removes the
    // folder after each test.
    test_support::TempFolder temp_{"corvex-barcode"};
    fs::path folder;
    // 64 bytes is larger than the 50 text bytes plus the terminating zero, so a write past that
    // limit lands on canary bytes that are checked.
    char out[64];
};

struct PageCase {
    const char* name;
    // The vectors may be empty; each text is drawn as its own code.
    std::vector<std::string> qrTexts;       // placed top left, one under another
    std::vector<std::string> code128Texts;  // placed lower down
    unsigned char result;
    const char* text;  // expected out_text when found
};

void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.name;
}

class DetectBarcodePages : public BarcodeEntryPoints,
                           public ::testing::WithParamInterface<PageCase> {};

// Only a symbol longer than 11 bytes is the sheet barcode; upright codes leave
// the file as it was.
TEST_P(DetectBarcodePages, FindsTheFirstLongSymbol) {
    const PageCase& c = GetParam();
    cv::Mat page = blankPage();
    // QR codes go at x 60 from y 60, each 220 pixels below the last. Code 128 symbols continue at
    // x 300 from the y reached. With one of each, the QR is at y 60 and the Code 128 at y 280.
    int y = 60;
    for (const auto& text : c.qrTexts) {
        sheetgen::placeCode(page, qr(text), {60, y});
        y += 220;
    }
    for (const auto& text : c.code128Texts) {
        sheetgen::placeCode(page, code128(text), {300, y});
        y += 180;
    }
    const std::string path = write("page.png", page);
    // The page bytes are kept so the test can show that the file is left as written.
    const std::string before = fileBytes(path);

    EXPECT_EQ(detect(path.c_str(), out), c.result);
    if (c.result) {
        EXPECT_STREQ(out, c.text);
        // The first byte after the zero must still be the canary. For the 13-byte text that is
        // out[14].
        EXPECT_EQ(out[std::strlen(c.text) + 1], kCanary) << "wrote past the terminating zero";
    } else {
        EXPECT_TRUE(outUntouched());
    }
    EXPECT_EQ(fileBytes(path), before) << "an upright page must not be rewritten";

    // DetectBarcode_R reads the front the same way and leaves upright sheets alone.
    const std::string back = write("back.png", blankPage({800, 900}));
    const std::string backBefore = fileBytes(back);
    // The canary is reset so the second entry point is judged on its own writes.
    std::memset(out, kCanary, sizeof out);
    EXPECT_EQ(detectR(path.c_str(), back.c_str(), out), c.result);
    if (c.result) {
        EXPECT_STREQ(out, c.text);
    } else {
        EXPECT_TRUE(outUntouched());
    }
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(fileBytes(back), backBefore);
}

// "PAGE-00017" is 10 bytes and is passed over, while "9787040123456" is 13 bytes and is reported.
// The 12-byte and 11-byte cases place the limit between them.
INSTANTIATE_TEST_SUITE_P(
    Pages, DetectBarcodePages,
    ::testing::Values(
        PageCase{"ShortQrAndLongCode128", {"PAGE-00017"}, {"9787040123456"}, 1, "9787040123456"},
        PageCase{"LongQrOnly", {"SHEET-2026-0042"}, {}, 1, "SHEET-2026-0042"},
        PageCase{"TwelveBytesIsLong", {}, {"ABCDEF123456"}, 1, "ABCDEF123456"},
        PageCase{"ElevenBytesIsShort", {"PAGE-00017"}, {"ABCDEF12345"}, 0, ""},
        PageCase{"NoCodes", {}, {}, 0, ""}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(BarcodeEntryPoints, CopiesAtMostFiftyBytesAndTheZero) {
    std::string text;
    // This builds an 80-byte text cycling A to Z, well past the 50-byte copy limit.
    for (int i = 0; i < 80; ++i) {
        text.push_back(static_cast<char>('A' + i % 26));
    }
    cv::Mat page = blankPage();
    sheetgen::placeCode(page, qr(text), {100, 100});
    const std::string path = write("long.png", page);

    ASSERT_EQ(detect(path.c_str(), out), 1);
    // Only the first 50 bytes are copied, with the zero at out[50].
    EXPECT_EQ(std::string(out, 50), text.substr(0, 50));
    EXPECT_EQ(out[50], '\0');
    // Bytes 51 to 63 must keep the canary fill.
    for (std::size_t i = 51; i < sizeof out; ++i) {
        EXPECT_EQ(out[i], kCanary) << "byte " << i << " written";
    }

    std::memset(out, kCanary, sizeof out);
    const std::string back = write("back.png", blankPage());
    ASSERT_EQ(detectR(path.c_str(), back.c_str(), out), 1);
    EXPECT_EQ(out[50], '\0');
    EXPECT_EQ(out[51], kCanary);
}

struct TiltCase {
    const char* name;
    double clockwiseDegrees;  // turn of the code on the page, as displayed
    // Whether the file is expected to be rewritten, turned upright.
    bool rotated;
};

void PrintTo(const TiltCase& c, std::ostream* os) {
    *os << c.name;
}

class DetectBarcodeTilt : public BarcodeEntryPoints,
                          public ::testing::WithParamInterface<TiltCase> {};

// A code lying upside down (top edge between 170 and 190 degrees) makes the
// page turn by the measured angle, which brings the code upright; other
// tilts leave the file alone.
TEST_P(DetectBarcodeTilt, TurnsOnlyUpsideDownPages) {
    const TiltCase& c = GetParam();
    const std::string text = "TILTED-SHEET-77";
    cv::Mat page = blankPage();
    // The clockwise turn is negated because placeCode turns counter-clockwise.
    sheetgen::placeCode(page, qr(text), {350, 400}, -c.clockwiseDegrees);
    const std::string path = write("tilted.png", page);
    const std::string before = fileBytes(path);

    ASSERT_EQ(detect(path.c_str(), out), 1);
    EXPECT_STREQ(out, text.c_str());
    if (!c.rotated) {
        EXPECT_EQ(fileBytes(path), before);
        return;
    }
    const cv::Mat after = cv::imread(path, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(after.size(), page.size());
    // IMREAD_UNCHANGED keeps the channel count as stored, so a page saved in grey would fail here.
    ASSERT_EQ(after.type(), CV_8UC3) << "the page is written back in colour";
    // Turned by the measured angle: the code is upright again.
    cv::Mat grey;
    cv::cvtColor(after, grey, cv::COLOR_BGR2GRAY);
    const auto symbols = imaging::decodeSymbols(grey);
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0].data, text);
    // After the turn, the code's top edge must be level within 2 degrees.
    EXPECT_LT(std::abs(imaging::topEdgeAngle(symbols[0])), 2.0)
        << "angle after turning " << imaging::topEdgeAngle(symbols[0]);
    // The corners uncovered by the turn are black.
    EXPECT_EQ(after.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(after.at<cv::Vec3b>(after.rows - 1, after.cols - 1), cv::Vec3b(0, 0, 0));
}

// 160 lies outside the 170 to 190 band and is left alone. -175 is the same turn as 185, and both
// lie inside the band, as does 175.
INSTANTIATE_TEST_SUITE_P(Tilts, DetectBarcodeTilt,
                         ::testing::Values(TiltCase{"Upright", 0.0, false},
                                           TiltCase{"Tilted160", 160.0, false},
                                           TiltCase{"Tilted175", 175.0, true},
                                           TiltCase{"TiltedMinus175", -175.0, true},
                                           TiltCase{"Tilted185", 185.0, true}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A sheet scanned upside down: both pages are turned by 180 degrees about the
// front page's centre, each keeping its own size.
TEST_F(BarcodeEntryPoints, DetectBarcodeRTurnsBothPagesOfAnUpsideDownSheet) {
    const std::string text = "2026061500123";
    // The odd width (1001) makes frontCentre (500, 600) fall off the exact middle, so the expected
    // images are built about that integer point.
    cv::Mat upright = blankPage({1001, 1200});
    sheetgen::placeCode(upright, code128(text), {250, 120});
    cv::Mat front;
    // Flipping both axes (code -1) is a half turn, as a sheet fed upside down would be scanned.
    cv::flip(upright, front, -1);  // scanned upside down
    cv::Mat back = blankPage({800, 900});
    // The filled circle is off-centre, so a back page left unturned would not match its expected
    // half-turned image.
    cv::circle(back, {200, 300}, 80, cv::Scalar(20, 160, 20), cv::FILLED);
    const std::string frontPath = write("front.png", front);
    const std::string backPath = write("back.png", back);

    ASSERT_EQ(detectR(frontPath.c_str(), backPath.c_str(), out), 1);
    EXPECT_STREQ(out, text.c_str());

    const cv::Point frontCentre(front.cols / 2, front.rows / 2);
    const cv::Mat frontAfter = cv::imread(frontPath, cv::IMREAD_COLOR);
    const cv::Mat backAfter = cv::imread(backPath, cv::IMREAD_COLOR);
    // Each page read back must match its original turned half way about frontCentre. The back is
    // turned about the front's centre, not its own.
    EXPECT_EQ(drawn::differingPixels(frontAfter, drawn::turnedHalfWay(front, frontCentre), 1), 0);
    EXPECT_EQ(drawn::differingPixels(backAfter, drawn::turnedHalfWay(back, frontCentre), 1), 0)
        << "the back turns about the front page's centre and keeps its own size";

    // DetectBarcode measures the angle instead and turns the one file it reads.
    const std::string single = write("single.png", front);
    const std::string singleBefore = fileBytes(single);
    std::memset(out, kCanary, sizeof out);
    ASSERT_EQ(detect(single.c_str(), out), 1);
    EXPECT_STREQ(out, text.c_str());
    // The file must have been rewritten, not left as it was.
    EXPECT_NE(fileBytes(single), singleBefore);
    const cv::Mat singleAfter = cv::imread(single, cv::IMREAD_COLOR);
    ASSERT_EQ(singleAfter.size(), front.size());
    cv::Mat grey;
    cv::cvtColor(singleAfter, grey, cv::COLOR_BGR2GRAY);
    const auto symbols = imaging::decodeSymbols(grey);
    ASSERT_EQ(symbols.size(), 1u);
    // Decoding the rewritten page must give an upright code.
    EXPECT_EQ(symbols[0].orientation, imaging::CodeOrientation::Up);
}

TEST_F(BarcodeEntryPoints, KeepsTheFileFormat) {
    cv::Mat upright = blankPage();
    sheetgen::placeCode(upright, qr("JPEG-SHEET-0001"), {300, 300});
    cv::Mat front;
    cv::flip(upright, front, -1);
    // The file is written as .jpg, so the rewrite must keep the JPEG format that the name and
    // bytes show.
    const std::string path = (folder / "scan.jpg").string();
    ASSERT_TRUE(cv::imwrite(path, front));
    ASSERT_EQ(detect(path.c_str(), out), 1);
    const std::string bytes = fileBytes(path);
    ASSERT_GE(bytes.size(), 3u);
    // A JPEG file starts with the bytes 0xFF 0xD8.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8) << "still a JPEG file";
    // Nothing but the page is left in the folder.
    int files = 0;
    // Exactly one entry must remain, so no temporary file from the rewrite is left next to the
    // page.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(BarcodeEntryPoints, RefusesMissingInputs) {
    cv::Mat page = blankPage();
    sheetgen::placeCode(page, qr("SHEET-2026-0042"), {100, 100});
    const std::string path = write("page.png", page);
    const std::string missing = (folder / "missing.png").string();
    // A text file with an image name, so the check cannot rely on the extension.
    const std::string notAnImage = (folder / "text.png").string();
    std::ofstream(notAnImage) << "not an image";

    // Each call must return 0 for a null argument, a missing file or a file that is not an image.
    EXPECT_EQ(detect(nullptr, out), 0);
    EXPECT_EQ(detect(path.c_str(), nullptr), 0);
    EXPECT_EQ(detect(missing.c_str(), out), 0);
    EXPECT_EQ(detect(notAnImage.c_str(), out), 0);
    EXPECT_EQ(detectR(nullptr, path.c_str(), out), 0);
    EXPECT_EQ(detectR(path.c_str(), nullptr, out), 0);
    EXPECT_EQ(detectR(path.c_str(), path.c_str(), nullptr), 0);
    EXPECT_EQ(detectR(missing.c_str(), path.c_str(), out), 0);
    EXPECT_EQ(detectR(path.c_str(), missing.c_str(), out), 0) << "the back cannot be read";
    // None of the refused calls may write to out.
    EXPECT_TRUE(outUntouched());

    // An upside-down front is not turned alone when its back cannot be read.
    cv::Mat upsideDown;
    cv::flip(page, upsideDown, -1);
    const std::string front = write("front.png", upsideDown);
    const std::string frontBefore = fileBytes(front);
    // When the back is missing the call fails before anything is turned, so the front file keeps
    // its bytes.
    EXPECT_EQ(detectR(front.c_str(), missing.c_str(), out), 0);
    EXPECT_EQ(fileBytes(front), frontBefore);
    EXPECT_TRUE(outUntouched());
}

// Overlapping calls on several threads, each on its own sheet, read their own
// codes and turn their own files.
TEST_F(BarcodeEntryPoints, OverlappingCallsKeepToTheirOwnSheets) {
    constexpr int kThreads = 4;
    std::vector<std::string> texts, fronts, backs;
    for (int i = 0; i < kThreads; ++i) {
        texts.push_back("THREAD-SHEET-" + std::to_string(1000 + i));
        // The odd-numbered sheets are flipped upside down, so two threads rewrite their files
        // while two leave them alone. Each code sits at its own height.
        cv::Mat page = blankPage({700, 800});
        sheetgen::placeCode(page, code128(texts.back()), {60, 80 + 40 * i});
        if (i % 2 == 1) {
            cv::flip(page, page, -1);
        }
        fronts.push_back(write("front" + std::to_string(i) + ".png", page));
        backs.push_back(write("back" + std::to_string(i) + ".png", blankPage({600, 600})));
    }
    std::vector<std::string> read(kThreads);
    std::vector<int> results(kThreads, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // i is captured by value. Each thread writes only its own slot in results and read, and
        // those slots are read only after every join.
        threads.emplace_back([&, i] {
            // 51 bytes is the 50-byte copy limit plus the terminating zero.
            char text[51] = {};
            results[i] = detectR(fronts[i].c_str(), backs[i].c_str(), text);
            read[i] = text;
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(results[i], 1) << "sheet " << i;
        EXPECT_EQ(read[i], texts[i]) << "sheet " << i;
        const cv::Mat front = cv::imread(fronts[i], cv::IMREAD_GRAYSCALE);
        const auto symbols = imaging::decodeSymbols(front);
        ASSERT_EQ(symbols.size(), 1u) << "sheet " << i;
        // Each front must read upright afterwards: the flipped fronts have been turned, and the
        // others were left as they were.
        EXPECT_EQ(symbols[0].orientation, imaging::CodeOrientation::Up) << "sheet " << i;
    }
}

TEST(CorvexExports, OnlyTheDesignedNamesAreVisible) {
    // A separate handle from the shared instance, used only to look up names.
    const test_support::SharedLibrary library(CORVEX_LIBRARY_PATH);
    ASSERT_NE(library.handle(), nullptr) << library.error();
    EXPECT_NE(library.symbol("DetectBarcode"), nullptr);
    EXPECT_NE(library.symbol("DetectBarcode_R"), nullptr);
    // The library must export cJSON_free, so a caller can release the texts it returns.
    EXPECT_NE(library.symbol("cJSON_free"), nullptr) << "returned texts are released with it";
    // Internals of the engine and of the shared imaging code stay hidden.
    EXPECT_EQ(library.symbol("_ZN6corvex17isUpsideDownAngleEd"), nullptr);
    EXPECT_EQ(library.symbol("_ZN7imaging12topEdgeAngleERKNS_13DecodedSymbolE"), nullptr);
}

}  // namespace
