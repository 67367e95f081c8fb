/*
 * Implements the shared helpers on Linux, using std::filesystem, Qt, OpenCV and the /proc and /sys
 * file systems. Folder walks keep a queue of folders and test entries with symlink_status, so
 * linked folders are never descended. Process lookups scan the numeric /proc entries and compare
 * executable file names. Image rotation goes through OpenCV and replaces the file by writing a
 * temporary file and renaming it. ForceFolder throws on failure; the other helpers report mostly
 * through false, empty text or a marker value.
 */
#include "foundation/common.h"

#include "foundation/errors.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <vector>

#include <net/if.h>
#include <signal.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tallisk {

namespace {

fs::path toPath(const QString& text) {
    return fs::path(text.toStdString());
}

QString fromPath(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Reads at most 4096 bytes and trims them, which is enough for the one-line sysfs values read
// below; an unopenable file gives empty text, which toInt then rejects.
QString readSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.read(4096)).trimmed();
}

// The executable file name of a process: the target of /proc/PID/exe, or the
// first word of its command line when the link cannot be read.
QString processExeName(const fs::path& procDir) {
    std::error_code error;
    const fs::path exe = fs::read_symlink(procDir / "exe", error);
    if (!error) {
        // Linux appends " (deleted)" to the link target when the running executable was removed or
        // replaced; stripping it keeps the name comparable.
        QString name = fromPath(exe.filename());
        name.remove(QStringLiteral(" (deleted)"));
        return name;
    }
    QFile cmdline(fromPath(procDir / "cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly)) {
        return QString();
    }
    // cmdline holds NUL-separated words; the first is argv[0], and only its file name is kept.
    const QByteArray argv0 = cmdline.read(4096).split('\0').value(0);
    return QFileInfo(QString::fromUtf8(argv0)).fileName();
}

// Process ids whose executable has the given file name.
std::vector<pid_t> processesNamed(const QString& exeName) {
    std::vector<pid_t> pids;
    // Only the file-name part of the wanted name counts, so "/usr/bin/foo" and "foo" find the same
    // processes.
    const QString wanted = QFileInfo(exeName).fileName();
    if (wanted.isEmpty()) {
        return pids;
    }
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit entries of /proc are processes; entries such as "self" are skipped.
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) {
            continue;
        }
        if (processExeName(entry.path()).compare(wanted, Qt::CaseInsensitive) == 0) {
            pids.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return pids;
}

}  // namespace

bool ForceFolder(const QString& path) {
    if (!path.isEmpty()) {
        std::error_code error;
        const fs::path folder = toPath(path);
        // create_directories reports no error when the folder already exists, so success is judged
        // by is_directory afterwards; a regular file of that name fails, as does an empty path.
        fs::create_directories(folder, error);
        if (!error && fs::is_directory(folder, error)) {
            return true;
        }
    }
    throw EInOutError(QStringLiteral("创建文件夹失败:") + path);
}

std::uint32_t FileSizeOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Also returned for a size of exactly 0xFFFFFFFF, so this value always means failure.
        return 0xFFFFFFFFu;
    }
    const qint64 size = file.size();
    if (size < 0 || size >= 0xFFFFFFFFll) {
        return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(size);
}

bool DeleteFolder(const QString& path) {
    std::error_code error;
    const fs::path folder = toPath(path);
    // symlink_status treats a link to a folder as a link, not a folder, so the link's target is
    // never removed; a missing path gives false.
    if (path.isEmpty() || !fs::is_directory(fs::symlink_status(folder, error))) {
        return false;
    }
    fs::remove_all(folder, error);
    return !error && !fs::exists(fs::symlink_status(folder));
}

