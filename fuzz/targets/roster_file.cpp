// A roster spreadsheet of any bytes, read by the reader its extension and
// first bytes choose (the extension is this program's: .xlsx, .xls or .csv).
#include "roster/roster_file.h"
#include "fuzz_support.h"
#include "qt_application.h"

#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::ensureQtApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path =
        fuzz::writeScratch(std::string("roster") + ROSTER_EXTENSION, data, size);
    const tallisk::TRosterRead read = tallisk::ReadRosterFile(QString::fromStdString(path));
    (void)read;
    return 0;
}
