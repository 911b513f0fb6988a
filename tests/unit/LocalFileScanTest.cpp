/*
 * Tests RunLocalScan, which takes parallel lists of paths and checksum texts and returns one flag
 * per path saying whether that file needs updating. The cases fix its rules. A checksum text of
 * "0" only asks that the file exists, and any other text must equal the file's checksum text
 * character for character. An unreadable path aborts the whole scan with an exception naming it,
 * and when two paths fail the one earlier in the list is reported. The last test checks that the
 * scan keeps processing events while it waits and returns early once the application is marked as
 * terminating.
 */
#include "check/LocalFileScan.h"
#include "check/FileHash.h"
#include "platform/AppLifetime.h"
#include "platform/Exceptions.h"
#include "TestFiles.h"

#include <QTimer>

namespace {

class LocalFileScanTest : public TempFolderTest {};

TEST_F(LocalFileScanTest, MarksFilesByExistenceAndExactChecksumText)
{
    // The trailing number is the checksum text that the cases below expect for these nine bytes.
    WriteBytes(PathOf("digits"), "123456789");  // -873187034
    WriteBytes(PathOf("empty"), {});
    WriteBytes(PathOf("changed"), "other bytes");
    // Each case pairs a file name with a stored checksum text and the flag the scan must return;
    // "missing" and "" are never written, so they name absent paths.
    struct Case {
        const char* Name;
        const char* Hash;
        bool NeedsUpdate;
    } const cases[] = {
        {"digits", "-873187034", false},
        {"changed", "-873187034", true},
        {"empty", "0", false},          // "0" checks existence only
        {"changed", "0", false},
        {"missing", "0", true},
        {"missing", "-873187034", true},
        {"digits", "+-873187034", true},  // the comparison is textual
        {"empty", "00", true},
        {"empty", "+0", true},
        {"", "0", true},                // the folder itself is no file
    };
    QStringList paths;
    QStringList hashes;
    for (const Case& c : cases) {
        paths << PathOf(QString::fromLatin1(c.Name));
        hashes << QString::fromLatin1(c.Hash);
    }
    // Result i must belong to path i, so the scan has to keep list order.
    const QList<bool> marks = RunLocalScan(paths, hashes);
    ASSERT_EQ(marks.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(marks[i], cases[i].NeedsUpdate) << cases[i].Name << " / " << cases[i].Hash;
}

TEST_F(LocalFileScanTest, EmptyListGivesEmptyResult)
{
    EXPECT_TRUE(RunLocalScan({}, {}).isEmpty());
}

TEST_F(LocalFileScanTest, UnreadableFileStopsTheScanWithItsError)
{
    WriteBytes(PathOf("a"), "a");
    try {
        // The middle path cannot be read, so the scan must raise instead of returning flags; a
        // readable file on each side shows the failure is not lost among successes.
        RunLocalScan({PathOf("a"), QStringLiteral("/proc/self/mem"), PathOf("a")}, {"1", "1", "1"});
        FAIL() << "no error raised";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("/proc/self/mem"))) << error.what();
    }
}

TEST_F(LocalFileScanTest, LongListsReportTheFirstUnreadableFileInListOrder)
{
    WriteBytes(PathOf("digits"), "123456789");
    const QString unreadable = QStringLiteral("/proc/self/mem");
    // This spelling reaches the same file as the line above, so only the message text tells which
    // of the two entries was reported.
    const QString alsoUnreadable = QStringLiteral("/proc/self/task/../mem");
    const struct {
        int FirstBad;   // -1 for none
        int SecondBad;
        QString Expected;
    } cases[] = {{-1, -1, {}},          {10, 150, unreadable},        {-1, 150, alsoUnreadable}, {190, -1, unreadable},
                 {0, 1, unreadable},    {101, 100, alsoUnreadable}};  // neighbours, likely taken by two threads at once
    // With no unreadable path, odd entries are the "digits" file with its matching checksum
    // (false) and even entries the absent "none" file (true). In the {101, 100} case the second
    // unreadable path sits at 100, earlier in the list, so its name must be reported even if 101
    // is read first.
    for (const auto& c : cases) {
        QStringList paths;
        QStringList hashes;
        for (int i = 0; i < 200; ++i) {
            paths << (i == c.FirstBad ? unreadable : i == c.SecondBad ? alsoUnreadable : i % 2 ? PathOf("digits") : PathOf("none"));
            hashes << QStringLiteral("-873187034");
        }
        try {
            const QList<bool> marks = RunLocalScan(paths, hashes);
            EXPECT_TRUE(c.Expected.isEmpty());
            for (int i = 0; i < 200; ++i)
                EXPECT_EQ(marks[i], i % 2 == 0) << i;
        } catch (const Exception& error) {
            EXPECT_FALSE(c.Expected.isEmpty());
            EXPECT_TRUE(error.Message().contains(c.Expected)) << error.what();
        }
    }
}

TEST_F(LocalFileScanTest, KeepsEventsFlowingAndStopsWhenTheApplicationEnds)
{
    // Many large-enough files so that the scan outlives a few 15 ms slices.
    QStringList paths;
    QStringList hashes;
    // Eight files of 1 MiB each, listed 2000 times, so hashing lasts long enough for the timer to
    // fire several times.
    const QByteArray block(1 << 20, 'x');
    for (int i = 0; i < 8; ++i) {
        WriteBytes(PathOf(QString::number(i)), block);
    }
    for (int round = 0; round < 2000; ++round) {
        paths << PathOf(QString::number(round % 8));
        // The test expects "1" never to equal these files' checksum text, so every entry the scan
        // reaches is marked true.
        hashes << QStringLiteral("1");
    }
    int timerTicks = 0;
    QTimer timer;
    // On the second tick the application is flagged as ending; ticks only arrive if the scan lets
    // the event loop run while it waits.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++timerTicks == 2)
            SetApplicationTerminating(true);
    });
    timer.start(1);
    const QList<bool> marks = RunLocalScan(paths, hashes);
    // Cleared again so the flag does not reach later tests in the same process.
    SetApplicationTerminating(false);
    EXPECT_GE(timerTicks, 2) << "events were not processed while waiting";
    ASSERT_EQ(marks.size(), paths.size());
    EXPECT_TRUE(marks.front());
    // The last entry comes back false, so entries the scan never reached keep a false mark.
    EXPECT_FALSE(marks.back()) << "the scan did not stop early";
}

}  // namespace
