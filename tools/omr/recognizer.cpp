#include "recognizer.h"

namespace omr {

// Each recogniser lives in its own file, built when its library is.
#ifdef OMR_WITH_CORVEX
const Recognizer& corvexRecognizer();
#endif
#ifdef OMR_WITH_BUBBLIS
const Recognizer& bubblisRecognizer();
#endif

namespace {

std::vector<const Recognizer*> allRecognizers() {
    return {
#ifdef OMR_WITH_BUBBLIS
        &bubblisRecognizer(),
#endif
#ifdef OMR_WITH_CORVEX
        &corvexRecognizer(),
#endif
    };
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
