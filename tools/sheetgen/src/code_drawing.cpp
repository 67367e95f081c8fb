#include "code_drawing.h"

#include <qrencode.h>
#include <zint.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace sheetgen {

namespace {

struct QrCodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

struct ZintDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

// libzint keeps each row's modules as bits, eight to a byte, lowest bit first.
bool zintModuleIsSet(const zint_symbol& symbol, int row, int column) {
    return ((symbol.encoded_data[row][column >> 3] >> (column & 7)) & 1) != 0;
}

}  // namespace

cv::Mat drawQrCode(const std::string& text, int moduleSize, int quietModules) {
    if (moduleSize <= 0 || quietModules < 0) {
        throw std::runtime_error("drawQrCode: module size and quiet zone must be positive");
    }
    std::unique_ptr<QRcode, QrCodeDeleter> code(
        QRcode_encodeData(static_cast<int>(text.size()),
                          reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M));
    if (!code) {
        throw std::runtime_error("drawQrCode: cannot encode \"" + text + "\"");
    }
    const int modules = code->width;
    const int side = (modules + 2 * quietModules) * moduleSize;
    cv::Mat image(side, side, CV_8UC1, cv::Scalar(255));
    for (int row = 0; row < modules; ++row) {
        for (int column = 0; column < modules; ++column) {
            // The lowest bit of each byte tells dark (1) from light (0).
            if ((code->data[row * modules + column] & 1) == 0) {
                continue;
            }
            const cv::Rect module((column + quietModules) * moduleSize,
                                  (row + quietModules) * moduleSize, moduleSize, moduleSize);
            image(module).setTo(0);
        }
    }
    return image;
}

cv::Mat drawCode128(const std::string& text, int height, int moduleWidth, int quietModules) {
    if (height <= 0 || moduleWidth <= 0 || quietModules < 0) {
        throw std::runtime_error("drawCode128: sizes must be positive");
    }
    std::unique_ptr<zint_symbol, ZintDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        throw std::runtime_error("drawCode128: out of memory");
    }
    symbol->symbology = BARCODE_CODE128;
    symbol->show_hrt = 0;
    const int status =
        ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    if (status >= ZINT_ERROR || symbol->rows < 1 || symbol->width < 1) {
        throw std::runtime_error("drawCode128: cannot encode \"" + text + "\": " + symbol->errtxt);
    }
    const int modules = symbol->width;
    cv::Mat image(height + 2 * quietModules, (modules + 2 * quietModules) * moduleWidth, CV_8UC1,
                  cv::Scalar(255));
    for (int column = 0; column < modules; ++column) {
        if (!zintModuleIsSet(*symbol, 0, column)) {
            continue;
        }
        const cv::Rect bar((column + quietModules) * moduleWidth, quietModules, moduleWidth,
                           height);
        image(bar).setTo(0);
    }
    return image;
}

void placeCode(cv::Mat& page, const cv::Mat& code, cv::Point topLeft, double degrees) {
    cv::Mat grey = code;
    if (code.channels() != 1) {
        cv::cvtColor(code, grey, cv::COLOR_BGR2GRAY);
    }
    cv::Mat turned = grey;
    cv::Point origin = topLeft;
    if (degrees != 0.0) {
        // Enlarge the canvas so no part of the turned code is cut off, and keep
        // the code's centre where it would be without the turn.
        const double radians = degrees * CV_PI / 180.0;
        const double c = std::abs(std::cos(radians));
        const double s = std::abs(std::sin(radians));
        const int w = static_cast<int>(std::ceil(grey.cols * c + grey.rows * s));
        const int h = static_cast<int>(std::ceil(grey.cols * s + grey.rows * c));
        const cv::Point2f centre(grey.cols / 2.0f, grey.rows / 2.0f);
        cv::Mat matrix = cv::getRotationMatrix2D(centre, degrees, 1.0);
        matrix.at<double>(0, 2) += (w - grey.cols) / 2.0;
        matrix.at<double>(1, 2) += (h - grey.rows) / 2.0;
        cv::warpAffine(grey, turned, matrix, cv::Size(w, h), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                       cv::Scalar(255));
        origin = topLeft - cv::Point((w - grey.cols) / 2, (h - grey.rows) / 2);
    }
    const cv::Rect target = cv::Rect(origin, turned.size()) & cv::Rect(0, 0, page.cols, page.rows);
    if (target.empty()) {
        return;
    }
    const cv::Mat source = turned(cv::Rect(target.tl() - origin, target.size()));
    if (page.channels() == 1) {
        source.copyTo(page(target));
    } else {
        cv::Mat colour;
        cv::cvtColor(source, colour, cv::COLOR_GRAY2BGR);
        colour.copyTo(page(target));
    }
}

}  // namespace sheetgen
