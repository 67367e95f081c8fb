#include "imaging/image_io.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace imaging {

namespace fs = std::filesystem;

namespace {

cv::Mat load(const std::string& path, int flags) {
    if (path.empty()) {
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
