/*
 * Tests the diagnostics log. Its path lies below LOCALAPPDATA, and its folder is created. Each Log
 * call writes one time-stamped, CRLF-ended line with host names replaced by server labels and line
 * breaks folded into spaces. Once the log is above DiagnosticsLogLimit it is rotated to a
 * .previous file. The first write runs a single sanitising pass over existing logs. Concurrent
 * writers produce whole lines, and failures are swallowed. The fixture points LOCALAPPDATA at the
 * test folder and installs a known server table, so paths and labels are predictable. Lines reads
 * a log back as its CRLF-separated lines.
 */
#include "shell/Diagnostics.h"
#include "ScopedEnvironment.h"
#include "ScopedServerTable.h"
#include "TestFiles.h"
#include "TestServerHosts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <thread>
#include <vector>

namespace {

// Points the process's log at a fresh folder and the server table at known hosts.
class DiagnosticsTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // The private members are already constructed when SetUp runs, so LOCALAPPDATA is set
        // before any test builds a log.
        FLocalAppData.Set(Folder().toUtf8());
        LogPath = Folder() + QStringLiteral("/QelbixUpdater/diagnostics.log");
    }
    // Requires the text to be empty or to end in CRLF, drops that final CRLF and splits the rest,
    // so an empty file gives no lines rather than one empty line.
    QStringList Lines(const QString& path) const
    {
        QString text = QString::fromUtf8(ReadBytes(path));
        EXPECT_TRUE(text.isEmpty() || text.endsWith(QStringLiteral("\r\n")));
        text.chop(2);
        return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
    }

    QString LogPath;

private:
    ScopedServerTable FServers{test_hosts::All, 80};
    ScopedEnvironment FLocalAppData{"LOCALAPPDATA"};
};

TEST_F(DiagnosticsTest, PathIsBelowLocalAppDataAndItsFolderIsCreated)
{
    EXPECT_EQ(DiagnosticsLogPath(), LogPath);
    EXPECT_TRUE(QFileInfo(QFileInfo(LogPath).absolutePath()).isDir());
}

TEST_F(DiagnosticsTest, OneStampedLineWithHostsLabelledAndBreaksFolded)
{
    TDiagnosticsLog log;
    const QDateTime before = QDateTime::currentDateTime();
    // A mixed-case host name, a bare IP address and a second name, with a CRLF inside the message.
    log.Log(QStringLiteral("download host=SCRIPTS.Test.Example file=a.dll\r\nnext 192.0.2.77 and mirror.test.example"));
    const QDateTime after = QDateTime::currentDateTime();
    const QStringList lines = Lines(LogPath);
    ASSERT_EQ(lines.size(), 1);
    const QRegularExpression form(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}) (.*)$"));
    const auto match = form.match(lines[0]);
    ASSERT_TRUE(match.hasMatch()) << lines[0].toStdString();
    // Hosts are matched whatever their case, and the CRLF became two spaces, so the line stays
    // single.
    EXPECT_EQ(match.captured(2), QStringLiteral("download host=Server 1 file=a.dll  next Server 2 and Server 3"));
    const QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The stamp has whole seconds: it lies between the second before the call and the one after.
    EXPECT_GE(stamp, before.addMSecs(-before.time().msec()));
    EXPECT_LE(stamp, after);
}

TEST_F(DiagnosticsTest, RotatesOnlyAboveTheLimit)
{
    TDiagnosticsLog log;
    log.Log(QStringLiteral("first"));  // creates the folder and passes the sanitising
    // Fills the log to exactly the limit, so the next write starts at the limit.
    WriteBytes(LogPath, QByteArray(DiagnosticsLogLimit, 'a'));
    WriteBytes(LogPath + QStringLiteral(".previous"), "older previous");

    log.Log(QStringLiteral("at the limit"));  // exactly 524,288 bytes: no rotation
    EXPECT_EQ(ReadBytes(LogPath + QStringLiteral(".previous")), QByteArray("older previous"));
    const qint64 grown = QFileInfo(LogPath).size();
    // A write at exactly the limit appends instead of rotating, and leaves the file above the
    // limit.
    EXPECT_GT(grown, DiagnosticsLogLimit);

    log.Log(QStringLiteral("above the limit"));  // the file now holds more: rotate first
    // The whole grown log replaced the old .previous, and the new line went into a fresh file.
    EXPECT_EQ(QFileInfo(LogPath + QStringLiteral(".previous")).size(), grown);
    const QStringList lines = Lines(LogPath);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" above the limit")));
}

