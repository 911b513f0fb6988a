#include "shell/LocalSettingsUnit.h"
#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <random>

namespace {

constexpr int BoundMs = 60000;

class SettingsCrashSafetyTest : public TempFolderTest {};

// Reads the writer's lines: whether it said "ready", and the highest round it has saved.
void ReadWriterLines(QProcess& writer, bool& ready, int& saved)
{
    while (writer.canReadLine()) {
        const QByteArray line = writer.readLine().trimmed();
        if (line == "ready")
            ready = true;
        else if (line.startsWith("saved "))
            saved = std::max(saved, line.mid(6).toInt());
    }
}

// A writer killed at random moments always leaves a complete settings file behind: the file on
// disk is the previous or the next whole version, never a mix or a torn write, and it holds at
// least every save a writer had finished. The first writer is killed only after a save of its
// own, so there is a file to lose however slow the disk is; on such a disk the later kills fall
// into saves all the more often.
TEST_F(SettingsCrashSafetyTest, KilledWriterLeavesACompleteFile)
{
    const QString config = PathOf(QStringLiteral("Settings/updaterConfig.xml"));
    std::mt19937 random(12345);
    int saved = 0;
    for (int kill = 0; kill < 15; ++kill) {
        SCOPED_TRACE(kill);
        QProcess writer;
        writer.start(QStringLiteral(SETTINGS_WRITER_CHILD), {config});
        ASSERT_TRUE(writer.waitForStarted(BoundMs));
        bool ready = false;
        const int before = saved;
        const QDeadlineTimer deadline(BoundMs);
        while ((!ready || (kill == 0 && saved == before)) && !deadline.hasExpired()) {
            writer.waitForReadyRead(10);
            ReadWriterLines(writer, ready, saved);
        }
        ASSERT_TRUE(ready);
        ASSERT_TRUE(kill > 0 || saved > 0) << "the first writer finished no save";
        QThread::msleep(random() % 60);
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished(BoundMs));
        ReadWriterLines(writer, ready, saved);

        TLocalSettings settings(config);  // raises if the file were torn
        const int round = settings.ReadInteger("Crash", "Round", 0);
        const QString padding = settings.ReadString("Crash", "Padding", {});
        EXPECT_GE(round, saved) << "a finished save was lost";
        EXPECT_TRUE(padding == QString(2000, u'p') + QString::number(round) ||
                    padding == QString(2000, u'p') + QString::number(round + 1))
            << "round " << round;
    }
}

// The window and the headless program write the one settings file at the same time: each write
// takes the other's in under the write lock, so no entry of either is lost.
TEST_F(SettingsCrashSafetyTest, TwoWritersAtOnceLoseNothing)
{
    const QString config = PathOf(QStringLiteral("Settings/updaterConfig.xml"));
    TLocalSettings created(config);
    constexpr int Count = 40;
    QProcess first;
    QProcess second;
    first.start(QStringLiteral(SETTINGS_WRITER_CHILD), {config, QStringLiteral("ignore"), QStringLiteral("first"), QString::number(Count)});
    second.start(QStringLiteral(SETTINGS_WRITER_CHILD), {config, QStringLiteral("ignore"), QStringLiteral("second"), QString::number(Count)});
    for (QProcess* writer : {&first, &second}) {
        // Eighty flushed saves, one after another under the lock: minutes where flushes are slow.
        ASSERT_TRUE(writer->waitForFinished(5 * BoundMs));
        ASSERT_EQ(writer->exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(writer->exitCode(), 0);
    }
    QStringList ignored;
    TLocalSettings(config).FilesToIgnore(QStringLiteral("en"), QStringLiteral("Pellix"), ignored);
    EXPECT_EQ(ignored.size(), 2 * Count);
    for (int i = 1; i <= Count; ++i) {
        EXPECT_TRUE(ignored.contains(QStringLiteral("first-%1").arg(i))) << i;
        EXPECT_TRUE(ignored.contains(QStringLiteral("second-%1").arg(i))) << i;
    }
    EXPECT_FALSE(QFile::exists(config + QStringLiteral(".lock")));
}

}  // namespace
