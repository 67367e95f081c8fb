// The recognisers omr can drive, behind one small interface.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace omr {

// A reading document and, from a recogniser that measures it, the doubt
// document beside it (empty otherwise).
struct SheetReading {
    std::string document;
    std::string doubt;
};

class Recognizer {
  public:
    virtual ~Recognizer() = default;
    virtual std::string_view name() const = 0;
    // The reading document of one sheet, or nothing when the library refused
    // the sheet. Safe to call from several threads at once.
    virtual std::optional<std::string> read(const std::string& front, const std::string& back,
                                            const std::string& templateText) const = 0;
    // The reading with its doubt; without a doubt measure, the reading alone.
    virtual std::optional<SheetReading> readWithDoubt(const std::string& front,
                                                      const std::string& back,
                                                      const std::string& templateText) const {
        std::optional<std::string> document = read(front, back, templateText);
        if (!document) {
            return std::nullopt;
        }
        return SheetReading{std::move(*document), {}};
    }
};

// Null when no recogniser of that name is built in.
const Recognizer* findRecognizer(std::string_view name);
std::vector<std::string_view> recognizerNames();

}  // namespace omr
