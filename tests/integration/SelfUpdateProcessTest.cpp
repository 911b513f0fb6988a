/*
 * Runs the whole self-update across real processes: a loopback server serves a content folder, the
 * publisher program fills it, and an installed copy of the updater is started with its answer to
 * the offer preset to download. SetUp must run first, since it starts the server on a free port
 * and records the installed executable's bytes, which both tests compare against at the end.
 * Publish writes the new build and the helper into a source folder and runs the publisher over it.
 * RunOldUpdater then starts the old updater and records its process id, from which WorkFolder
 * derives the helper's temporary folder. Each test reads the id of the build left running from the
 * updater's log and ends that process itself.
 */
#include "HelperWorkspace.h"
#include "InstalledUpdater.h"
#include "TestFiles.h"
#include "UpdateServer.h"
#include "helper/UpdateHelper.h"
#include "selfupdate/SelfUpdateFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Upper bound, in milliseconds, for every wait on the publisher, a process or a log line in this
// file.
constexpr int BoundMs = 120000;

// An installed copy of the real updater, a newer build and the real update helper published by the
// publisher on the loopback server: the whole self-update across processes. The newer build is
// the real program with a line appended (its checksum differs, it runs the same); the build that
// fails to start is the helper tests' stand-in that exits at once.
class SelfUpdateProcessTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // The server is built over this folder, so it is created first; Publish later fills it
        // through the publisher.
        ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("content"))));
        Server = std::make_unique<TUpdateServer>(PathOf(QStringLiteral("content")));
        QString error;
        // Port 0 lets the system pick a free port; Server->Port() then hands the real one to the
        // installed updater.
        ASSERT_TRUE(Server->Start(0, &error)) << error.toStdString();
        Updater = std::make_unique<TInstalledUpdater>(PathOf(QStringLiteral("root")), Server->Port());
        // The installed copy's bytes before any update; the rollback test expects exactly these
        // back in the executable.
        InstalledBytes = FileBytes(Updater->Executable());
        ASSERT_FALSE(InstalledBytes.isEmpty());
    }
    void TearDown() override
    {
        Updater.reset();
        Server->Stop();
    }
    // The publisher writes "/updater.xml" with the updater's files under their names on this
    // platform, without ".exe".
    void Publish(const QByteArray& newBuild)
    {
        const QString source = PathOf(QStringLiteral("source/updater"));
        ASSERT_TRUE(QDir().mkpath(source));
        // The new build goes under the updater's own name and the real helper program under
        // "updater"; the manifest checks at the end of Publish expect URLs for both.
        WriteBytes(source + QStringLiteral("/QelbixNet Updater"), newBuild);
        WriteBytes(source + QStringLiteral("/updater"), FileBytes(QStringLiteral(HELPER_PROGRAM)));
        QProcess publisher;
        publisher.start(QStringLiteral(PUBLISHER), {QStringLiteral("--source"), PathOf(QStringLiteral("source")), QStringLiteral("--content"),
                                                    PathOf(QStringLiteral("content"))});
        // A publisher that does not finish within the bound also fails here, because
        // waitForFinished then returns false; its standard error is shown either way.
        ASSERT_TRUE(publisher.waitForFinished(BoundMs) && publisher.exitCode() == 0) << publisher.readAllStandardError().toStdString();
        const QString manifest = QString::fromUtf8(ReadBytes(PathOf(QStringLiteral("content/updater.xml"))));
        ASSERT_TRUE(manifest.contains(QStringLiteral("url=\"/updater/QelbixNet Updater\""))) << manifest.toStdString();
        ASSERT_TRUE(manifest.contains(QStringLiteral("url=\"/updater/updater\""))) << manifest.toStdString();
    }
    // Runs the installed updater, which finds the newer build, is told to download it, starts the
    // helper and ends.
    void RunOldUpdater()
    {
        // The environment variable answers the self-update offer with download, so the run needs
        // no user input.
        Updater->Start({}, Updater->Environment({QStringLiteral("QELBIX_TEST_SELF_UPDATE_CHOICE=download")}));
        // Read right after the start, because QProcess reports a process id of 0 once the process
        // is no longer running.
        OldProcessId = Updater->Process().processId();
        EXPECT_EQ(Updater->WaitForEnd(BoundMs), 0) << "the updater ends with exit code 0 once the helper runs";
    }
    // Returns the first capture group of pattern in the updater's log as a number, or 0 when
    // nothing matches, so callers assert a value above 0.
    qint64 LoggedProcess(const QString& pattern) const
    {
        const QRegularExpressionMatch match = QRegularExpression(pattern).match(Updater->Log());
        return match.hasMatch() ? match.captured(1).toLongLong() : 0;
    }
    QString WorkFolder() const
    {
        // The helper's folder sits under the cache folder and is named from the old updater's
        // process id; both tests expect it gone at the end.
        return Updater->CacheFolder() + QStringLiteral("/QelbixUpdater/") + TSelfUpdateFolder::Name(OldProcessId);
    }

    std::unique_ptr<TUpdateServer> Server;
    std::unique_ptr<TInstalledUpdater> Updater;
    QByteArray InstalledBytes;
    qint64 OldProcessId = 0;
};

