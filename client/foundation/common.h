// Free functions shared by the client's windows and workers: folders and
// files, time stamps, identifiers, small text and number helpers, image files
// and the workstation's adapter address. Each may be called from any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace tallisk {

// True when the folder exists or was created with its missing parents.
// Raises EInOutError("创建文件夹失败:" + path) when creation fails.
bool ForceFolder(const QString& path);

// Size of a readable file in bytes; 4294967295 when it cannot be opened or
// does not fit in 32 bits, a value no size comparison of the callers matches.
std::uint32_t FileSizeOf(const QString& path);

// Deletes the folder with its whole content; true when it existed and is gone.
bool DeleteFolder(const QString& path);

// Deletes the files matching a pattern: a folder, then a file name that may
// hold "*" and "?". `recursive` also deletes matches in every sub-folder.
// Only regular files are removed; nothing is started to do it.
void RunHiddenDelete(const QString& pattern, bool recursive);

// Breadth-first walk of `root` and its sub-folders (the root first, then each
// folder's files before its sub-folders); appends the full path of every file
// whose extension equals the pattern's ("*.log", ".log"), ignoring case; ".*"
// takes every file. Linked folders are not followed.
void FindFiles(const QString& root, const QString& extensionPattern, QStringList& files);

// Running processes by executable file name (with or without folder,
// ignoring case), found under /proc.
bool ProcessExists(const QString& exeName);
// Terminates every process of that name except this one; the result of the
// last termination (false when there was none).
bool KillProcess(const QString& exeName);

// Local time as "YYYYMMDDHHNNSS": batch ids.
QString NowStamp();
// Local time as "yyyy-mm-dd hh:mm:ss zzz": paper ids.
QString NowStampMs();
// Local time as "yyyy-mm-dd hh:nn:ss", the form stored in CreateDt.
QString NowDateTimeText();

// A new random GUID as 32 upper-case hexadecimal digits.
QString NewGuidText();

// The version compiled into this program when `exePath` names the running
// executable; empty for any other file (no version block can be read).
QString GetFileVersionText(const QString& exePath);

// Integer part plus one when the fraction is 0.5 or more.
std::int64_t RoundHalfUp(double value);

int CountChar(const QString& text, QChar ch);

// Splits `text` at any separator character and at line breaks into `items`
// (emptied first); white-space characters at an item's start are skipped,
// empty items are not added, and separators inside single or double quotes
// do not split (the quotes stay in the item). Returns the number of items.
int SplitText(const QString& separators, const QString& whiteSpace, const QString& text,
              QStringList& items);

// The last "/"-separated item of the text; empty for an empty text.
QString LastPathSegment(const QString& text);

// A path's file name: what follows its last "/" or "\" (paths of the
// original platform and of the object store may use either).
QString FileNameOf(const QString& path);

// True when the text from its 27th character on reads as an odd integer.
bool IsOddPageNumber(const QString& text);

// True when any character is the first half of a surrogate pair.
bool HasSurrogate(const QString& text);

// Width and height from the first baseline or extended frame header of a
// JPEG file; both are left unchanged when there is none or the file is not a
// JPEG.
void ReadJpegSize(const QString& path, std::uint16_t& width, std::uint16_t& height);

// Turns an image file by `degrees` (positive turns anticlockwise) and saves
// it over itself in its own format. A missing file is left alone. Returns
// false when the file exists but cannot be turned or written.
bool RotateImageFile(const QString& path, double degrees);

// The first non-loopback network interface's hardware address as twelve
// upper-case hexadecimal digits, else "mac not found".
QString GetMacAddress();

}  // namespace tallisk
