// The recognisers omr can drive, behind one small interface.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace omr {

class Recognizer {
  public:
    virtual ~Recognizer() = default;
    virtual std::string_view name() const = 0;
    // The reading document of one sheet, or nothing when the library refused
    // the sheet. Safe to call from several threads at once.
    virtual std::optional<std::string> read(const std::string& front, const std::string& back,
                                            const std::string& templateText) const = 0;
};

// Null when no recogniser of that name is built in.
const Recognizer* findRecognizer(std::string_view name);
std::vector<std::string_view> recognizerNames();

}  // namespace omr
