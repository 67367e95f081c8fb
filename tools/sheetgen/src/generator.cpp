#include "generator.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace sheetgen {
namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + p.string());
    }
}

void writeBytes(const fs::path& p, const std::vector<unsigned char>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + p.string());
    }
}

void writePng(const fs::path& p, const cv::Mat& image) {
    if (!cv::imwrite(p.string(), image)) {
        throw std::runtime_error("cannot write " + p.string());
    }
}

}  // namespace

std::string scannerRoot(std::uint64_t seed) {
    Rng rng(seed, 0xADA);
    char root[32];
    const unsigned long long mac =
        (static_cast<unsigned long long>(rng.bits()) << 16) ^ (rng.bits() & 0xFFFFu);
    std::snprintf(root, sizeof root, "%012llX202612%02d%02d%02d%02d", mac & 0xFFFFFFFFFFFFULL,
                  rng.between(1, 28), rng.between(7, 17), rng.between(0, 59), rng.between(0, 59));
    return root;
}

ScanMode resolvedScanMode(const Layout& layout, const ScanOptions& scan) {
    if (scan.mode != ScanMode::Auto) {
        return scan.mode;
    }
    return layout.coloured() ? ScanMode::Colour : ScanMode::Grey;
}

bool isLegacySheet(const Layout& layout, const MarkOptions& marks, const ScanOptions& scan) {
    return layout.id <= 3 && !layout.coloured() && layout.optionStyle == OptionStyle::Bubble &&
           resolvedScanMode(layout, scan) == ScanMode::Grey && marks.profile == MarkProfile::Hard &&
           !marks.newKinds;
}

GeneratedSheet generateSheet(const Layout& layout, std::uint64_t seed, int index,
                             const MarkOptions& marks, const ScanOptions& scan) {
    // Streams of their own for everything today's sheets do not draw, far
    // from the sheet streams (1, 2, ...) and the scanner root's.
    constexpr std::uint64_t kExtraStreams = 1ULL << 40;
    constexpr std::uint64_t kColourStreams = 2ULL << 40;
    Rng rng(seed, static_cast<std::uint64_t>(index));
    Rng extra(seed, kExtraStreams + static_cast<std::uint64_t>(index));
    const bool legacy = isLegacySheet(layout, marks, scan);
    const ScanMode mode = resolvedScanMode(layout, scan);
    const bool colour = layout.coloured() || mode == ScanMode::Colour;
    MarkOptions markOptions = marks;
    markOptions.newKinds = !legacy;

    GeneratedSheet sheet;
    SheetTruth& t = sheet.truth;
    t.layout = layout.id;
    t.seed = seed;
    t.index = index;
    t.paperCode = layout.paperCode;
    t.plan = planSheet(layout, rng, markOptions, legacy ? nullptr : &extra);
    t.feed.upsideDown = rng.chance(scan.upsideDownRate);
    t.feed.backFirst = rng.chance(scan.backFirstRate);
    drawScanParams(rng, scan, t.scanFront, t.scanBack);

    cv::Mat front, back;
    if (!colour) {
        drawSheet(layout, t.plan, rng, sheet.markedFront, sheet.markedBack);
        front = scanPage(sheet.markedFront, sheet.markedBack, t.scanFront);
        back = scanPage(sheet.markedBack, sheet.markedFront, t.scanBack);
    } else {
        drawSheet(layout, t.plan, rng, sheet.markedFrontColour, sheet.markedBackColour, true);
        cv::cvtColor(sheet.markedFrontColour, sheet.markedFront, cv::COLOR_BGR2GRAY);
        cv::cvtColor(sheet.markedBackColour, sheet.markedBack, cv::COLOR_BGR2GRAY);
        Rng colourRng(seed, kColourStreams + static_cast<std::uint64_t>(index));
        ColourResponse rf, rb;
        drawColourResponse(colourRng, mode == ScanMode::Grey, scan.clean, rf, rb);
        t.colourFront = rf;
        t.colourBack = rb;
        front = scanPageColour(sheet.markedFrontColour, sheet.markedBackColour, t.scanFront, rf);
        back = scanPageColour(sheet.markedBackColour, sheet.markedFrontColour, t.scanBack, rb);
    }
    if (!legacy) {
        t.print = SheetPrint{layout.printColour, layout.optionStyle, mode, markOptions.profile};
    }
    if (t.feed.upsideDown) {
        cv::rotate(front, front, cv::ROTATE_180);
        cv::rotate(back, back, cv::ROTATE_180);
    }
    sheet.firstQuality = t.scanFront.jpegQuality;
    sheet.secondQuality = t.scanBack.jpegQuality;
    if (t.feed.backFirst) {
        std::swap(front, back);
        std::swap(sheet.firstQuality, sheet.secondQuality);
    }
    sheet.firstPage = front;
    sheet.secondPage = back;
    return sheet;
}

void writeLayoutFiles(const Layout& layout, const std::string& dir) {
    const fs::path d(dir);
    fs::create_directories(d);
    const fs::path titlePath = fs::absolute(d / "title_front.png");
    // A coloured print is saved in colour, as printed.
    const cv::Mat& front = layout.coloured() ? layout.colourFront : layout.blankFront;
    const cv::Mat& back = layout.coloured() ? layout.colourBack : layout.blankBack;
    writePng(titlePath, front(layout.front.titleImage));
    writeText(d / "template.json", templateJson(layout, titlePath.string()));
    writePng(d / "blank_front.png", front);
    writePng(d / "blank_back.png", back);
}

int generateStack(const GenerateOptions& options) {
    const Layout layout = builtInLayout(options.layout, options.style);
    writeLayoutFiles(layout, options.outDir);
    const fs::path out(options.outDir);
    const std::string root = scannerRoot(options.seed);
    for (int k = 1; k <= options.count; ++k) {
        GeneratedSheet sheet = generateSheet(layout, options.seed, k, options.marks, options.scan);
        SheetTruth& t = sheet.truth;
        fs::path truthPath;
        fs::path firstPath, secondPath;
        if (options.scannerNames) {
            t.sheet = root + std::to_string(2 * k - 1);
            firstPath = out / (root + std::to_string(2 * k - 1) + ".jpg");
            secondPath = out / (root + std::to_string(2 * k) + ".jpg");
            truthPath = out / (t.sheet + ".truth.json");
        } else {
            char name[32];
            std::snprintf(name, sizeof name, "sheet%04d", k);
            t.sheet = name;
            const fs::path dir = out / name;
            fs::create_directories(dir);
            firstPath = dir / "front.jpg";
            secondPath = dir / "back.jpg";
            truthPath = dir / "truth.json";
        }
        t.firstPage = firstPath.filename().string();
        t.secondPage = secondPath.filename().string();
        writeBytes(firstPath, encodeJpeg(sheet.firstPage, sheet.firstQuality));
        writeBytes(secondPath, encodeJpeg(sheet.secondPage, sheet.secondQuality));
        writeText(truthPath, truthJson(t));
    }
    return options.count;
}

}  // namespace sheetgen
