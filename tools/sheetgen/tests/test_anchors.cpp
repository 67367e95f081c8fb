// The answer library's anchor search, run on scanned sheets: every anchor of
// every side must be found where the scan put it.
#include "generator.h"
#include "layout.h"
#include "scan.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <optional>

namespace sheetgen {
namespace {

struct AnchorHit {
    cv::Point corner;  // found reference corner
    double score;      // grey standard deviation inside the mark
    double darkness;
};

double meanIn(const cv::Mat& image, const cv::Rect& r) {
    return cv::mean(image(r))[0];
}

// The search around one reference corner, as the library runs it.
std::optional<AnchorHit> searchAnchor(const cv::Mat& binary, const cv::Mat& grey, cv::Point ref,
                                      int w, int h, int mode) {
    const int a = 2 * w / 3 + 1, b = 2 * h / 3 + 1;
    const cv::Rect page(0, 0, binary.cols, binary.rows);
    auto boxes = [&](int cx, int cy, cv::Rect& probe, cv::Rect& side, cv::Rect& end) {
        switch (mode) {
            case 0:
                probe = {cx, cy, a, b}, side = {cx - 6, cy, 7, b + 1}, end = {cx, cy - 4, a + 1, 5};
                break;
            case 1:
                probe = {cx, cy - b, a, b}, side = {cx - 6, cy - b, 7, b + 1},
                end = {cx, cy, a + 1, 5};
                break;
            case 2:
                probe = {cx - a, cy - b, a, b}, side = {cx, cy - b, 7, b + 1},
                end = {cx - a, cy, a + 1, 5};
                break;
            default:
                probe = {cx - a, cy, a, b}, side = {cx, cy, 7, b + 1},
                end = {cx - a, cy - 4, a + 1, 5};
                break;
        }
    };
    double best = -65535, darkness = 65535;
    cv::Point offset;
    int step = 3;
    for (int dx = -128; dx <= 128; dx += step) {
        step = 3;
        for (int dy = -128; dy <= 128; dy += step) {
            const int cx = ref.x + dx, cy = ref.y + dy;
            cv::Rect probe, side, end;
            boxes(cx, cy, probe, side, end);
            const bool inside =
                (probe & page) == probe && (side & page) == side && (end & page) == end;
            if (!inside || ((mode == 0 || mode == 3) && cy + h >= binary.rows)) {
                continue;
            }
            const double m1 = meanIn(binary, probe);
            if (m1 > 192) {
                step = 3;
                continue;
            }
            const double m2 = meanIn(binary, side);
            if (m2 - m1 < 58 || m2 <= 172) {
                step = 2;
                continue;
            }
            step = 1;
            const double m3 = meanIn(binary, end);
            if (m3 - m1 >= 58 && m3 > 172) {
                const double contrast = (m2 + m3) / 2 - 2 * m1;
                if (contrast > best) {
                    best = contrast;
                    darkness = m1;
                    offset = {dx, dy};
                }
            }
        }
    }
    if (darkness > 192) {
        return std::nullopt;
    }
    const cv::Point c = ref + offset;
    int x1, x2, y1, y2;
    if (mode == 0 || mode == 1) {
        x1 = c.x + 2, x2 = x1 + 3 * w / 4;
    } else {
        x2 = c.x - 2, x1 = x2 - 3 * w / 4;
    }
    if (mode == 0 || mode == 3) {
        y1 = c.y + 2, y2 = y1 + 3 * h / 4;
    } else {
        y2 = c.y - 2, y1 = y2 - 3 * h / 4;
    }
    const cv::Rect check(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
    if (x2 <= x1 || y2 <= y1 || (check & page) != check || meanIn(binary, check) > 192) {
        return std::nullopt;
    }
    cv::Scalar mean, sd;
    cv::meanStdDev(grey(check), mean, sd);
    return AnchorHit{c, sd[0], darkness};
}

class ScannedSides : public ::testing::TestWithParam<int> {};

TEST_P(ScannedSides, AnswerLibraryFindsEveryAnchor) {
    const Layout layout = builtInLayout(GetParam());
    for (int index = 1; index <= 3; ++index) {
        const GeneratedSheet sheet =
            generateSheet(layout, 2024, index, MarkOptions{}, ScanOptions{});
        for (int s = 0; s < 2; ++s) {
            const cv::Mat grey = cv::imdecode(
                encodeJpeg(s == 0 ? sheet.firstPage : sheet.secondPage, 90), cv::IMREAD_GRAYSCALE);
            const ScanParams& params = s == 0 ? sheet.truth.scanFront : sheet.truth.scanBack;
            const SideGeom& side = s == 0 ? layout.front : layout.back;
            cv::Mat binary;
            cv::threshold(grey, binary, static_cast<int>(cv::mean(grey)[0] - 48), 255,
                          cv::THRESH_BINARY);
            std::vector<std::optional<AnchorHit>> hits;
            std::vector<cv::Point2d> expected;
            for (const auto& a : side.anchors) {
                const bool left = a.x + a.width < grey.cols / 2;
                const bool top = a.y + a.height < grey.rows / 2;
                const int mode = left ? (top ? 1 : 0) : (top ? 2 : 3);
                const cv::Point ref(left ? a.x : a.x + a.width, top ? a.y + a.height : a.y);
                hits.push_back(searchAnchor(binary, grey, ref, a.width, a.height, mode));
                expected.push_back(scannedPosition(params, grey.size(), ref));
            }
            // Acceptance against the side's own anchors.
            double t = 0;
            int nt = 0;
            for (const auto& hit : hits) {
                if (hit && hit->score < 255) {
                    t += hit->score, ++nt;
                }
            }
            t = nt > 0 ? t / nt : 0;
            double bSum = 0, dSum = 0;
            int n = 0;
            for (const auto& hit : hits) {
                if (hit && hit->darkness < 255 && hit->score < 1.3 * t) {
                    bSum += hit->score, dSum += hit->darkness, ++n;
                }
            }
            const double bMean = n > 0 ? bSum / n : 0, dMean = n > 0 ? dSum / n : 0;
            for (std::size_t k = 0; k < hits.size(); ++k) {
                ASSERT_TRUE(hits[k].has_value())
                    << "layout " << layout.id << " sheet " << index << " side " << s << " anchor "
                    << k << ", angle " << params.angleDeg;
                EXPECT_LT(hits[k]->darkness, dMean + 68);
                EXPECT_LT(hits[k]->score, bMean + 48);
                EXPECT_LT(cv::norm(cv::Point2d(hits[k]->corner) - expected[k]), 6.0)
                    << "layout " << layout.id << " sheet " << index << " side " << s << " anchor "
                    << k << " found at " << hits[k]->corner << ", expected near " << expected[k];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, ScannedSides, ::testing::ValuesIn(builtInLayoutIds()));

// The same search on dropout prints scanned in grey and in colour (loaded
// grey, as the library loads a page): the anchors stay black on every print.
struct PrintScan {
    int layout;
    PrintColour colour;
    ScanMode mode;
};

class DropoutSides : public ::testing::TestWithParam<PrintScan> {};

TEST_P(DropoutSides, AnswerLibraryFindsEveryAnchor) {
    const PrintScan c = GetParam();
    const Layout layout = builtInLayout(c.layout, LayoutStyle{c.colour, std::nullopt});
    ScanOptions scan;
    scan.mode = c.mode;
    for (int index = 1; index <= 2; ++index) {
        const GeneratedSheet sheet = generateSheet(layout, 2025, index, MarkOptions{}, scan);
        for (int s = 0; s < 2; ++s) {
            const cv::Mat& delivered = s == 0 ? sheet.firstPage : sheet.secondPage;
            ASSERT_EQ(delivered.channels(), c.mode == ScanMode::Colour ? 3 : 1);
            const cv::Mat grey = cv::imdecode(encodeJpeg(delivered, 90), cv::IMREAD_GRAYSCALE);
            const ScanParams& params = s == 0 ? sheet.truth.scanFront : sheet.truth.scanBack;
            const SideGeom& side = s == 0 ? layout.front : layout.back;
            cv::Mat binary;
            cv::threshold(grey, binary, static_cast<int>(cv::mean(grey)[0] - 48), 255,
                          cv::THRESH_BINARY);
            for (const auto& a : side.anchors) {
                const bool left = a.x + a.width < grey.cols / 2;
                const bool top = a.y + a.height < grey.rows / 2;
                const int mode = left ? (top ? 1 : 0) : (top ? 2 : 3);
                const cv::Point ref(left ? a.x : a.x + a.width, top ? a.y + a.height : a.y);
                const auto hit = searchAnchor(binary, grey, ref, a.width, a.height, mode);
                ASSERT_TRUE(hit.has_value()) << "layout " << c.layout << " sheet " << index
                                             << " side " << s << " anchor at " << a;
                EXPECT_LT(
                    cv::norm(cv::Point2d(hit->corner) - scannedPosition(params, grey.size(), ref)),
                    6.0)
                    << "layout " << c.layout << " sheet " << index << " side " << s;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ColourAndGrey, DropoutSides,
                         ::testing::Values(PrintScan{4, PrintColour::Red, ScanMode::Grey},
                                           PrintScan{4, PrintColour::Red, ScanMode::Colour},
                                           PrintScan{4, PrintColour::BlueGreen, ScanMode::Grey},
                                           PrintScan{3, PrintColour::BlueGreen, ScanMode::Colour}));

}  // namespace
}  // namespace sheetgen
