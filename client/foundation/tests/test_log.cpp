/*
 * Tests the log module: the line format, cutting long values and messages, the pending buffer, and
 * flushing it to one file per day. WriteLog adds lines to a pending buffer shared by all callers;
 * PendingLogLines reads it and DiscardPendingLog empties it. FlushLogOn writes the buffer to the
 * file named for the given day. It keeps lines when the file fails, but drops them when the folder
 * cannot be made. Fixtures built on InstallFolderTest give each test its own home folder. A last
 * test deletes dated log files older than sixty days.
 */
#include "foundation/log.h"

#include "foundation/errors.h"
#include "foundation/globals.h"
#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <thread>
#include <vector>

namespace tallisk {
namespace {

using testing::InstallFolderTest;

TEST(LogLine, Format) {
    // A fixed time makes the whole expected line exact.
    const QDateTime time(QDate(2019, 11, 5), QTime(8, 14, 3));
    struct Case {
        const char* name;
        const char* source;
        int level;
        const char* expected;
    } const cases[] = {
        {"Error", "TDM.RunSQL", 1, "[2019-11-05 08:14:03] [TDM.RunSQL][Error]msg"},
        {"Info", "ReadString", 0, "[2019-11-05 08:14:03] [ReadString][Info]msg"},
        {"OtherLevelHasNoText", "X", 7, "[2019-11-05 08:14:03] [X][]msg"},
        {"SourceTrimmed", "  AliOssPutFile \t", 0,
         "[2019-11-05 08:14:03] [AliOssPutFile][Info]msg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatLogLine(time, c.source, "msg", c.level), QString::fromUtf8(c.expected));
    }
}

TEST(LogLine, LongValuesAndMessagesAreCut) {
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        const char* name;
        QString value;
        QString shown;
    } const cases[] = {
        {"Short", "http://platform.example/ws", "http://platform.example/ws"},
        {"ExactlyTheLimit", QString(200, u'a'), QString(200, u'a')},
        {"OneOver", QString(201, u'a'), QString(200, u'a') + "…"},
        {"SurrogatePairKeptWhole", QString(199, u'a') + emoji + "b", QString(199, u'a') + "…"},
        {"TenMegabyteUrl", "http://x/" + QString(10 * 1024 * 1024, u'a'),
         "http://x/" + QString(191, u'a') + "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShownValue(c.value), c.shown);
    }

    // Whatever a caller passes, a log line stays short enough to read.
    DiscardPendingLog();
    const QString huge = "answer: " + QString(10 * 1024 * 1024, u'x');
    WriteLog("TWebServiceClass.userLogin", huge, LogError);
    WriteLog("Short", QString(kMaxLogMessageChars, u'y'), LogInfo);
    const QStringList lines = PendingLogLines();
    DiscardPendingLog();
    ASSERT_EQ(lines.size(), 2);
    // The line stays within the message limit plus room for the time, source, level and note.
    EXPECT_LT(lines[0].size(), kMaxLogMessageChars + 100);
    EXPECT_TRUE(lines[0].contains("][Error]answer: xxx"));
    // The note counts characters past kMaxLogMessageChars. A message of exactly that length, as on
    // the next write, gets no note.
    EXPECT_TRUE(lines[0].endsWith(
        QStringLiteral("… (%1 more characters left out)").arg(huge.size() - kMaxLogMessageChars)))
        << lines[0].right(60).toStdString();
    EXPECT_TRUE(lines[1].endsWith("[Short][Info]" + QString(kMaxLogMessageChars, u'y')));
}

class LogFlush : public InstallFolderTest {
  protected:
    // Each day's file is named yyyy-MM-dd.log, directly under LogFolder(), joined without an added
    // separator.
    QString dayFile(const QDate& day) const {
        return LogFolder() + day.toString("yyyy-MM-dd") + ".log";
    }
    const QDate day1{2026, 3, 1};
    const QDate day2{2026, 3, 2};
};

TEST_F(LogFlush, EmptyBufferCreatesNothing) {
    FlushLogOn(day1);
    // With nothing pending, not even the log folder is created.
    EXPECT_FALSE(QFileInfo::exists(LogFolder()));
}

TEST_F(LogFlush, SameDayAppendsAndNextDayStartsNewFile) {
    WriteLog("A", "one", LogInfo);
    WriteLog("B", "two\r\n ", LogError);  // the block's trailing blanks are trimmed
    FlushLogOn(day1);
    WriteLog("C", "three", LogInfo);
    FlushLogOn(day1);
    WriteLog("D", "written before midnight", LogInfo);
    // These lines go to day2's file although written before it, because the file follows the day
    // passed to the flush.
    FlushLogOn(day2);

    const QList<QByteArray> first = readFile(dayFile(day1)).split('\n');
    // Lines end in CR LF, so splitting on '\n' leaves '\r' at each end and one empty piece after
    // the last.
    ASSERT_EQ(first.size(), 4);  // three lines and the empty rest after the last CR LF
    EXPECT_TRUE(first[0].endsWith("[A][Info]one\r"));
    EXPECT_TRUE(first[1].endsWith("[B][Error]two\r"));
    EXPECT_TRUE(first[2].endsWith("[C][Info]three\r"));
    EXPECT_TRUE(readFile(dayFile(day2)).endsWith("[D][Info]written before midnight\r\n"));
    EXPECT_TRUE(PendingLogLines().isEmpty());
}

TEST_F(LogFlush, FailedWriteRaisesAndKeepsLines) {
    ASSERT_TRUE(QDir().mkpath(dayFile(day1)));  // a folder where the file should be
    WriteLog("A", "kept", LogInfo);
    // When the file fails, EInOutError is raised and the line stays pending, so the flush after
    // the obstacle goes writes it.
    EXPECT_THROW(FlushLogOn(day1), EInOutError);
    EXPECT_EQ(PendingLogLines().size(), 1);

    ASSERT_TRUE(QDir(dayFile(day1)).removeRecursively());
    FlushLogOn(day1);
    EXPECT_TRUE(readFile(dayFile(day1)).endsWith("[A][Info]kept\r\n"));
}

// A log that cannot be written (a full disk) keeps only its newest lines, and
// the flush that finally works says how many went.
TEST_F(LogFlush, UnwritableLogKeepsItsNewestLinesWithinBound) {
    // Ten lines past the bound are written with no flush between, so the oldest have to go.
    for (qsizetype i = 0; i < kMaxPendingLogLines + 10; ++i) {
        WriteLog("A", QString::number(i), LogInfo);
    }
    const QStringList pending = PendingLogLines();
    EXPECT_LE(pending.size(), kMaxPendingLogLines);
    EXPECT_TRUE(pending.last().endsWith(QString::number(kMaxPendingLogLines + 9)));
    // The number dropped is taken from what remains, since the bound only promises at most
    // kMaxPendingLogLines.
    const qsizetype dropped = kMaxPendingLogLines + 10 - pending.size();
    FlushLogOn(day1);
    const QByteArray text = readFile(dayFile(day1));
    EXPECT_TRUE(text.contains(QStringLiteral("%1 earlier lines left out").arg(dropped).toUtf8()));
    EXPECT_TRUE(text.endsWith("[A][Info]" + QByteArray::number(kMaxPendingLogLines + 9) + "\r\n"));
}

TEST_F(LogFlush, FolderThatCannotBeCreatedDiscardsBlock) {
    // A file takes the log folder's path, so the folder cannot be made. Unlike the file failure
    // above, the flush raises nothing and the block is gone.
    QFile blocker(home() + "ZELK_Log");  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    WriteLog("A", "lost", LogInfo);
    EXPECT_NO_THROW(FlushLogOn(day1));
    EXPECT_TRUE(PendingLogLines().isEmpty());
}

TEST_F(LogFlush, AppendWithoutCreateFlagNeedsFolder) {
    const QString folder = home() + "missing";
    try {
        // With false as the last argument the folder is not created, so the error names it; the
        // check below shows no folder appears as a side effect.
        AppendTextLine(folder + "/x.log", "line", false);
        FAIL() << "no error raised";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("文件夹不存在:") + folder);
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(LogFlush, LinesFromManyThreadsAreAllKept) {
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    // Four threads write 500 lines each. Each of the 2000 lines must reach the file, so any write
    // lost between threads shows as fewer CR LF.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                WriteLog(QString("T%1").arg(t), QString::number(i), LogInfo);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    FlushLogOn(day1);
    EXPECT_EQ(readFile(dayFile(day1)).count("\r\n"), kThreads * kLines);
}

class LogRetention : public InstallFolderTest {
  protected:
    void touch(const QString& relative) const {
        // Creates an empty file under LogFolder(), with any sub-folders its path needs.
        const QString path = LogFolder() + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    bool exists(const QString& relative) const { return QFileInfo::exists(LogFolder() + relative); }
};

TEST_F(LogRetention, DeletesDatedFilesOlderThanSixtyDays) {
    struct Case {
        const char* name;
        QDate today;
        bool oldKept;
    } const cases[] = {
        {"SixtyDaysKept", QDate(2019, 3, 2), true},
        {"SixtyOneDaysDeleted", QDate(2019, 3, 3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        touch("2019-01-01.log");
        touch("archive/2019-01-01.log");
        touch("notes.log");
        // Only names that read as a date with a .log ending are aged; the .txt file stays even
        // though it is the oldest.
        touch("2018-01-01.txt");
        touch("2019-03-01.log");
        DeleteExpiredLogFiles(c.today);
        EXPECT_EQ(exists("2019-01-01.log"), c.oldKept);
        EXPECT_EQ(exists("archive/2019-01-01.log"), c.oldKept) << "sub-folders are searched";
        EXPECT_TRUE(exists("notes.log")) << "a name that is not a date is kept";
        EXPECT_TRUE(exists("2018-01-01.txt"));
        EXPECT_TRUE(exists("2019-03-01.log"));
    }
}

}  // namespace
}  // namespace tallisk
