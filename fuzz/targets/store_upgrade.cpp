// The local store opened over a database file of any bytes, and its schema
// brought up to date.
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/startup.h"
#include "fuzz_support.h"
#include "qt_application.h"
#include "store/data_module.h"

#include <QString>

#include <cstdint>
#include <filesystem>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::ensureQtApplication();
    tallisk::SetInstallFolder(QString::fromStdString(fuzz::scratchFolder()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = tallisk::LoginInfo.AdoConnStr.toStdString();
    std::error_code error;
    // The journal files of the previous input would be replayed into this one.
    std::filesystem::remove(path + "-wal", error);
    std::filesystem::remove(path + "-shm", error);
    std::filesystem::remove(path + "-journal", error);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    fuzz::writeScratch(std::filesystem::relative(path, fuzz::scratchFolder()).string(), data, size);
    {
        tallisk::TDM dm;
        if (dm.connected()) {
            dm.UpdateDBBySQL();
        }
    }
    tallisk::DiscardPendingLog();
    return 0;
}
