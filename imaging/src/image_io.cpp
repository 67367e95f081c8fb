#include "imaging/image_io.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace imaging {

namespace fs = std::filesystem;

namespace {

// Big-endian and little-endian unsigned integers of `count` bytes at `at`.
std::uint64_t bigEndian(const unsigned char* at, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | at[i];
    }
    return value;
}

std::uint64_t littleEndian(const unsigned char* at, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | at[i];
    }
    return value;
}

// Reads exactly `count` bytes at `offset`; false when the file is shorter.
bool readAt(std::ifstream& file, std::uint64_t offset, unsigned char* out, std::size_t count) {
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
    return file.gcount() == static_cast<std::streamsize>(count);
}

std::optional<DeclaredSize> pngSize(std::ifstream& file) {
    unsigned char ihdr[16];
    if (!readAt(file, 8, ihdr, sizeof ihdr) || std::memcmp(ihdr + 4, "IHDR", 4) != 0) {
        return std::nullopt;
    }
    return DeclaredSize{static_cast<long long>(bigEndian(ihdr + 8, 4)),
                        static_cast<long long>(bigEndian(ihdr + 12, 4))};
}

// Walks the marker segments up to the first start-of-frame.
std::optional<DeclaredSize> jpegSize(std::ifstream& file) {
    std::uint64_t offset = 2;
    // A real header has a few dozen segments; a longer walk is a damaged file.
    for (int segment = 0; segment < 4096; ++segment) {
        unsigned char marker[2];
        if (!readAt(file, offset, marker, 2) || marker[0] != 0xFF) {
            return std::nullopt;
        }
        if (marker[1] == 0xFF) {  // fill byte before a marker
            ++offset;
            continue;
        }
        const unsigned char kind = marker[1];
        offset += 2;
        if ((kind >= 0xD0 && kind <= 0xD7) || kind == 0x01) {
            continue;  // markers without a segment
        }
        if (kind == 0xD9 || kind == 0xDA) {
            return std::nullopt;  // image end or scan data before any frame
        }
        unsigned char header[7];
        if (!readAt(file, offset, header, sizeof header)) {
            return std::nullopt;
        }
        const bool frame =
            kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC;
        if (frame) {
            return DeclaredSize{static_cast<long long>(bigEndian(header + 5, 2)),
                                static_cast<long long>(bigEndian(header + 3, 2))};
        }
        const std::uint64_t length = bigEndian(header, 2);
        if (length < 2) {
            return std::nullopt;
        }
        offset += length;
    }
    return std::nullopt;
}

// The first image's ImageWidth and ImageLength tags, in a classic or a big TIFF.
std::optional<DeclaredSize> tiffSize(std::ifstream& file, bool little, bool big) {
    const auto number = [little](const unsigned char* at, int count) {
        return little ? littleEndian(at, count) : bigEndian(at, count);
    };
    unsigned char head[16];
    if (!readAt(file, 0, head, big ? 16 : 8)) {
        return std::nullopt;
    }
    const std::uint64_t directory = big ? number(head + 8, 8) : number(head + 4, 4);
    const int countBytes = big ? 8 : 2;
    const int entryBytes = big ? 20 : 12;
    unsigned char countField[8];
    if (!readAt(file, directory, countField, countBytes)) {
        return std::nullopt;
    }
    const std::uint64_t entries = number(countField, countBytes);
    DeclaredSize size{-1, -1};
    for (std::uint64_t i = 0; i < entries && i < 4096; ++i) {
        unsigned char entry[20];
        if (!readAt(file, directory + countBytes + i * entryBytes, entry, entryBytes)) {
            return std::nullopt;
        }
        const std::uint64_t tag = number(entry, 2);
        if (tag != 256 && tag != 257) {
            continue;
        }
        const std::uint64_t type = number(entry + 2, 2);
        const unsigned char* value = entry + (big ? 12 : 8);
        long long read = -1;
        if (type == 3) {
            read = static_cast<long long>(number(value, 2));  // SHORT
        } else if (type == 4) {
            read = static_cast<long long>(number(value, 4));  // LONG
        } else if (type == 16 && big) {
            read = static_cast<long long>(number(value, 8) & 0x7FFFFFFFFFFFFFFFull);  // LONG8
        }
        (tag == 256 ? size.width : size.height) = read;
    }
    if (size.width < 0 || size.height < 0) {
        return std::nullopt;
    }
    return size;
}

std::optional<DeclaredSize> bmpSize(std::ifstream& file) {
    unsigned char info[12];
    if (!readAt(file, 14, info, sizeof info)) {
        return std::nullopt;
    }
    if (littleEndian(info, 4) == 12) {  // the old core header: 16-bit sizes
        return DeclaredSize{static_cast<long long>(littleEndian(info + 4, 2)),
                            static_cast<long long>(littleEndian(info + 6, 2))};
    }
    const auto width = static_cast<std::int32_t>(littleEndian(info + 4, 4));
    const auto height = static_cast<std::int32_t>(littleEndian(info + 8, 4));
    // A negative height is a top-down image of that many rows.
    return DeclaredSize{std::llabs(static_cast<long long>(width)),
                        std::llabs(static_cast<long long>(height))};
}

