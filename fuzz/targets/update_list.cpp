// The update list parser on any text; every entry it accepts keeps to the
// promises the installer relies on.
#include "update/update_list.h"
#include "qt_application.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <variant>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::ensureQtApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = tallisk::ParseUpdateList(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (const auto* entries = std::get_if<QList<tallisk::TUpdateEntry>>(&parsed)) {
        for (const tallisk::TUpdateEntry& entry : *entries) {
            const bool escapes = entry.path.isEmpty() || entry.path.startsWith(u'/') ||
                                 entry.path.split(u'/').contains(QStringLiteral(".."));
            if (escapes || entry.sha256.size() != 32 || entry.size < 0) {
                std::abort();
            }
        }
    }
    return 0;
}
