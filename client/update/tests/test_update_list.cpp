/*
 * Tests the update list parser and the fetch rules without any files or network. ParseUpdateList
 * reads only the [FILELIST] section, and returns either the entries in order or a TUpdateListError
 * that refuses the whole list. UpdateDue compares the file, installed and platform versions, and
 * DecideFetch chooses for each entry whether to fetch it. Each test loops over a table of cases
 * and prints the case on failure.
 */
#include "update/update_list.h"
#include "update/update_rules.h"

#include <gtest/gtest.h>

namespace tallisk {
namespace {

// 64 hex digits, the length of a SHA-256 hex digest; 'a' repeated decodes to 32 bytes of 0xaa.
const QByteArray kHash = QByteArray(64, 'a');

QByteArray listOf(const QByteArray& lines) {
    // The section before [FILELIST] shows that other sections are ignored.
    return "[OTHER]\nx=ignored\n[FILELIST]\n" + lines;
}

TEST(UpdateList, ReadsEntriesInOrderWithTheirFields) {
    // The text mixes a UTF-8 byte-order mark, a comment, a lower-case section name, CRLF endings,
    // a blank line, blanks around '=', a tab separator, a backslash in the path and an upper-case
    // hash. The later section ends the list, so c is never read.
    const auto parsed = ParseUpdateList(
        "\xEF\xBB\xBF; comment\n[filelist]\r\n"
        "a=tallisk 1024 1 " +
        kHash + "\r\n\nb = lib\\libcorvex.so\t20 0 " + kHash.toUpper() +
        "\n[LATER]\nc=other 1 1 zz\n");
    ASSERT_TRUE(std::holds_alternative<QList<TUpdateEntry>>(parsed));
    const auto& entries = std::get<QList<TUpdateEntry>>(parsed);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].path, "tallisk");
    EXPECT_EQ(entries[0].size, 1024);
    EXPECT_TRUE(entries[0].forced);
    EXPECT_EQ(entries[0].sha256, QByteArray(32, '\xaa'));
    // The backslash in "lib\libcorvex.so" is read as a folder separator.
    EXPECT_EQ(entries[1].path, "lib/libcorvex.so");
    EXPECT_FALSE(entries[1].forced);
}

TEST(UpdateList, NoSectionOrAnEmptyOneGivesNoEntries) {
    for (const QByteArray& text : {QByteArray(), QByteArray("[OTHER]\na=b 1 1 x\n"),
                                   QByteArray("[FILELIST]\n\n; nothing\n")}) {
        const auto parsed = ParseUpdateList(text);
        ASSERT_TRUE(std::holds_alternative<QList<TUpdateEntry>>(parsed)) << text.constData();
        EXPECT_TRUE(std::get<QList<TUpdateEntry>>(parsed).isEmpty());
    }
}

TEST(UpdateList, AFaultyEntryRefusesTheWholeList) {
    const struct {
        const char* what;
        QByteArray line;
    } cases[] = {
        {"no equals sign", "tallisk 1 1 " + kHash},
        {"three fields, no hash", "a=tallisk 1 1"},
        {"five fields", "a=tallisk 1 1 " + kHash + " extra"},
        {"short hash", "a=tallisk 1 1 " + kHash.left(63)},
        {"hash not hex", "a=tallisk 1 1 " + kHash.left(63) + "g"},
        {"size not a number", "a=tallisk 1k 1 " + kHash},
        {"negative size", "a=tallisk -1 1 " + kHash},
        {"parent segment", "a=lib/../../etc/passwd 1 1 " + kHash},
        {"parent segment with backslashes", "a=..\\tallisk 1 1 " + kHash},
        {"absolute path", "a=/usr/bin/tallisk 1 1 " + kHash},
        {"drive", "a=C:tallisk 1 1 " + kHash},
        {"only dots", "a=./. 1 1 " + kHash},
        {"download folder", "a=downloads/tallisk 1 1 " + kHash},
        {"journal folder", "a=UpdateRollback/files/tallisk 1 1 " + kHash},
        {"duplicate after cleaning", "a=lib/x 1 1 " + kHash + "\nb=lib//./x 1 1 " + kHash},
    };
    for (const auto& c : cases) {
        // A good entry comes first, so the whole list is refused, not just the faulty line.
        const auto parsed = ParseUpdateList(listOf("ok=good 1 0 " + kHash + "\n" + c.line));
        ASSERT_TRUE(std::holds_alternative<TUpdateListError>(parsed)) << c.what;
        EXPECT_TRUE(std::get<TUpdateListError>(parsed).message.contains(QStringLiteral("第")))
            << c.what;
    }
}

TEST(UpdateRules, DueOnAnotherVersionOrTheAlwaysUpdatedBuild) {
    const struct {
        const char* fileVersion;
        const char* sysVer;
        const char* platform;
        bool due;
    } cases[] = {
        {"0.1.0", "V3.2.10", "3.2.10", false},
        {"0.1.0", "v3.2.10", " 3.2.10 ", false},  // case and blanks do not count
        {"0.1.0", "V3.2.01", "3.2.10", true},
        {"0.1.0", "V?", "3.2.10", true},
        {"3.2.0.8", "V3.2.10", "3.2.10", true},
        {"3.2.0.80", "V3.2.10", "3.2.10", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateDue(c.fileVersion, c.sysVer, c.platform), c.due)
            << c.fileVersion << " " << c.sysVer << " " << c.platform;
    }
}

TEST(UpdateRules, WhichListedFilesAreFetched) {
    const auto entry = [](const char* path, qint64 size, bool forced) {
        return TUpdateEntry{QString::fromUtf8(path), size, forced, QByteArray(32, '\0')};
    };
    const struct {
        TUpdateEntry entry;
        std::optional<qint64> installed;
        TFetchDecision decision;
    } cases[] = {
        {entry("a.dat", 10, false), 10, TFetchDecision::SkipCurrent},
        {entry("a.dat", 10, false), 11, TFetchDecision::Fetch},
        {entry("a.dat", 10, false), std::nullopt, TFetchDecision::Fetch},
        {entry("a.dat", 10, true), 10, TFetchDecision::Fetch},
        {entry("bin/TalliskPro.exe", 10, true), 10, TFetchDecision::SkipOtherProgram},
        {entry("tallisk.EXE", 10, true), 10, TFetchDecision::Fetch},  // this program itself
        {entry("TalliskPro.exe", 10, false), 3, TFetchDecision::Fetch},
        {entry("tallisk-cli", 10, true), 10, TFetchDecision::Fetch},
    };
    for (const auto& c : cases) {
        // With the program named Tallisk.exe, its own file matches regardless of case and is
        // fetched when forced. The forced bin/TalliskPro.exe at the installed size is skipped as
        // another program, while TalliskPro.exe with a different size is fetched.
        EXPECT_EQ(DecideFetch(c.entry, c.installed, QStringLiteral("Tallisk.exe")), c.decision)
            << c.entry.path.toStdString();
    }
}

}  // namespace
}  // namespace tallisk
