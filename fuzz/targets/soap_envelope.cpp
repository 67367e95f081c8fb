// The SOAP decoder on any reply body.
#include "qt_application.h"
#include "service/soap_codec.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::ensureQtApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const tallisk::soap::Message message = tallisk::soap::decodeEnvelope(
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
        (void)message;
    } catch (const tallisk::soap::ESoapError&) {
    }
    return 0;
}
