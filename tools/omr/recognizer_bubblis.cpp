#include "recognizer.h"

#include "bubblis.h"
#include "bubblis_doubt.h"

#include <vector>

namespace omr {

namespace {

class BubblisRecognizer final : public Recognizer {
  public:
    std::string_view name() const override { return "bubblis"; }

    std::optional<std::string> read(const std::string& front, const std::string& back,
                                    const std::string& templateText) const override {
        // The library writes the reading over the template in the caller's
        // buffer, never past the template's length and its zero.
        std::vector<char> buffer(templateText.begin(), templateText.end());
        buffer.push_back('\0');
        if (BubblisDoubleJson(front.c_str(), back.c_str(), buffer.data()) != 1) {
            return std::nullopt;
        }
        return std::string(buffer.data());
    }

    std::optional<SheetReading> readWithDoubt(const std::string& front, const std::string& back,
                                              const std::string& templateText) const override {
        std::vector<char> buffer(templateText.begin(), templateText.end());
        buffer.push_back('\0');
        std::vector<char> doubt(kDoubtCapacity);
        if (BubblisDoubleJsonDoubt(front.c_str(), back.c_str(), buffer.data(), doubt.data(),
                                   kDoubtCapacity) != 1) {
            return std::nullopt;
        }
        return SheetReading{std::string(buffer.data()), std::string(doubt.data())};
    }

  private:
    // Room for the doubt document of the largest template (about 30 bytes an item).
    static constexpr int kDoubtCapacity = 1 << 16;
};

}  // namespace

const Recognizer& bubblisRecognizer() {
    static const BubblisRecognizer recognizer;
    return recognizer;
}

}  // namespace omr
