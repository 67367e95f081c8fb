// corvex_measure_survey: the engine's measurements on a generated stack
// against the generator's truth, for the figures the benchmarks cannot give:
// the skew of fronts and backs (the decoder's corners and the fitted outline),
// how often a sheet is turned although it lies within 0.3 degrees, and how
// often the question numbers read right with each way of segmenting them.
//
//   corvex_measure_survey [--ocr] STACK_DIR...
//
// A stack is what `sheetgen --out STACK_DIR` writes (one folder per sheet);
// sheets fed upside down or back first are passed over.
#include <imaging/code_decoder.h>
#include <imaging/image_io.h>
#include <imaging/ocr_engine.h>

#include <opencv2/imgproc.hpp>

#include "alignment.h"
#include "documents.h"
#include "group_location.h"
#include "scan.h"
#include "template_document.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that cannot be opened leaves the stream failed, so the
// two iterators compare equal at once and the result is an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Collects the absolute angle errors of one way of measuring, in degrees. print() reports their
// count, mean, 95th percentile and worst.
struct ErrorFigures {
    std::vector<double> errors;
    // Only the size of the error is kept, so an over- and an under-estimate of the same size count
    // alike.
    void add(double e) { errors.push_back(std::fabs(e)); }
    void print(const char* name) const {
        // Needed because sorted.back() and the percentile index would read past an empty vector.
        if (errors.empty()) {
            std::printf("  %-28s none measured\n", name);
            return;
        }
        double sum = 0;
        for (double e : errors) {
            sum += e;
        }
        std::vector<double> sorted = errors;
        std::sort(sorted.begin(), sorted.end());
        // The percentile is the element at index n * 95 / 100, rounded down by integer division,
        // so it stays below n. For n = 40 it is index 38, the 39th smallest error. For n = 1 it is
        // the only error.
        std::printf("  %-28s n %4zu  mean %.3f  p95 %.3f  worst %.3f deg\n", name, errors.size(),
                    sum / errors.size(), sorted[sorted.size() * 95 / 100], sorted.back());
    }
};

// Whole-pixel corners of the decoder, as the engine measured before the fit.
std::optional<double> decoderSkew(const corvex::SideRecord& side, const cv::Mat& grey) {
    // A page code box lower than 50 pixels gives no measurement, so that sheet adds nothing to the
    // decoder figures.
    if (side.pageCodeBox.height < 50) {
        return std::nullopt;
    }
    const cv::Rect region = corvex::pageCodeRegion(side.pageCodeBox, grey.size());
    if (region.empty()) {
        return std::nullopt;
    }
    const cv::Mat roi = grey(region);
    const auto symbols = imaging::decodeSymbols(
        imaging::binaryThreshold(roi, static_cast<int>(imaging::meanOf(roi) - 100.0)));
    if (symbols.empty()) {
        return std::nullopt;
    }
    // Only the first decoded symbol's top edge is used, as whole-pixel corners, which is the
    // figure the fitted outline is compared against.
    return imaging::topEdgeAngle(symbols.front());
}

// Tallies decideSkew's outcome by band of true skew. The level band lies inside the readable band,
// so a sheet at 0.1 degrees counts in both. The steep band is everything the readable band is not.
struct TurnCounts {
    int level = 0;            // true skew below 0.3 degrees
    int levelTurned = 0;      // of those, turned
    int readable = 0;         // true skew below 3 degrees
    int readableRefused = 0;  // of those, refused as too skewed
    int steep = 0;            // true skew of 3 degrees or more
    int steepRead = 0;        // of those, read
    void add(double truth, std::optional<double> measured) {
        const corvex::SkewDecision decision = corvex::decideSkew(measured);
        if (std::fabs(truth) < 0.3) {
            ++level;
            // The comparison's bool adds as 0 or 1.
            levelTurned += decision == corvex::SkewDecision::Rotate;
        }
        if (std::fabs(truth) < 3.0) {
            ++readable;
            readableRefused += decision == corvex::SkewDecision::Reject;
        } else {
            ++steep;
            // Everything but Reject counts as read, including NotMeasured when the measurement is
            // absent.
            steepRead += decision != corvex::SkewDecision::Reject;
        }
    }
    void print(const char* name) const {
        // The percentage is guarded so a stack with no level sheet prints 0.00 instead of dividing
        // by zero.
        std::printf(
            "  %-28s turned below 0.3: %d of %d (%.2f%%); refused below 3: %d of %d; "
            "read from 3: %d of %d\n",
            name, levelTurned, level, level ? 100.0 * levelTurned / level : 0.0, readableRefused,
            readable, steepRead, steep);
    }
};

