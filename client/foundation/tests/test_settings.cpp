#include "foundation/settings.h"

#include "foundation/globals.h"
#include "foundation/log.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tallisk {
namespace {

using testing::InstallFolderTest;

struct ReadCase {
    const char* name;
    const char* config;  // nullptr: no config.ini at all
    const char* section;
    const char* key;
    const char* defaultValue;
    const char* expected;
};

const ReadCase kReadCases[] = {
    {"NoFileGivesDefault", nullptr, "SYSTEM", "MatchingThreshold", "4", "4"},
    {"SectionAndKeyIgnoreCase", "[system]\r\nmatchingthreshold=7\r\n", "SYSTEM",
     "MatchingThreshold", "4", "7"},
    {"SystemAndSYSTEMAreOneSection", "[System]\nClientType=3\n", "SYSTEM", "CLIENTTYPE", "0", "3"},
    {"EmptyValueIsEmptyText", "[USER]\nUSERPWD=\n", "USER", "USERPWD", "x", ""},
    {"MissingKeyGivesDefault", "[USER]\nUSERID=ann\n", "USER", "USERPWD", "x", "x"},
    {"BlanksAndQuotesAroundValue", "[WEB]\nURL =  \"http://h/ws\"  \n", "WEB", "URL", "",
     "http://h/ws"},
    {"KeyOfAnotherSectionNotTaken", "[WEB]\nMAIN=9\n[VERSION]\nOTHER=1\n", "VERSION", "MAIN", "?",
     "?"},
    {"CommentLineIsNoKey", "[VERSION]\n;MAIN=3\n", "VERSION", "MAIN", "?", "?"},
    {"FirstOfRepeatedKeys", "[A]\nk=1\nk=2\n", "A", "k", "", "1"},
    {"ByteOrderMarkSkipped", "\xEF\xBB\xBF[A]\nk=v\n", "A", "k", "", "v"},
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadStringCases : public InstallFolderTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadStringCases, ReadsAsWindowsIniFunctions) {
    const ReadCase& c = GetParam();
    if (c.config != nullptr) {
        writeConfig(c.config);
    }
    EXPECT_EQ(ReadString(c.section, c.key, c.defaultValue), QString::fromUtf8(c.expected));
    EXPECT_EQ(QFile::exists(SettingsFileName()), c.config != nullptr) << "a read never creates it";
}

INSTANTIATE_TEST_SUITE_P(Table, ReadStringCases, ::testing::ValuesIn(kReadCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

class SettingsCache : public InstallFolderTest {};

TEST_F(SettingsCache, DefaultOfFirstReadIsCachedForLaterReads) {
    EXPECT_EQ(ReadString("SYSTEM", "MatchingThreshold", "4"), "4");
    EXPECT_EQ(ReadString("system", "matchingthreshold", "9"), "4");
    writeConfig("[SYSTEM]\nMatchingThreshold=6\n");
    EXPECT_EQ(ReadString("SYSTEM", "MatchingThreshold", "4"), "4") << "the file is not read again";
}

TEST_F(SettingsCache, WrittenValueIsReadBackFromCacheAndFile) {
    EXPECT_EQ(ReadString("SYSTEM", "MatchingThreshold", "4"), "4");
    WriteString("SYSTEM", "MatchingThreshold", "0");
    EXPECT_EQ(ReadString("SYSTEM", "MatchingThreshold", "4"), "0");
    ClearSettingsCache();
    EXPECT_EQ(ReadString("SYSTEM", "MatchingThreshold", "4"), "0");
}

TEST_F(SettingsCache, EmptyValueRemovesEntryAndStaysInFile) {
    writeConfig("[USER]\r\nUSERID=ann\r\nUSERPWD=secret\r\n");
    EXPECT_EQ(ReadString("USER", "USERPWD", ""), "secret");
    WriteString("USER", "USERPWD", "");
    EXPECT_EQ(readFile(SettingsFileName()), "[USER]\r\nUSERID=ann\r\nUSERPWD=\r\n");
    EXPECT_EQ(ReadString("USER", "USERPWD", "default"), "") << "read from the file, not cached";
}

TEST_F(SettingsCache, EmptyResultIsNotCached) {
    writeConfig("[A]\nk=\n");
    EXPECT_EQ(ReadString("A", "k", "d"), "");
    writeConfig("[A]\nk=now\n");
    EXPECT_EQ(ReadString("A", "k", "d"), "now");
}

class SettingsWrite : public InstallFolderTest {};

TEST_F(SettingsWrite, KeepsEveryOtherLineOfTheFile) {
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* value;
        const char* expected;
    };
    const char* original =
        "; settings of the workstation\r\n"
        "[WEB]\r\n"
        "URL=http://h/ws\r\n"
        "\r\n"
        "[system]\r\n"
        "; look\r\n"
        "UIStyle=0\r\n"
        "\r\n"
        "[OSS]\r\n"
        "Bucket=b\r\n";
    const Case cases[] = {
        {"ReplacesKeyOfOtherCase", "SYSTEM", "uistyle", "1",
         "; settings of the workstation\r\n[WEB]\r\nURL=http://h/ws\r\n\r\n[system]\r\n; look\r\n"
         "UIStyle=1\r\n\r\n[OSS]\r\nBucket=b\r\n"},
        {"AddsKeyAtEndOfSection", "System", "MainWidth", "1032",
         "; settings of the workstation\r\n[WEB]\r\nURL=http://h/ws\r\n\r\n[system]\r\n; look\r\n"
         "UIStyle=0\r\nMainWidth=1032\r\n\r\n[OSS]\r\nBucket=b\r\n"},
        {"AddsSectionAtEnd", "THREAD", "UPCOUNT", "2",
         "; settings of the workstation\r\n[WEB]\r\nURL=http://h/ws\r\n\r\n[system]\r\n; look\r\n"
         "UIStyle=0\r\n\r\n[OSS]\r\nBucket=b\r\n\r\n[THREAD]\r\nUPCOUNT=2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfig(original);
        ClearSettingsCache();
        WriteString(c.section, c.key, c.value);
        EXPECT_EQ(readFile(SettingsFileName()), QByteArray(c.expected));
    }
}

TEST_F(SettingsWrite, FirstWriteCreatesFile) {
    WriteString("VERSION", "MAIN", "3.2.1");
    EXPECT_EQ(readFile(SettingsFileName()), "[VERSION]\r\nMAIN=3.2.1\r\n");
}

TEST_F(SettingsWrite, LineBreakInValueCannotAddKeys) {
    WriteString("SYSTEM", "LastSync", "1\r\n[OSS]\r\nAccessKeySecret=forged");
    ClearSettingsCache();
    EXPECT_EQ(ReadString("OSS", "AccessKeySecret", "none"), "none");
    EXPECT_EQ(ReadString("SYSTEM", "LastSync", ""), "1  [OSS]  AccessKeySecret=forged");
}

TEST_F(SettingsWrite, UnreadableFileIsLoggedAndLeftAlone) {
    ASSERT_TRUE(QDir().mkpath(SettingsFileName()));  // a folder where the file should be
    EXPECT_EQ(ReadString("SYSTEM", "debug", "0"), "");
    WriteString("SYSTEM", "debug", "1");
    EXPECT_EQ(loggedLines("[ReadString][Error]").size(), 1);
    EXPECT_EQ(loggedLines("[WriteString][Error]").size(), 1);
    EXPECT_TRUE(QFileInfo(SettingsFileName()).isDir());
}

// A damaged config.ini: each line that cannot be read is named, left out of
// every lookup, and the rest reads as usual.
TEST_F(SettingsWrite, DamagedLinesAreReportedAndTheRestIsRead) {
    static const char kJunk[] = "[WEB]\nURL=http://h/ws\n\x01\x02\x00\x7f";
    struct Case {
        const char* name;
        QByteArray config;
        const char* problem;  // in the one report, "" when the file is whole
    } const cases[] = {
        {"Whole", "[WEB]\r\n; note\r\n# note\r\n\r\nURL=http://h/ws\r\n", ""},
        {"CutLine", "[WEB]\nURL=http://h/ws\nUPCOU", "line 3: neither a section"},
        {"BinaryJunk", QByteArray::fromRawData(kJunk, sizeof kJunk - 1),
         "line 3: control characters"},
        {"NotUtf8", "[WEB]\nURL=http://h/ws\nName=\xC0\xFF\n", "not UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfig(c.config);
        ClearSettingsCache();
        DiscardPendingLog();
        const QStringList problems = SettingsFileProblems();
        if (*c.problem == 0) {
            EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
        } else {
            ASSERT_EQ(problems.size(), 1) << problems.join('\n').toStdString();
            EXPECT_TRUE(problems.front().contains(c.problem)) << problems.front().toStdString();
            EXPECT_EQ(loggedLines("[ReadString][Error]").size(), 1);
        }
        EXPECT_EQ(ReadString("WEB", "URL", ""), "http://h/ws");
    }
}

class SectionValues : public InstallFolderTest {};

TEST_F(SectionValues, ReadsKeyLinesOfOneSection) {
    ASSERT_TRUE(QDir(home()).mkpath("DOWNLOADS"));
    QFile file(home() + "DOWNLOADS/UpdateList.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "[INFO]\nVer=2\n[filelist]\ntallisk=bin/tallisk,1\n; note\nconfig.ini=config.ini,0\n");
    file.close();

    QStringList values{"left over"};
    EXPECT_TRUE(ReadSectionValues("DOWNLOADS/UpdateList.ini", "FILELIST", values));
    EXPECT_EQ(values, QStringList({"tallisk=bin/tallisk,1", "config.ini=config.ini,0"}));

    EXPECT_FALSE(ReadSectionValues("DOWNLOADS/UpdateList.ini", "MISSING", values));
    EXPECT_TRUE(values.isEmpty());
    EXPECT_FALSE(ReadSectionValues("DOWNLOADS/None.ini", "FILELIST", values));
}

}  // namespace
}  // namespace tallisk