void RunHiddenDelete(const QString& pattern, bool recursive) {
    const qsizetype slash = pattern.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QStringLiteral(".") : pattern.left(slash + 1);
    const QString namePattern = pattern.mid(slash + 1);
    if (namePattern.isEmpty()) {
        return;
    }
    // fromWildcard anchors the whole name by default, so "*.jpg" matches "x.jpg" but not
    // "x.jpg.bak".
    const QRegularExpression matcher =
        QRegularExpression::fromWildcard(namePattern, Qt::CaseInsensitive);

    std::deque<fs::path> folders{toPath(folder)};
    while (!folders.empty()) {
        const fs::path current = folders.front();
        folders.pop_front();
        std::error_code error;
        // The error-code form makes an unreadable folder yield no entries instead of throwing.
        for (const auto& entry : fs::directory_iterator(current, error)) {
            std::error_code statusError;
            const auto status = entry.symlink_status(statusError);
            // Folders, including the root's sub-folders, are never matched against the pattern.
            // Linked folders show as links here, so they are neither followed nor deleted.
            if (recursive && fs::is_directory(status)) {
                folders.push_back(entry.path());
            } else if (fs::is_regular_file(status) &&
                       matcher.match(fromPath(entry.path().filename())).hasMatch()) {
                fs::remove(entry.path(), statusError);
            }
        }
    }
}

void FindFiles(const QString& root, const QString& extensionPattern, QStringList& files) {
    const qsizetype dot = extensionPattern.lastIndexOf(u'.');
    // Both "*.log" and ".log" give ".log". A pattern without a dot gives an empty extension, which
    // no file's extension equals, so nothing is found.
    const QString wantedExt = dot < 0 ? QString() : extensionPattern.mid(dot);
    const bool everyFile = wantedExt == QStringLiteral(".*");

    std::deque<fs::path> folders{toPath(root)};
    while (!folders.empty()) {
        const fs::path current = folders.front();
        folders.pop_front();
        std::error_code error;
        std::vector<fs::directory_entry> entries;
        for (const auto& entry : fs::directory_iterator(current, error)) {
            entries.push_back(entry);
        }
        // Listing order is not defined on Linux; sort for a stable result.
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.path() < b.path(); });
        for (const auto& entry : entries) {
            std::error_code statusError;
            const auto status = entry.symlink_status(statusError);
            // Sub-folders join the back of the queue and are walked after the current folder's
            // files are listed, which gives the breadth-first order.
            if (fs::is_directory(status)) {
                folders.push_back(entry.path());
                continue;
            }
            const QString ext = fromPath(entry.path().extension());
            // A file without an extension matches only ".*".
            if (everyFile || (!ext.isEmpty() && ext.compare(wantedExt, Qt::CaseInsensitive) == 0)) {
                files.append(fromPath(entry.path()));
            }
        }
    }
}

bool ProcessExists(const QString& exeName) {
    return !processesNamed(exeName).empty();
}

bool KillProcess(const QString& exeName) {
    bool result = false;
    for (const pid_t pid : processesNamed(exeName)) {
        // Skipping its own pid keeps the caller alive when it passes this program's name.
        if (pid == ::getpid()) {
            continue;
        }
        // Only the last kill decides the result: if the first succeeds and the second fails, the
        // result is false.
        result = ::kill(pid, SIGKILL) == 0;
    }
    return result;
}

QString NowStamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString NowStampMs() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss zzz"));
}

QString NowDateTimeText() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString NewGuidText() {
    // Id128 gives 32 hexadecimal digits without braces or hyphens.
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QString GetFileVersionText(const QString& exePath) {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error || exePath.isEmpty()) {
        return QString();
    }
    std::error_code sameError;
    // equivalent compares file identity, so another path or a link to the running executable also
    // matches.
    if (fs::equivalent(toPath(exePath), self, sameError) && !sameError) {
        return QStringLiteral(TALLISK_VERSION);
    }
    return QString();
}

// Truncates toward zero, then adds one for a fraction of at least 0.5: 2.5 gives 3 and 2.4 gives
// 2; -2.5 gives -2 because its fraction -0.5 is below 0.5.
std::int64_t RoundHalfUp(double value) {
    const double whole = std::trunc(value);
    return static_cast<std::int64_t>(whole) + (value - whole >= 0.5 ? 1 : 0);
}

int CountChar(const QString& text, QChar ch) {
    return static_cast<int>(text.count(ch));
}