// Question numbers read right per way of reading, over the candidates that
// lie where the truth puts a number.
struct NumberCounts {
    // The pair for a way is created as (0, 0) on its first use through operator[] in
    // surveyNumbers. print() lists the ways in name order.
    std::map<std::string, std::pair<int, int>> rightOf;  // way -> (right, read)
    void print() const {
        for (const auto& [way, counts] : rightOf) {
            std::printf("  numbers, %-19s %d of %d right (%.2f%%)\n", way.c_str(), counts.first,
                        counts.second, counts.second ? 100.0 * counts.first / counts.second : 0.0);
        }
    }
};

using Reader = std::function<int(const cv::Mat& binary, const cv::Rect& rect)>;

// Every way of reading a number the survey compares.
std::vector<std::pair<std::string, Reader>> numberReaders() {
    // One engine serves all three OCR readers by reference, so the returned readers are only valid
    // while this thread's engine lives.
    auto& ocr = imaging::OcrEngine::forThisThread();
    return {
        {"whole region",
         [&ocr](const cv::Mat& binary, const cv::Rect& rect) {
             // The image is set again on every call, because each group brings its own prepared
             // binary image.
             ocr.setImage(binary);
             return ocr.readNumber(rect);
         }},
        {"engine (region, line)",
         [](const cv::Mat& binary, const cv::Rect& rect) {
             return corvex::readQuestionNumber(binary, rect);
         }},
        {"crop, single line",
         [&ocr](const cv::Mat& binary, const cv::Rect& rect) {
             // The rect is clipped to the image first, since a Mat view outside the image is not
             // allowed. An empty crop reads as 0.
             const cv::Rect inside = rect & cv::Rect(0, 0, binary.cols, binary.rows);
             return inside.empty() ? 0 : ocr.readLineNumber(binary(inside));
         }},
        {"crop, raw line",
         [&ocr](const cv::Mat& binary, const cv::Rect& rect) {
             const cv::Rect inside = rect & cv::Rect(0, 0, binary.cols, binary.rows);
             return inside.empty()
                        ? 0
                        : ocr.readLineNumber(binary(inside), imaging::OcrEngine::LineMode::RawLine);
         }},
    };
}