TEST_F(SelfUpdateProcessTest, AnInstalledCopyReplacesItselfWithTheNewerBuild)
{
    const QByteArray newBuild = InstalledBytes + "\nQELBIX-TEST-NEWER-BUILD\n";
    Publish(newBuild);
    RunOldUpdater();
    EXPECT_TRUE(Updater->Log().contains(QStringLiteral("self-update offered")));
    // The helper's lines carry the "update helper: " prefix in the same log the updater writes, so
    // one log shows the whole hand-over.
    ASSERT_TRUE(Updater->WaitForLog(QStringLiteral("update helper: update finished"), BoundMs)) << Updater->Log().toStdString();
    const qint64 newProcess = LoggedProcess(QStringLiteral("update helper: the new build runs as process (\\d+)"));
    ASSERT_GT(newProcess, 0);

    const QString log = Updater->Log();
    EXPECT_TRUE(log.contains(QStringLiteral("update helper: starting the new build with --update-ready=Local\\Qelbix-Ready-{")));
    EXPECT_TRUE(log.contains(QStringLiteral("self-update ready"))) << "the new build signalled its readiness";
    EXPECT_EQ(log.count(QStringLiteral("self-update offered")), 1) << "the new build does not offer itself again";
    EXPECT_EQ(FileBytes(Updater->Executable()), newBuild);
    EXPECT_TRUE(QFileInfo(Updater->Executable()).isExecutable());
    // A successful update leaves no backup copy next to the executable.
    EXPECT_FALSE(QFileInfo::exists(Updater->Executable() + QStringLiteral(".update-backup")));
    EXPECT_FALSE(QFileInfo::exists(WorkFolder())) << "the temporary folder is gone";
    // The new build is still running; it is ended through the id the helper logged, waiting up to
    // 30 s.
    EndProcessById(newProcess, 30000);
}

TEST_F(SelfUpdateProcessTest, ANewBuildThatExitsAtOnceIsRolledBack)
{
    // The helper workspace's build that exits at once becomes the published new build, so it ends
    // without signalling readiness.
    Publish(THelperWorkspace::BuildBytes("broken", "exit"));
    RunOldUpdater();
    ASSERT_TRUE(Updater->WaitForLog(QStringLiteral("update helper: ") + QString::fromLatin1(RolledBackMessage), BoundMs))
        << Updater->Log().toStdString();
    // After the rollback the helper starts the previous build again and logs its process id.
    const qint64 previous = LoggedProcess(QStringLiteral("update helper: the previous build runs as process (\\d+)"));
    ASSERT_GT(previous, 0);
    EXPECT_TRUE(Updater->Log().contains(QStringLiteral("update helper: the new build ended without signalling readiness")));
    EXPECT_EQ(FileBytes(Updater->Executable()), InstalledBytes) << "the previous build is back";
    // The count 2 waits for a second start line: the first from the old updater's own run, the
    // second from the previous build started again.
    EXPECT_TRUE(Updater->WaitForLog(QStringLiteral("updater started"), BoundMs, 2)) << "and runs again";
    EXPECT_FALSE(QFileInfo::exists(WorkFolder()));
    EndProcessById(previous, 30000);
}

}  // namespace