int SplitText(const QString& separators, const QString& whiteSpace, const QString& text,
              QStringList& items) {
    items.clear();
    // Carriage return and line feed always count as white space and as separators, whatever the
    // arguments.
    const auto isWhite = [&](QChar c) {
        return c == u'\r' || c == u'\n' || whiteSpace.contains(c);
    };
    const auto isSeparator = [&](QChar c) {
        // Quote characters stop the scan like separators, and the quote handling below then opens
        // the quote. With ";" and " ", the text "a;'b;c';d" gives "a", "'b;c'" and "d".
        return c == u'\r' || c == u'\n' || c == u'\'' || c == u'"' || separators.contains(c);
    };
    // A zero character ends the text, as in the zero-terminated original.
    const qsizetype end = text.contains(QChar(0)) ? text.indexOf(QChar(0)) : text.size();
    qsizetype tail = 0;
    QChar quote;
    while (tail < end) {
        while (tail < end && isWhite(text[tail])) {
            ++tail;
        }
        const qsizetype head = tail;
        while (true) {
            while (tail < end &&
                   (quote.isNull() ? !isSeparator(text[tail]) : text[tail] != quote)) {
                ++tail;
            }
            // An opening quote with no match runs to the end of the text, so the rest becomes one
            // item.
            if (tail < end && (text[tail] == u'\'' || text[tail] == u'"')) {
                if (quote.isNull()) {
                    quote = text[tail];
                } else if (quote == text[tail]) {
                    quote = QChar();
                }
                ++tail;
            } else {
                break;
            }
        }
        if (tail > head) {
            items.append(text.mid(head, tail - head));
        }
        // Steps over the separator that ended the item.
        ++tail;
    }
    return static_cast<int>(items.size());
}

QString FileNameOf(const QString& path) {
    // With neither slash the index is -1, so the whole path is returned.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

QString LastPathSegment(const QString& text) {
    QStringList items;
    // A text of only slashes or spaces also yields no item and so gives empty text.
    if (SplitText(QStringLiteral("/"), QStringLiteral(" "), text, items) == 0) {
        return QString();
    }
    return items.back();
}

bool IsOddPageNumber(const QString& text) {
    // The number is read from index 26 on, so the text needs at least 27 characters; 26 characters
    // followed by "13" gives true, and a non-numeric tail gives false.
    if (text.trimmed().isEmpty() || text.size() < 27) {
        return false;
    }
    bool ok = false;
    const qlonglong number = text.mid(26).toLongLong(&ok);
    return ok && number % 2 != 0;
}

bool HasSurrogate(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isHighSurrogate(); });
}

void ReadJpegSize(const QString& path, std::uint16_t& width, std::uint16_t& height) {
    std::ifstream in(toPath(path), std::ios::binary);
    if (!in) {
        return;
    }
    const auto readByte = [&in](std::uint8_t& byte) {
        char c;
        if (!in.get(c)) {
            return false;
        }
        byte = static_cast<std::uint8_t>(c);
        return true;
    };
    const auto readWord = [&](std::uint16_t& word) {
        std::uint8_t high, low;
        if (!readByte(high) || !readByte(low)) {
            return false;
        }
        word = static_cast<std::uint16_t>(high << 8 | low);
        return true;
    };

    std::uint8_t first, second;
    // A JPEG starts with the start-of-image marker, bytes 0xFF 0xD8; any other start leaves both
    // sizes unchanged.
    if (!readByte(first) || !readByte(second) || first != 0xFF || second != 0xD8) {
        return;
    }
    std::uint8_t byte = 0;
    bool ok = readByte(byte);
    // Each segment must begin with 0xFF; any other byte ends the scan without setting a size.
    while (ok && byte == 0xFF) {
        std::uint8_t marker;
        ok = readByte(marker);
        // Fill bytes and stand-alone markers: the next byte is a marker again.
        while (ok && (marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))) {
            ok = readByte(marker);
        }
        if (!ok) {
            return;
        }
        // For the baseline and extended frame headers, the segment length (2 bytes) and the sample
        // precision (1 byte) are skipped; height comes before width.
        if (marker == 0xC0 || marker == 0xC1) {
            std::uint16_t h, w;
            in.ignore(3);
            if (in && readWord(h) && readWord(w)) {
                height = h;
                width = w;
            }
            return;
        }
        std::uint16_t length;
        // The length counts its own two bytes, so length - 2 bytes are skipped; a length below 2
        // is malformed and ends the scan.
        if (!readWord(length) || length < 2) {
            return;
        }
        in.ignore(length - 2);
        ok = in.good() && readByte(byte);
    }
}

