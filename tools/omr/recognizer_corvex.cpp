/*
 * Adapts the corvex engine to the Recognizer interface. Both methods pass the two page paths and
 * the template text as C strings, copy the engine's JSON answer into a std::string, and release
 * the engine's buffers with the JSON allocator. A null reading means the engine refused the sheet.
 */
#include "recognizer.h"

#include "corvex.h"
#include "corvex_doubt.h"

#include <cjson/cJSON.h>

#include <memory>

namespace omr {

namespace {

class CorvexRecognizer final : public Recognizer {
  public:
    std::string_view name() const override { return "corvex"; }

    std::optional<std::string> read(const std::string& front, const std::string& back,
                                    const std::string& templateText) const override {
        // The engine allocates the reading with its JSON allocator.
        std::unique_ptr<char, decltype(&cJSON_free)> reading(
            RecognizePaper_Json(front.c_str(), back.c_str(), templateText.c_str()), &cJSON_free);
        if (!reading) {
            return std::nullopt;
        }
        return std::string(reading.get());
    }

    std::optional<SheetReading> readWithDoubt(const std::string& front, const std::string& back,
                                              const std::string& templateText) const override {
        char* doubtText = nullptr;
        std::unique_ptr<char, decltype(&cJSON_free)> reading(
            RecognizePaper_JsonDoubt(front.c_str(), back.c_str(), templateText.c_str(), &doubtText),
            &cJSON_free);
        // Wrapped before the reading is checked, so a doubt document the engine returned is
        // released even when the reading is null.
        const std::unique_ptr<char, decltype(&cJSON_free)> doubt(doubtText, &cJSON_free);
        if (!reading) {
            return std::nullopt;
        }
        return SheetReading{std::string(reading.get()), std::string(doubt.get())};
    }
};

}  // namespace

const Recognizer& corvexRecognizer() {
    static const CorvexRecognizer recognizer;
    return recognizer;
}

}  // namespace omr