// "P1".."P6", then width and height as decimal text, with # comments between.
std::optional<DeclaredSize> pnmSize(std::ifstream& file) {
    unsigned char text[512];
    file.clear();
    file.seekg(2);
    file.read(reinterpret_cast<char*>(text), sizeof text);
    const std::size_t size = static_cast<std::size_t>(file.gcount());
    std::size_t at = 0;
    long long values[2] = {-1, -1};
    for (long long& value : values) {
        while (at < size && (std::isspace(text[at]) != 0 || text[at] == '#')) {
            if (text[at] == '#') {
                while (at < size && text[at] != '\n') {
                    ++at;
                }
            } else {
                ++at;
            }
        }
        if (at >= size || std::isdigit(text[at]) == 0) {
            return std::nullopt;
        }
        value = 0;
        for (; at < size && std::isdigit(text[at]) != 0; ++at) {
            value = std::min(value * 10 + (text[at] - '0'), kMaxImagePixels + 1);
        }
    }
    return DeclaredSize{values[0], values[1]};
}

// Decodes only what declares a size within the limit.
bool withinLimit(const std::string& path) {
    const std::optional<DeclaredSize> size = declaredImageSize(path);
    return size && size->width <= kMaxImagePixels && size->height <= kMaxImagePixels &&
           size->width * size->height <= kMaxImagePixels;
}

cv::Mat load(const std::string& path, int flags) {
    if (path.empty()) {
        return {};
    }
    if (!withinLimit(path)) {
        return {};
    }
    try {
        return cv::imread(path, flags);
    } catch (const cv::Exception&) {
        return {};
    }
}

// A name beside the target that no other writer in this process or another
// one picks at the same time; it keeps the target's extension so the encoder
// chosen for it is the target's.
fs::path temporaryNameFor(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    char unique[48];
    std::snprintf(unique, sizeof unique, ".writing-%ld-%u", static_cast<long>(::getpid()),
                  ++counter);
    return target.parent_path() /
           ("." + target.stem().string() + unique + target.extension().string());
}

}  // namespace

std::optional<DeclaredSize> declaredImageSize(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char magic[8];
    if (!file || !readAt(file, 0, magic, sizeof magic)) {
        return std::nullopt;
    }
    if (std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0) {
        return pngSize(file);
    }
    if (magic[0] == 0xFF && magic[1] == 0xD8) {
        return jpegSize(file);
    }
    if (std::memcmp(magic, "II", 2) == 0 || std::memcmp(magic, "MM", 2) == 0) {
        const bool little = magic[0] == 'I';
        const std::uint64_t version = little ? littleEndian(magic + 2, 2) : bigEndian(magic + 2, 2);
        if (version == 42 || version == 43) {
            return tiffSize(file, little, version == 43);
        }
        return std::nullopt;
    }
    if (magic[0] == 'B' && magic[1] == 'M') {
        return bmpSize(file);
    }
    if (magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6') {
        return pnmSize(file);
    }
    return std::nullopt;
}

cv::Mat loadColour(const std::string& path) {
    return load(path, cv::IMREAD_COLOR);
}

cv::Mat loadGrey(const std::string& path) {
    return load(path, cv::IMREAD_GRAYSCALE);
}

bool isReadableImage(const std::string& path) {
    std::error_code error;
    if (path.empty() || !fs::is_regular_file(path, error)) {
        return false;
    }
    try {
        return cv::haveImageReader(path);
    } catch (const cv::Exception&) {
        return false;
    }
}

bool writeImageAtomically(const std::string& path, const cv::Mat& image) {
    if (path.empty() || image.empty()) {
        return false;
    }
    const fs::path target(path);
    const fs::path temporary = temporaryNameFor(target);
    bool written = false;
    try {
        written = cv::imwrite(temporary.string(), image);
    } catch (const cv::Exception&) {
        written = false;
    }
    std::error_code error;
    if (written) {
        // The rewritten scan keeps the permissions of the file it replaces.
        const fs::file_status previous = fs::status(target, error);
        if (!error && fs::exists(previous)) {
            fs::permissions(temporary, previous.permissions(), error);
        }
        fs::rename(temporary, target, error);
        if (!error) {
            return true;
        }
    }
    fs::remove(temporary, error);
    return false;
}

cv::Mat toGrey(const cv::Mat& image) {
    if (image.channels() == 1) {
        return image;
    }
    cv::Mat grey;
    cv::cvtColor(image, grey, image.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    return grey;
}

cv::Mat binaryThreshold(const cv::Mat& grey, int threshold) {
    cv::Mat binary;
    cv::threshold(grey, binary, threshold, 255, cv::THRESH_BINARY);
    return binary;
}

double meanOf(const cv::Mat& grey) {
    return grey.empty() ? 0.0 : cv::mean(grey)[0];
}

cv::Mat rotateKeepingSize(const cv::Mat& image, cv::Point2f centre, double degrees) {
    const cv::Mat matrix = cv::getRotationMatrix2D(centre, degrees, 1.0);
    cv::Mat rotated;
    cv::warpAffine(image, rotated, matrix, image.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));
    return rotated;
}

}  // namespace imaging
