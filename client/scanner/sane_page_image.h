// One page as SANE delivers it: a grey or RGB frame, or three single-colour
// frames of a three-pass device, each 1, 8 or 16 bits per sample, assembled
// into an 8-bit OpenCV image (grey or BGR).
#pragma once

#include <QString>

#include <opencv2/core.hpp>

#include <sane/sane.h>

#include <cstdint>
#include <vector>

namespace tallisk {

class TSanePageImage {
  public:
    // Adds a frame read whole. `data` holds the lines one after the other;
    // a device that did not know the height beforehand (lines < 0) gives
    // as many lines as arrived. False with `error` set for a frame this
    // class cannot read.
    bool AddFrame(const SANE_Parameters& parameters, const std::vector<std::uint8_t>& data,
                  QString* error);

    // True once a frame has been added.
    bool Started() const { return started_; }
    // True once the frame marked last has been added.
    bool Complete() const { return complete_; }
    // The page: CV_8UC1 or CV_8UC3 (BGR).
    cv::Mat Image() const;

  private:
    cv::Mat whole_;      // a grey or RGB frame
    cv::Mat planes_[3];  // red, green, blue of a three-pass device
    bool started_ = false;
    bool complete_ = false;
};

}  // namespace tallisk