// Reads the numbers of every group of `side` on its deskewed page and checks
// each candidate read against the number the truth puts there.
void surveyNumbers(const corvex::SideRecord& side, const cv::Mat& grey,
                   const sheetgen::ScanParams& scan, double turnedDegrees, NumberCounts& counts) {
    const cv::Point centre = corvex::pageCentre(grey.size());
    // The rotation uses the angle main turned the image by, about the same page centre, so truth
    // positions follow the image. An angle of 0 gives the identity.
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(centre), turnedDegrees, 1.0);
    // Maps a template point to where it lies on the deskewed page: first the generator's scan
    // placement, then the 2x3 turn matrix applied by hand.
    auto deskewed = [&](cv::Point p) {
        const cv::Point2d s = sheetgen::scannedPosition(scan, grey.size(), cv::Point2d(p));
        return cv::Point2d(
            turn.at<double>(0, 0) * s.x + turn.at<double>(0, 1) * s.y + turn.at<double>(0, 2),
            turn.at<double>(1, 0) * s.x + turn.at<double>(1, 1) * s.y + turn.at<double>(1, 2));
    };
    // std::map keys the groups by groupIndex, so the groups are surveyed in ascending order.
    std::map<int, std::vector<corvex::ItemRecord>> groups;
    for (const corvex::ItemRecord& item : side.items) {
        groups[item.groupIndex].push_back(item);
    }
    for (const auto& [index, group] : groups) {
        const cv::Rect window = corvex::searchWindow(group, {0, 0}, false);
        const cv::Rect region = corvex::regionAround(window, 0, 50, grey.size());
        // Each way runs locateGroup on its own, with its own tally, so the ways are compared on
        // the same group and page.
        for (const auto& [way, reader] : numberReaders()) {
            cv::Mat binary;
            auto& tally = counts.rightOf[way];
            // The first callback keeps the prepared binary image, and the reader callback reads
            // from whatever it last stored.
            corvex::locateGroup(
                group, grey, window, [&](const cv::Mat& prepared) { binary = prepared; },
                [&](const cv::Rect& rect) {
                    const int number = reader(binary, rect);
                    const cv::Point2d found(rect.x + region.x, rect.y + region.y);
                    for (const corvex::ItemRecord& item : group) {
                        const cv::Point2d at = deskewed(item.box.tl());
                        // A candidate is judged only when it lies within 6 pixels of an item's
                        // deskewed box corner. For example, (405, 602) against (400, 600) is about
                        // 5.4 pixels away and counts. Only the first item in range is used, and
                        // candidates near no item go unjudged.
                        if (std::hypot(at.x - found.x, at.y - found.y) <= 6.0) {
                            ++tally.second;
                            tally.first += number == item.number;
                            break;
                        }
                    }
                    // The read number goes back to locateGroup unchanged, so the survey does not
                    // alter the engine's own handling.
                    return number;
                });
        }
    }
}

}  // namespace

