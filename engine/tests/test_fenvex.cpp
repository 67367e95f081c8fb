// The older build through its shared library, as an older caller loads it:
// its RecognizePaper on generated sheets, its DetectBarcode that never touches
// the file, and the export tables of both libraries.
#include "fenvex.h"

#include "imaging/code_decoder.h"
#include "template_document.h"

#include "code_drawing.h"
#include "paper_sheets.h"
#include "shared_library.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <elf.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace paper_sheets;

using FenvexRecognizeFn = int (*)(const char*, FenvexPaper, FenvexPaper*);
using DetectBarcodeFn = unsigned char (*)(const char*, char*);

// The older build's library, opened once for the whole run.
struct FenvexLibrary {
    // A function-local static opens the library and looks up both entries on the first call only,
    // and every later test reuses the same handle and function pointers.
    static FenvexLibrary& instance() {
        static FenvexLibrary library;
        return library;
    }
    // Default member initialisers run in declaration order, so shared is bound before handle,
    // recognize and detect read from it, and moving shared below them would read an unbound
    // reference.
    const test_support::SharedLibrary& shared =
        test_support::SharedLibrary::opened(FENVEX_LIBRARY_PATH);
    void* handle = shared.handle();
    FenvexRecognizeFn recognize = shared.entry<FenvexRecognizeFn>("RecognizePaper");
    DetectBarcodeFn detect = shared.entry<DetectBarcodeFn>("DetectBarcode");
};

class FenvexTest : public ::testing::Test {
  protected:
    // A failed ASSERT in SetUp skips the test body, so a library that failed to load reports the
    // loader's error text instead of a call being made through a null pointer.
    void SetUp() override {
        library = &FenvexLibrary::instance();
        ASSERT_NE(library->handle, nullptr) << library->shared.error();
        ASSERT_NE(library->recognize, nullptr);
        ASSERT_NE(library->detect, nullptr);
    }
    // Points at the process-wide instance and does not own it.
    FenvexLibrary* library = nullptr;
};

// The older template of the front side of a template document, with result
// buffers laid out like it. The admission block's printed frame aligns it.
struct FenvexBuffers : TemplateLists {
    // result.admissionText is pointed at these 64 bytes so the admission string can be read back
    // as a C string, and the zero fill leaves a terminator at the start if nothing is written.
    std::vector<char> admissionText = std::vector<char>(64, '\0');
    // paper is the template handed to RecognizePaper by value, and result is the structure the
    // library fills through its pointer.
    FenvexPaper paper{};
    FenvexPaper result{};

    // Builds comma-separated "number.text" entries and takes only optionCount characters of each
    // item's text, so that text needs no terminator; for example, item 3 with optionCount 2 and
    // text starting "AB" gives "3.AB".
    std::string answer() const {
        std::string out;
        for (int i = 0; i < result.itemCount; ++i) {
            const CorvexPaperItem& item = resultItems[static_cast<std::size_t>(i)];
            out += (out.empty() ? "" : ",") + std::to_string(item.number) + "." +
                   std::string(item.text, static_cast<std::size_t>(item.optionCount));
        }
        return out;
    }
};

// Parses the template, copies the front side's grid box into both the frame and the block
// rectangle of paper, and lets fillTemplateLists attach the item and mark arrays to paper and
// result.
std::unique_ptr<FenvexBuffers> fenvexBuffersFor(const std::string& templateText) {
    const corvex::TemplateResult parsed = corvex::parseTemplate(templateText.c_str(), nullptr);
    // EXPECT rather than ASSERT because the helper returns a value, so on a parse failure the test
    // goes on with whatever front side parsing produced.
    EXPECT_EQ(parsed.status, corvex::TemplateStatus::Ok) << parsed.error;
    const corvex::SideRecord& side = parsed.front;
    auto b = std::make_unique<FenvexBuffers>();
    FenvexPaper& p = b->paper;
    p.side = 1;
    const cv::Rect block = side.grid.box;
    p.frameX = p.blockX = block.x;
    p.frameY = p.blockY = block.y;
    p.frameWidth = p.blockWidth = block.width;
    p.frameHeight = p.blockHeight = block.height;
    // A marker in a reserved field; the recognition test expects result.reserved[0] to stay 0, so
    // this value must not be carried over from paper into result.
    p.reserved[0] = 4242;

    fillTemplateLists(*b, side, 2, p, b->result);
    b->result.admissionText = b->admissionText.data();
    return b;
}