TEST_F(DiagnosticsTest, FirstCallSanitisesOldLogsAndLeavesCleanOnesUntouched)
{
    QDir().mkpath(QFileInfo(LogPath).absolutePath());
    // This text holds no host name, so sanitising must leave it as it is; the .previous file holds
    // a raw host that must become a label.
    const QByteArray clean = "\xEF\xBB\xBF" "2026-01-01 10:00:00 complete host=Server 2 bytes=1\r\n";
    WriteBytes(LogPath, clean);
    WriteBytes(LogPath + QStringLiteral(".previous"), "2026-01-01 09:00:00 download host=Bot.Test.Example\r\n");
    // The old time stamp lets the last check show that a clean file is not rewritten.
    SetModificationTime(LogPath, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    const QDateTime cleanTime = QFileInfo(LogPath).lastModified();

    TDiagnosticsLog log;
    log.Log(QStringLiteral("x"));
    // The new line is appended after the untouched clean content.
    EXPECT_TRUE(ReadBytes(LogPath).startsWith(clean));
    EXPECT_EQ(ReadBytes(LogPath + QStringLiteral(".previous")), QByteArray("2026-01-01 09:00:00 download host=Server 1\r\n"));

    // The pass runs once per log: a host written later by another program stays.
    WriteBytes(LogPath + QStringLiteral(".previous"), "bot.test.example");
    log.Log(QStringLiteral("y"));
    EXPECT_EQ(ReadBytes(LogPath + QStringLiteral(".previous")), QByteArray("bot.test.example"));
    // The sanitising pass leaves no temporary files behind in the log folder.
    EXPECT_TRUE(QDir(QFileInfo(LogPath).absolutePath()).entryList({QStringLiteral("*.sanitize-*")}).isEmpty());

    // An untouched file keeps its bytes and time stamp.
    WriteBytes(LogPath, clean);
    SetModificationTime(LogPath, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    // Called directly, so the check covers the sanitiser alone and not the log's once-only pass.
    SanitizeLogFile(LogPath);
    EXPECT_EQ(ReadBytes(LogPath), clean);
    EXPECT_EQ(QFileInfo(LogPath).lastModified(), cleanTime);
}

TEST_F(DiagnosticsTest, ThreadsLoggingAtOnceWriteWholeLines)
{
    TDiagnosticsLog log;
    // Four threads each write 200 long lines at once; any interleaving inside a line would break
    // the pattern below.
    constexpr int Threads = 4;
    constexpr int LinesPerThread = 200;
    const QString payload(300, u'z');
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t) {
        // t is captured by value so each thread keeps its own number; log and payload are shared
        // by reference.
        writers.emplace_back([&, t] {
            for (int i = 0; i < LinesPerThread; ++i)
                log.Log(QStringLiteral("thread=%1 line=%2 %3").arg(t).arg(i).arg(payload));
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    const QStringList lines = Lines(LogPath);
    ASSERT_EQ(lines.size(), Threads * LinesPerThread);
    // Date, time, then the exact message; a split or merged line fails either this match or the
    // count above.
    const QRegularExpression whole(QStringLiteral("^\\S+ \\S+ thread=\\d line=\\d+ z{300}$"));
    for (const QString& line : lines)
        ASSERT_TRUE(whole.match(line).hasMatch()) << line.left(80).toStdString();
}

TEST_F(DiagnosticsTest, FailuresAreSwallowed)
{
    // The log folder's place is taken by a file: nothing can be written, nothing is raised.
    WriteBytes(Folder() + QStringLiteral("/QelbixUpdater"), "not a folder");
    TDiagnosticsLog log;
    log.Log(QStringLiteral("lost"));
    // The free function must swallow the same failure.
    LogDiagnostics(QStringLiteral("lost too"));
    EXPECT_EQ(ReadBytes(Folder() + QStringLiteral("/QelbixUpdater")), QByteArray("not a folder"));
}

TEST_F(DiagnosticsTest, EmptyVariableWritesBelowTheCurrentFolder)
{
    // Set directly, because the fixture's member is private. With an empty value the log goes to a
    // relative path, and the current folder is the test folder, so LogPath still matches.
    qputenv("LOCALAPPDATA", "");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Folder()));
    TDiagnosticsLog log;
    log.Log(QStringLiteral("relative"));
    // The current folder is restored right after the write, so later tests run where they started.
    QDir::setCurrent(previous);
    EXPECT_EQ(Lines(LogPath).size(), 1);
}

}  // namespace