// --ocr may stand anywhere among the arguments; every other argument is taken as a stack folder.
// With no stack the usage is printed and the exit code is 2.
int main(int argc, char** argv) {
    bool withNumbers = false;
    std::vector<std::string> stacks;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ocr") == 0) {
            withNumbers = true;
        } else {
            stacks.emplace_back(argv[i]);
        }
    }
    if (stacks.empty()) {
        std::fprintf(stderr, "usage: corvex_measure_survey [--ocr] STACK_DIR...\n");
        return 2;
    }
    for (const std::string& stack : stacks) {
        const std::string templateText = readFile(fs::path(stack) / "template.json");
        const corvex::TemplateResult parsed = corvex::parseTemplate(templateText.c_str(), nullptr);
        // Only TemplateError skips the stack; every other status goes on to the sheets.
        if (parsed.status == corvex::TemplateStatus::TemplateError) {
            std::fprintf(stderr, "%s: no template\n", stack.c_str());
            continue;
        }
        std::vector<fs::path> sheets;
        // Only subfolders holding a truth.json count as sheets.
        for (const auto& entry : fs::directory_iterator(stack)) {
            if (fs::exists(entry.path() / "truth.json")) {
                sheets.push_back(entry.path());
            }
        }
        // Directory order is unspecified, so sorting keeps runs repeatable.
        std::sort(sheets.begin(), sheets.end());

        ErrorFigures frontDecoder, frontOutline, backOwn, backReversed, backDesigned;
        TurnCounts frontTurns, frontTurnsDecoder, backTurns;
        std::map<corvex::BackSkewSource, int> sources;
        NumberCounts numbers;
        int used = 0;
        for (const fs::path& sheet : sheets) {
            const sheetgen::SheetTruth truth = sheetgen::parseTruth(readFile(sheet / "truth.json"));
            // Upside-down and back-first feeds are skipped before they are counted, so they are
            // not in `used`.
            if (truth.feed.upsideDown || truth.feed.backFirst) {
                continue;
            }
            ++used;
            cv::Mat front = imaging::loadGrey((sheet / "front.jpg").string());
            cv::Mat back = imaging::loadGrey((sheet / "back.jpg").string());
            // The engine's skew is clockwise-positive, the generator's angle counter-clockwise.
            const double frontTruth = -truth.scanFront.angleDeg;
            // A generator angle of 1.5 counter-clockwise becomes a truth of -1.5.
            const double backTruth = -truth.scanBack.angleDeg;

            const auto byDecoder = decoderSkew(parsed.front, front);
            const auto byOutline = corvex::measureSkew(parsed.front, front);
            if (byDecoder) {
                frontDecoder.add(*byDecoder - frontTruth);
            }
            if (byOutline) {
                frontOutline.add(*byOutline - frontTruth);
            }
            // Turn decisions are tallied for both front measurements, but only the outline's
            // result steers the rest of the sheet.
            frontTurns.add(frontTruth, byOutline);
            frontTurnsDecoder.add(frontTruth, byDecoder);
            // A rejected sheet still counts in the front figures but adds nothing to the back
            // figures or the numbers.
            if (corvex::decideSkew(byOutline) == corvex::SkewDecision::Reject) {
                continue;  // no reading: the back is never measured
            }
            // The front's outline angle goes in, possibly absent, for the back to fall back on
            // when its own measurement fails.
            const corvex::BackSkew backSkew = corvex::measureBackSkew(parsed.back, back, byOutline);
            ++sources[backSkew.source];
            if (backSkew.degrees) {
                backOwn.add(*backSkew.degrees - backTruth);
                backTurns.add(backTruth, backSkew.degrees);
            }
            if (byOutline) {
                // Compares both guesses for the back against its truth: mirrored paper (minus the
                // front's angle) and a scanner that turns the back like the front. For a front of
                // 1.2 and a back truth of -1.2, the reversed error is 0 and the designed error is
                // 2.4.
                backReversed.add(-*byOutline - backTruth);
                backDesigned.add(*byOutline - backTruth);
            }
            if (withNumbers) {
                const cv::Point centre = corvex::pageCentre(front.size());
                double frontTurn = 0;
                // The front is turned only on Rotate. Keep leaves it level, and Reject never
                // reaches this point.
                if (corvex::decideSkew(byOutline) == corvex::SkewDecision::Rotate) {
                    frontTurn = *byOutline;
                    front = imaging::rotateKeepingSize(front, cv::Point2f(centre), frontTurn);
                }
                double backTurn = 0;
                // The back is turned for anything but Keep, so a back measured at 3 degrees or
                // more is still turned before its numbers are read.
                if (backSkew.degrees &&
                    corvex::decideSkew(backSkew.degrees) != corvex::SkewDecision::Keep) {
                    backTurn = *backSkew.degrees;
                    back = imaging::rotateKeepingSize(back, cv::Point2f(centre), backTurn);
                }
                surveyNumbers(parsed.front, front, truth.scanFront, frontTurn, numbers);
                surveyNumbers(parsed.back, back, truth.scanBack, backTurn, numbers);
            }
        }
        // `used` includes sheets whose front was rejected, so the figures below can cover fewer
        // sheets than this.
        std::printf("%s: %d sheets\n", stack.c_str(), used);
        frontDecoder.print("front, decoder corners");
        frontOutline.print("front, fitted outline");
        backOwn.print("back, own measurement");
        backReversed.print("back, front reversed");
        backDesigned.print("back, front's angle");
        frontTurnsDecoder.print("front, decoder corners");
        frontTurns.print("front, fitted outline");
        backTurns.print("back, own measurement");
        // Sources never seen are created as 0 by operator[] and print as 0.
        std::printf(
            "  back skew from: anchors %d, page code %d, front %d, none %d\n",
            sources[corvex::BackSkewSource::Anchors], sources[corvex::BackSkewSource::PageCode],
            sources[corvex::BackSkewSource::FrontSide], sources[corvex::BackSkewSource::None]);
        if (withNumbers) {
            numbers.print();
        }
    }
    return 0;
}
