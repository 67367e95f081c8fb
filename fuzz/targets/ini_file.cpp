// The INI reader and writer on any file: reads, a changed key and the save.
#include "foundation/ini_file.h"
#include "fuzz_support.h"
#include "qt_application.h"

#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The Qt application exists before the first input and stays for the whole run.
    fuzz::ensureQtApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = QString::fromStdString(fuzz::writeScratch("config.ini", data, size));
    tallisk::TIniFile ini(path);
    // Files the reader cannot load end the input here, so the edits, save and reload run only on
    // loaded files.
    if (!ini.loaded()) {
        return 0;
    }
    (void)ini.value(QStringLiteral("SYSTEM"), QStringLiteral("ClientType"));
    (void)ini.sectionValues(QStringLiteral("WEB"));
    ini.setValue(QStringLiteral("SYSTEM"), QStringLiteral("DoubtCheck"), QStringLiteral("1"));
    // A section absent from the input and a non-ASCII value go through save. A second reader then
    // reopens the same path and reads the changed key back.
    ini.setValue(QStringLiteral("New section"), QStringLiteral("Key"), QStringLiteral("值"));
    ini.save();
    tallisk::TIniFile again(path);
    (void)again.value(QStringLiteral("SYSTEM"), QStringLiteral("DoubtCheck"));
    return 0;
}
