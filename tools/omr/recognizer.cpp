/*
 * Looks up the built-in recognisers by name. Each call rebuilds a list of the two singletons,
 * bubblis before corvex, and scans it in order, so a lookup returns the first exact name match and
 * the name list keeps that order.
 */
#include "recognizer.h"

namespace omr {

// Each recogniser lives in its own file.
const Recognizer& corvexRecognizer();
const Recognizer& bubblisRecognizer();

namespace {

std::vector<const Recognizer*> allRecognizers() {
    return {&bubblisRecognizer(), &corvexRecognizer()};
}

}  // namespace

const Recognizer* findRecognizer(std::string_view name) {
    for (const Recognizer* recognizer : allRecognizers()) {
        if (recognizer->name() == name) {
            return recognizer;
        }
    }
    return nullptr;
}

std::vector<std::string_view> recognizerNames() {
    std::vector<std::string_view> names;
    for (const Recognizer* recognizer : allRecognizers()) {
        names.push_back(recognizer->name());
    }
    return names;
}

}  // namespace omr