bool RotateImageFile(const QString& path, double degrees) {
    if (!QFileInfo::exists(path)) {
        // A missing file counts as success.
        return true;
    }
    const std::string file = path.toStdString();
    cv::Mat image;
    try {
        // OpenCV throws for a file whose header declares more pixels than
        // OPENCV_IO_MAX_IMAGE_PIXELS allows.
        image = cv::imread(file, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception&) {
        return false;
    }
    if (image.empty()) {
        return false;
    }
    cv::Mat turned;
    // Folds the angle into 0..360: -90 becomes 270 and 450 becomes 90. Exact quarter turns use
    // cv::rotate, which moves pixels without resampling; positive 90 is anticlockwise, as in the
    // header.
    const double quarter = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
    if (quarter == 0.0) {
        turned = image;
    } else if (quarter == 90.0) {
        cv::rotate(image, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
    } else if (quarter == 180.0) {
        cv::rotate(image, turned, cv::ROTATE_180);
    } else if (quarter == 270.0) {
        cv::rotate(image, turned, cv::ROTATE_90_CLOCKWISE);
    } else {
        // Other angles: the canvas grows to hold the whole turned image and
        // the corners it gains are white.
        const cv::Point2f centre(image.cols / 2.0f, image.rows / 2.0f);
        // getRotationMatrix2D also treats positive angles as anticlockwise, matching the quarter
        // turns.
        cv::Mat matrix = cv::getRotationMatrix2D(centre, degrees, 1.0);
        const cv::Rect2f box =
            cv::RotatedRect(cv::Point2f(), image.size(), degrees).boundingRect2f();
        // Shifts the image so that its centre lands on the centre of the grown canvas. A 100x50
        // image at 45 degrees gets a canvas of about 106x106, so the centre moves from (50,25) to
        // about (53,53).
        matrix.at<double>(0, 2) += box.width / 2.0 - centre.x;
        matrix.at<double>(1, 2) += box.height / 2.0 - centre.y;
        // Nearest-neighbour sampling keeps the original pixel values; the uncovered corners are
        // filled with 255.
        cv::warpAffine(image, turned, matrix, box.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT,
                       cv::Scalar::all(255));
    }
    // Written beside the file and renamed over it, so a failed write never
    // leaves half an image.
    const QFileInfo info(path);
    // The temporary file sits in the same folder, so the rename stays on one file system. The name
    // keeps the original extension, so imwrite picks the same format.
    const QString temporary = info.absolutePath() + QStringLiteral("/.turning-") + info.fileName();
    try {
        if (!cv::imwrite(temporary.toStdString(), turned)) {
            QFile::remove(temporary);
            return false;
        }
    } catch (const cv::Exception&) {
        QFile::remove(temporary);
        return false;
    }
    std::error_code error;
    fs::rename(toPath(temporary), toPath(path), error);
    if (error) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

QString GetMacAddress() {
    // Interfaces in the kernel's index order, which is their creation order.
    std::map<int, QString> addresses;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/sys/class/net", error)) {
        const QString folder = fromPath(entry.path());
        bool ok = false;
        // sysfs gives the flags in hexadecimal; unreadable flags skip the interface.
        const int flags = readSmallFile(folder + QStringLiteral("/flags")).toInt(&ok, 16);
        if (!ok || (flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        QString address = readSmallFile(folder + QStringLiteral("/address"));
        address.remove(u':');
        static const QRegularExpression sixBytes(QStringLiteral("^[0-9A-Fa-f]{12}$"));
        // Rejects anything that is not six bytes after the colons are removed, and skips an
        // address of all zeros.
        if (!sixBytes.match(address).hasMatch() || address == QStringLiteral("000000000000")) {
            continue;
        }
        const int index = readSmallFile(folder + QStringLiteral("/ifindex")).toInt(&ok);
        if (ok) {
            // The map is ordered by ifindex, so begin() below is the lowest index. emplace keeps
            // the first address for an index that repeats.
            addresses.emplace(index, address.toUpper());
        }
    }
    if (addresses.empty()) {
        return QStringLiteral("mac not found");
    }
    return addresses.begin()->second;
}

}  // namespace tallisk
