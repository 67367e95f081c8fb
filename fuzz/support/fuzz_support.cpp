/*
 * Keeps one temporary folder per process, made by mkdtemp the first time scratchFolder is called
 * and removed recursively when static objects are destroyed at exit. The writers put input bytes
 * or cached encoded images into that folder by name, and InScratch moves the working directory
 * into it and back. The sheet and its title image are generated once from built-in layout 1,
 * encoded and kept in function statics. As a result, each writeSheetFiles call only rewrites the
 * files.
 */
#include "fuzz_support.h"

#include "generator.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace fuzz {

namespace fs = std::filesystem;

namespace {

struct Scratch {
    std::string path;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "tallisk-fuzz-XXXXXX").string();
        // mkdtemp fills in the XXXXXX inside pattern's own buffer, so afterwards pattern holds the
        // created folder's name. A failure aborts the process rather than leave path empty.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path = pattern;
    }
    ~Scratch() {
        // The error_code overload keeps removal failures from throwing while statics are being
        // destroyed.
        std::error_code error;
        fs::remove_all(path, error);
    }
};

std::string encoded(const char* extension, const cv::Mat& image) {
    std::vector<unsigned char> bytes;
    cv::imencode(extension, image, bytes);
    return std::string(bytes.begin(), bytes.end());
}

std::string titleImagePng() {
    // The lambda runs once, on the first call, and every later call returns the same encoded
    // bytes.
    static const std::string png = [] {
        const sheetgen::Layout layout = sheetgen::builtInLayout(1);
        return encoded(".png", layout.blankFront(layout.front.titleImage));
    }();
    return png;
}

}  // namespace

InScratch::InScratch() {
    std::error_code error;
    // Both directory changes take an error_code, so a failure leaves the working directory
    // unchanged instead of throwing.
    previous_ = fs::current_path(error).string();
    fs::current_path(scratchFolder(), error);
}

InScratch::~InScratch() {
    std::error_code error;
    fs::current_path(previous_, error);
}

const std::string& scratchFolder() {
    // As a function-local static, the folder is created on first use and removed by ~Scratch at
    // exit.
    static const Scratch scratch;
    return scratch.path;
}

std::string writeScratch(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = scratchFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // data may be null for an empty input. Skipping the write still leaves an empty, truncated
    // file at path.
    if (size > 0) {
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    return path;
}

std::string writeScratch(const std::string& name, const std::string& bytes) {
    return writeScratch(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string textOf(const std::uint8_t* data, std::size_t size) {
    // An empty input never builds a string from a possibly null pointer.
    return size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), size);
}

const GeneratedSheet& generatedSheet() {
    static const GeneratedSheet sheet = [] {
        const sheetgen::Layout layout = sheetgen::builtInLayout(1);
        sheetgen::ScanOptions scan;
        scan.clean = true;
        const sheetgen::GeneratedSheet generated =
            sheetgen::generateSheet(layout, 1, 1, sheetgen::MarkOptions{}, scan);
        GeneratedSheet result;
        result.frontJpeg = encoded(".jpg", generated.firstPage);
        result.backJpeg = encoded(".jpg", generated.secondPage);
        result.templateText = sheetgen::templateJson(layout, "title_front.png");
        return result;
    }();
    return sheet;
}

SheetFiles writeSheetFiles() {
    const GeneratedSheet& sheet = generatedSheet();
    // The title image is written under the name the template text refers to, so under InScratch
    // its relative path resolves in this folder.
    writeScratch("title_front.png", titleImagePng());
    return {writeScratch("front.jpg", sheet.frontJpeg), writeScratch("back.jpg", sheet.backJpeg)};
}

}  // namespace fuzz
