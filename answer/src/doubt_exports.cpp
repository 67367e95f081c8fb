// The doubt export: the designed reading path with a collector of the units
// beside it, so the reading stays what BubblisDoubleJson writes.
#include "bubblis_doubt.h"

#include "doubt.h"
#include "reading_document.h"
#include "recognition.h"
#include "template_reading.h"
#include "work_record.h"

#include <cstring>
#include <memory>

extern "C" {

int32_t BubblisDoubleJsonDoubt(const char* front_path, const char* back_path, char* document,
                               char* doubt, int32_t capacity) {
    try {
        if (document == nullptr || document[0] == '\0' || doubt == nullptr || capacity <= 0) {
            return 0;
        }
        const std::size_t templateLength = std::strlen(document);
        auto record = std::make_unique<bubblis::WorkRecord>();
        if (bubblis::readTemplate(document, *record) != bubblis::TemplateResult::Read) {
            return 0;
        }
        bubblis::DoubtCollector collector;
        bubblis::recogniseSides(*record, front_path ? front_path : "", back_path ? back_path : "",
                                bubblis::PageDecoding::Grey, &collector);
        const auto reading = bubblis::printReading(*record);
        const std::string doubtText = collector.document(*record);
        if (!reading || reading->size() > templateLength || doubtText.empty() ||
            doubtText.size() >= static_cast<std::size_t>(capacity)) {
            return 0;
        }
        bubblis::writeOverTemplate(*reading, document, templateLength);
        std::memcpy(doubt, doubtText.c_str(), doubtText.size() + 1);
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
