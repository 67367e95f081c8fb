// Start-up of the client without its windows: the installation folder, the
// single running instance, the start-up settings and the edition.
#pragma once

#include <QLockFile>
#include <QString>
#include <QStringList>

#include <memory>

namespace tallisk {

// The installation folder with a trailing "/": `homeOption` (from --home),
// else TALLISK_HOME, else the executable's folder when it holds config.ini,
// else $XDG_DATA_HOME/tallisk.
QString ResolveInstallFolder(const QString& homeOption);

// The folder an installed program keeps its sample config.ini and data files
// in (<prefix>/share/tallisk beside <prefix>/bin), with a trailing "/"; empty
// when the program does not run from an installation that holds config.ini
// there (a build tree, a portable folder).
QString InstalledDataFolder();

// Starts an installation folder that has no config.ini from the installed
// sample: config.ini and the data files (Report/) of `dataFolder` are copied
// into `sysPath` where missing; nothing is overwritten. False when a file
// could not be copied.
bool SeedInstallFolder(const QString& sysPath, const QString& dataFolder);

// Fills SysPath and the paths derived from it.
void SetInstallFolder(const QString& sysPath);

// Reads the start-up settings into LoginInfo and builds the caption. A
// ClientType that is not an integer counts as 0 and is logged.
void ReadStartupSettings();

// "Harrowby【", "Quennet【", "Ostrel【", "Vantrow【" for editions 3, 9, 12
// and 18; "Mirvo【" for any other.
QString BrandPrefix(int clientType);

// The argument by which the program marks a restart of itself.
inline constexpr const char* kRestartArgument = "200";

// Tesseract's OpenMP threads compete with the workers for the cores, and
// libgomp reads OMP_THREAD_LIMIT only when it is loaded: without the
// variable the program starts itself again with OMP_THREAD_LIMIT=1. OpenCV
// likewise reads OPENCV_IO_MAX_IMAGE_PIXELS once when it is loaded: the same
// new start sets it to the recognition libraries' 60-megapixel limit, so that
// the client's own image reads refuse a huge declared size from the header
// too. A value already set is kept. Call it first in main(); it returns only
// when nothing had to be done or the new start failed.
void LimitOcrThreads(char** argv);

// Every sheet allocates and frees page images of several megabytes. With
// glibc's defaults those come from fresh mappings or are trimmed back to the
// system after each sheet, and every page is then faulted in again: half of a
// detection's time. Keeps freed memory for reuse instead (the peak grows by a
// few megabytes). Call it first in main(), before any thread starts.
void KeepImageMemory();

// Admits one running client per installation folder with a lock file there.
// A holder that died leaves a stale lock, which the next start takes over.
// Qt tells a living holder by its process id and application name, so a
// program keeps its application name equal to its executable's file name.
class TInstanceLock {
  public:
    explicit TInstanceLock(const QString& sysPath);
    // A restarted instance first waits 200 ms so that the old process can
    // let go. False when another running instance holds the lock.
    bool acquire(bool restarted);

  private:
    std::unique_ptr<QLockFile> lock_;
};

// The entry steps before any window: the installation folder and its
// paths, the single-instance check (after the restart wait when the first
// argument is "200"), a new folder's settings and data files from the
// installed sample, the start-up settings and the removal of the update
// backups. The instance lock is held as long as this object lives.
class TStartUp {
  public:
    enum Result { Admitted, AlreadyRunning, FolderUnusable };

    // `arguments` without the program name.
    Result run(const QStringList& arguments, const QString& homeOption);

  private:
    // A folder without config.ini starts from the installed sample, once
    // this instance holds the folder.
    static void SeedNewFolder();

    std::unique_ptr<TInstanceLock> instance_;
};

}  // namespace tallisk