TEST_F(FenvexTest, RecognizePaperReadsGeneratedSheets) {
    struct Row {
        const char* name;
        int index;
        Placement placement;
        bool absent;
    };
    // Each row gives the sheet index for makeSheet, a placement (angle in degrees, shift in
    // pixels), and whether the absent mark is filled.
    const Row rows[] = {
        {"in place", 51, {}, false},
        {"shifted", 52, {0.0, {12, -7}}, false},
        {"turned 1.2 degrees, absent", 53, {1.2, {-5, 4}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        const Sheet sheet = makeSheet(row.index, row.placement,
                                      [&](sheetgen::SheetPlan& plan) { plan.absent = row.absent; });
        const std::string path = folder.file("front.jpg");
        writeSheet(sheet, path, folder.file("back.jpg"));
        // The file's bytes are kept so the test can show that recognition does not write the scan
        // back.
        const std::string before = fileBytes(path);

        auto b = fenvexBuffersFor(layoutTemplate());
        // A return of 1 means recognised, and the next test shows 0 for a null path, a null result
        // or a missing file.
        ASSERT_EQ(library->recognize(path.c_str(), b->paper, &b->result), 1);
        EXPECT_EQ(fileBytes(path), before) << "the older build never rewrites the image";

        // Here frameStatus is 2 because a frame was found; with frameWidth 0 in the next test it
        // is 1 and the items are read at the template positions.
        EXPECT_EQ(b->result.frameStatus, 2);
        // The frame's corner lands where the scan put it.
        sheetgen::ScanParams scan;
        scan.angleDeg = row.placement.angle;
        scan.shift = row.placement.shift;
        const cv::Point2d corner(b->paper.frameX, b->paper.frameY);
        // The expected offset is where the scan moves the template corner, minus the corner
        // itself; for the shifted row with no turn this is about (12, -7), checked to within 3
        // pixels.
        const cv::Point2d landed =
            sheetgen::scannedPosition(scan, {sheetgen::kPageWidth, sheetgen::kPageHeight}, corner);
        EXPECT_NEAR(b->result.frameOffsetX, landed.x - corner.x, 3);
        EXPECT_NEAR(b->result.frameOffsetY, landed.y - corner.y, 3);
        // The absent mark, far from the frame, follows the frame's offset and
        // turn.
        const cv::Point2d mark(b->markCorners[0][0].x, b->markCorners[0][0].y);
        const cv::Point2d markLanded =
            sheetgen::scannedPosition(scan, {sheetgen::kPageWidth, sheetgen::kPageHeight}, mark);
        EXPECT_NEAR(b->resultMarkCorners[0][0].x, markLanded.x, 3);
        EXPECT_NEAR(b->resultMarkCorners[0][0].y, markLanded.y, 3);
        // The scan turns the paper counter-clockwise as displayed.
        EXPECT_NEAR(b->result.frameAngle, -row.placement.angle * 100.0, 25.0);

        EXPECT_EQ(b->answer(), expectedFrontAnswer(sheet.plan));
        EXPECT_EQ(std::string(b->admissionText.data()), sheet.plan.admission);
        EXPECT_EQ(b->result.admissionLength, static_cast<int>(sheet.plan.admission.size()));
        EXPECT_EQ(b->result.admissionState, 2);
        ASSERT_EQ(b->result.absentCount, 1);
        EXPECT_EQ(b->resultMarkText[0][0], row.absent ? '1' : '0');
        EXPECT_EQ(b->result.side, 1);
        EXPECT_EQ(b->result.reserved[0], 0) << "reserved fields are left as they were";
    }
}

TEST_F(FenvexTest, RecognizePaperWithoutAFrameReadsAtTemplatePositions) {
    TempFolder folder;
    const Sheet sheet = makeSheet(54);
    const std::string path = folder.file("front.jpg");
    writeSheet(sheet, path, folder.file("back.jpg"));
    auto b = fenvexBuffersFor(layoutTemplate());
    b->paper.frameWidth = 0;
    b->paper.itemCount = 200;  // outside the accepted range: no items
    ASSERT_EQ(library->recognize(path.c_str(), b->paper, &b->result), 1);
    // Without a frame the status is 1 and the offset is zero, and the admission text is still
    // read.
    EXPECT_EQ(b->result.frameStatus, 1);
    EXPECT_EQ(b->result.frameOffsetX, 0);
    EXPECT_EQ(b->result.itemCount, 0);
    EXPECT_EQ(std::string(b->admissionText.data()), sheet.plan.admission);

    // Each invalid argument gives 0 and not a crash or exception.
    EXPECT_EQ(library->recognize(nullptr, b->paper, &b->result), 0);
    EXPECT_EQ(library->recognize(path.c_str(), b->paper, nullptr), 0);
    EXPECT_EQ(library->recognize("/nonexistent.jpg", b->paper, &b->result), 0);
}

// A code lying upside down is read, but the file stays as it was, byte for
// byte (the engine's DetectBarcode would turn it).
TEST_F(FenvexTest, DetectBarcodeNeverRewritesTheImage) {
    struct Row {
        const char* name;
        double degrees;
    };
    const Row rows[] = {
        {"upright", 0.0}, {"upside down", 178.0}, {"upside down, other way", -176.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        const std::string text = "OLDER-BUILD-CODE-31";
        cv::Mat page(1200, 1000, CV_8UC3, cv::Scalar(235, 245, 250));
        sheetgen::placeCode(page, sheetgen::drawQrCode(text, 5, 4), {350, 400}, row.degrees);
        const std::string path = folder.file("page.png");
        ASSERT_TRUE(cv::imwrite(path, page));
        const std::string before = fileBytes(path);
        char out[64];
        // Filling the buffer with 0x5A means EXPECT_STREQ only passes if the library writes the
        // terminator itself.
        std::memset(out, 0x5A, sizeof out);
        ASSERT_EQ(library->detect(path.c_str(), out), 1);
        EXPECT_STREQ(out, text.c_str());
        EXPECT_EQ(fileBytes(path), before);
    }
    // Zero-filled here because only the return value is checked.
    char out[64] = {};
    EXPECT_EQ(library->detect(nullptr, out), 0);
    EXPECT_EQ(library->detect("/nonexistent.png", out), 0);
}

// The defined, global function symbols of a shared library's dynamic symbol
// table.
std::set<std::string> exportedFunctions(const std::string& path) {
    // Reads the file as 64-bit ELF straight from its bytes, without the dynamic loader, and
    // returns an empty set for a file shorter than an ELF header.
    std::set<std::string> names;
    const std::string bytes = fileBytes(path);
    if (bytes.size() < sizeof(Elf64_Ehdr)) {
        return names;
    }
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) {
            continue;
        }
        // A dynamic symbol table's sh_link names its string table section, and each st_name is an
        // offset into that section.
        const Elf64_Shdr& strings = sections[sections[i].sh_link];
        const auto* symbols =
            reinterpret_cast<const Elf64_Sym*>(bytes.data() + sections[i].sh_offset);
        const std::size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        for (std::size_t k = 0; k < count; ++k) {
            const Elf64_Sym& symbol = symbols[k];
            // Skips imports (undefined symbols), anything that is not a function, and local
            // symbols, so global and weak function definitions remain.
            if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_TYPE(symbol.st_info) != STT_FUNC ||
                ELF64_ST_BIND(symbol.st_info) == STB_LOCAL) {
                continue;
            }
            // Because names go into a set, a name listed twice counts once.
            names.insert(bytes.data() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

// Sets are compared for equality, so an extra exported function fails the test just as a missing
// one does.
TEST(FenvexExports, EachLibraryExportsItsOwnEntriesAndNothingElse) {
    const std::set<std::string> fenvex = {"DetectBarcode", "RecognizePage1", "RecognizePaper"};
    const std::set<std::string> corvex = {"DetectBarcode",      "DetectBarcode_R",
                                          "RecognizePage1",     "RecognizePaper",
                                          "RecognizePaper_DWD", "RecognizePaper_Json"};
    EXPECT_EQ(exportedFunctions(FENVEX_LIBRARY_PATH), fenvex);
    EXPECT_EQ(exportedFunctions(CORVEX_LIBRARY_PATH), corvex);

    // The JSON allocator stays reachable through the older build's handle.
    const test_support::SharedLibrary library(FENVEX_LIBRARY_PATH);
    ASSERT_NE(library.handle(), nullptr) << library.error();
    // The exact set above leaves cJSON_free out of the older build's own defined functions, yet
    // this lookup still finds it through what the handle reaches.
    EXPECT_NE(library.symbol("cJSON_free"), nullptr);
    // The newer build's extra entries cannot be reached through the older build's handle.
    EXPECT_EQ(library.symbol("RecognizePaper_Json"), nullptr);
    EXPECT_EQ(library.symbol("DetectBarcode_R"), nullptr);
}

}  // namespace
