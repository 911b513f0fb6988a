/*
 * Each test lays out a THelperWorkspace with an installed old build and a downloaded new one, runs
 * the update helper as its own process with arguments and sometimes environment variables, and
 * judges it only from outside. The evidence is its exit code and standard error, the installed
 * file's bytes, inode and permission bits, leftovers beside it and the private folder, the
 * launches the workspace recorded, and the helper's log. IdentityOf and ExpectUntouched together
 * prove that a refused run neither rewrote nor replaced the installed file.
 * QELBIX_HELPER_TEST_WAITS sets the helper's two waits: the first number bounds the wait for the
 * updater, the second the wait for readiness.
 */
#include "helper/UpdateHelper.h"
#include "platform/NamedEvent.h"
#include "platform/ProcessWatch.h"
#include "shell/UiLanguages.h"
#include "HelperWorkspace.h"
#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Upper bound for a whole helper run; a run that outlasts it counts as not finished.
constexpr int HelperBoundMs = 90000;

struct TFileIdentity {
    bool Exists = false;
    ino_t Inode = 0;
    int Mode = 0;
};

// lstat looks at the path itself, so a symbolic link is not followed; on failure the result has
// Exists false. Masking with 07777 keeps the permission bits plus setuid, setgid and sticky and
// drops the file-type bits, so a mode compares directly with 0750.
TFileIdentity IdentityOf(const QString& path)
{
    struct stat state {};
    if (::lstat(QFile::encodeName(path).constData(), &state) != 0)
        return {};
    return {true, state.st_ino, static_cast<int>(state.st_mode & 07777)};
}

struct THelperResult {
    bool Finished = false;
    int ExitCode = -1;
    QString Error;
};

// Finished is true only if the helper ended within HelperBoundMs without crashing; the exit code
// and standard error are read either way so a failing expectation can print them.
THelperResult Finish(QProcess& helper)
{
    THelperResult result;
    result.Finished = helper.waitForFinished(HelperBoundMs) && helper.exitStatus() == QProcess::NormalExit;
    result.ExitCode = helper.exitCode();
    result.Error = QString::fromLocal8Bit(helper.readAllStandardError());
    return result;
}

class UpdateHelperTest : public TempFolderTest {
protected:
    // The start is checked with EXPECT rather than ASSERT because gtest's fatal assertions only
    // work in functions returning void; a failed start then shows up as Finished false.
    THelperResult Run(const THelperWorkspace& workspace, const QStringList& arguments, const QStringList& environment = {})
    {
        QProcess helper;
        workspace.StartHelper(helper, arguments, environment);
        EXPECT_TRUE(helper.waitForStarted(30000));
        return Finish(helper);
    }

    // Equal bytes alone would not prove the file untouched, since an install by rename leaves a
    // new inode; so inode and permission bits are compared too, no backup or partial copy may
    // exist and no build may have been started.
    static void ExpectUntouched(const THelperWorkspace& workspace, const TFileIdentity& before, const QByteArray& bytes)
    {
        const TFileIdentity after = IdentityOf(workspace.Target());
        EXPECT_TRUE(after.Exists);
        EXPECT_EQ(after.Inode, before.Inode);
        EXPECT_EQ(after.Mode, before.Mode);
        EXPECT_EQ(FileBytes(workspace.Target()), bytes);
        EXPECT_FALSE(QFileInfo::exists(workspace.Target() + ".update-backup"));
        EXPECT_FALSE(QFileInfo::exists(workspace.Target() + ".update-part"));
        EXPECT_TRUE(workspace.Launches().isEmpty());
    }
};

// The helper waits for the updater to end before it touches anything, installs the new build
// with the old one's permission bits, starts it with a fresh readiness event and leaves nothing
// behind once the new build has signalled.
TEST_F(UpdateHelperTest, ReplacesTheUpdaterOnceItHasEndedAndStartsTheNewBuild)
{
    const THelperWorkspace workspace(Folder());
    const QByteArray oldBuild = THelperWorkspace::BuildBytes("old", "signal");
    const QByteArray newBuild = THelperWorkspace::BuildBytes("new", "signal");
    workspace.Install(oldBuild, 0750);
    ASSERT_TRUE(workspace.Download(newBuild));

    QProcess updater;
    // The updater runs as a real process; waiting for its first output makes sure it is up before
    // its process id is handed to the helper.
    updater.start(QStringLiteral(HELPER_TEST_OLD_UPDATER), {});
    ASSERT_TRUE(updater.waitForStarted(30000) && updater.waitForReadyRead(30000));
    QProcess helper;
    workspace.StartHelper(helper, workspace.Arguments(updater.processId()));
    ASSERT_TRUE(helper.waitForStarted(30000));

    // While the updater runs, the helper waits and has changed nothing.
    ASSERT_TRUE(workspace.WaitForLog(QStringLiteral("update helper: waiting for the updater (process %1) to end")
                                         .arg(updater.processId()),
                                     30000))
        << workspace.Log().toStdString();
    EXPECT_EQ(FileBytes(workspace.Target()), oldBuild);
    EXPECT_FALSE(QFileInfo::exists(workspace.Target() + ".update-backup"));
    EXPECT_EQ(helper.state(), QProcess::Running);

    // Closing the updater's input lets it end; only after that may the helper go on, so its result
    // is collected afterwards.
    updater.closeWriteChannel();
    ASSERT_TRUE(updater.waitForFinished(30000));
    const THelperResult result = Finish(helper);
    ASSERT_TRUE(result.Finished);
    EXPECT_EQ(result.ExitCode, heUpdated) << result.Error.toStdString() << workspace.Log().toStdString();

    EXPECT_EQ(FileBytes(workspace.Target()), newBuild);
    // The new build takes over the old one's 0750 rather than whatever mode the download had.
    EXPECT_EQ(IdentityOf(workspace.Target()).Mode, 0750);
    const QList<QStringList> launches = workspace.Launches();
    ASSERT_EQ(launches.size(), 1);
    EXPECT_EQ(launches[0].value(0), QStringLiteral("new"));
    ASSERT_EQ(launches[0].size(), 3);
    const QRegularExpression readySwitch(QStringLiteral(
        "^--update-ready=Local\\\\Qelbix-Ready-\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    EXPECT_TRUE(readySwitch.match(launches[0][2]).hasMatch()) << launches[0][2].toStdString();
    // section on the backslash keeps the text after Local\, e.g. "Qelbix-Ready-{…}"; signalling it
    // must fail because the event no longer exists once the helper has ended.
    EXPECT_FALSE(SignalNamedEvent(launches[0][2].section(u'\\', 1))) << "the readiness event outlived the helper";

    EXPECT_FALSE(QFileInfo::exists(workspace.Target() + ".update-backup"));
    EXPECT_FALSE(QFileInfo::exists(workspace.Target() + ".update-part"));
    EXPECT_FALSE(QFileInfo::exists(workspace.PrivateFolder()));
    const QString log = workspace.Log();
    // The log must show the updater's end before the line about keeping the current build.
    EXPECT_LT(log.indexOf("update helper: the updater has ended"), log.indexOf("update helper: kept the current build"));
    EXPECT_TRUE(log.contains("update helper: update finished")) << log.toStdString();
    EXPECT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
}

// A new build that exits at once, or that never signals, is stopped and replaced by the previous
// build, which is started with the switch that keeps it from offering the same update at once; the
// user is told in the interface language the helper was given. A download that is no program at
// all cannot even be started and goes the same way.
TEST_F(UpdateHelperTest, NewBuildThatDoesNotComeUpIsRolledBack)
{
    // Each case gives the new build's behaviour, the interface language index handed to the
    // helper, extra environment, whether the build can start at all and the reason the helper must
    // log. "never signals" sets WAITS=30000,1500, so readiness is given up after 1500 ms, the
    // number its reason quotes.
    const struct {
        const char* Name;
        QByteArray NewBuild;
        int Language;
        QStringList Environment;
        bool Starts;
        const char* Reason;
    } cases[] = {
        {"exits at once", THelperWorkspace::BuildBytes("new", "exit"), ulEnglish, {}, true,
         "update helper: the new build ended without signalling readiness"},
        {"never signals", THelperWorkspace::BuildBytes("new", "hang"), ulKorean, {"QELBIX_HELPER_TEST_WAITS=30000,1500"},
         true, "update helper: the new build did not signal readiness within 1500 ms"},
        {"not a program", "just some text\n", ulGreek, {}, false, "update helper: the new build could not be started: "},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own folder case0, case1, case2, so one case's leftovers cannot affect
        // the next.
        const THelperWorkspace workspace(PathOf(QStringLiteral("case%1").arg(round++)));
        const QByteArray oldBuild = THelperWorkspace::BuildBytes("old", "signal");
        workspace.Install(oldBuild, 0755);
        ASSERT_TRUE(workspace.Download(c.NewBuild));

        const THelperResult result = Run(workspace, workspace.Arguments(EndedProcessId(), c.Language), c.Environment);
        ASSERT_TRUE(result.Finished);
        EXPECT_EQ(result.ExitCode, heRolledBack) << workspace.Log().toStdString();
        EXPECT_EQ(FileBytes(workspace.Target()), oldBuild);
        EXPECT_EQ(IdentityOf(workspace.Target()).Mode, 0755);

        const QString log = workspace.Log();
        EXPECT_TRUE(log.contains("update helper: starting the new build with --update-ready=Local\\Qelbix-Ready-{"))
            << log.toStdString();
        // A build that never signals may be stopped before it has recorded its start on a busy
        // machine; the helper's own log names the process it started.
        const QRegularExpressionMatch started =
            QRegularExpression(QStringLiteral("update helper: the new build runs as process (\\d+);")).match(log);
        // Starts is false only for the text file, which never becomes a process; for the others
        // the logged process id is watched to prove the helper stopped the new build.
        ASSERT_EQ(started.hasMatch(), c.Starts) << log.toStdString();
        if (c.Starts) {
            const TProcessWatch newProcess(started.captured(1).toLongLong());
            EXPECT_TRUE(newProcess.Ended()) << "the new build still runs";
        }
        const QStringList oldLaunch = workspace.WaitForLaunch(QStringLiteral("old"), 30000);
        // The previous build is relaunched with --skip-self-update as its only entry after the
        // first two.
        EXPECT_EQ(oldLaunch.mid(2), QStringList{QStringLiteral("--skip-self-update")});

        // Standard error carries the rollback message translated into the given language while the
        // log keeps the English text; for non-English cases the translation must differ from the
        // English so the check cannot pass by accident.
        const QString message = TranslateTo(c.Language, QString::fromLatin1(RolledBackMessage));
        if (c.Language != ulEnglish) {
            EXPECT_NE(message, QString::fromLatin1(RolledBackMessage));
        }
        EXPECT_EQ(result.Error.trimmed(), message);
        EXPECT_TRUE(log.contains(QLatin1String(c.Reason))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("update helper: ") + QString::fromLatin1(RolledBackMessage))) << log.toStdString();
        EXPECT_FALSE(QFileInfo::exists(workspace.Target() + ".update-backup"));
        EXPECT_FALSE(QFileInfo::exists(workspace.PrivateFolder()));
    }
}

// Only a regular, non-empty file of the user's, not reached through a symbolic link, in a folder
// that only the user may enter, is installed; anything else leaves the installed updater as it was.
TEST_F(UpdateHelperTest, RefusesABuildThatIsNotAPrivateRegularFile)
{
    // Each case spoils the laid-out download in one way after Download succeeded, and names the
    // reason the helper must log for refusing it.
    const struct {
        const char* Name;
        std::function<void(const THelperWorkspace&)> Spoil;
        const char* Reason;
    } cases[] = {
        {"symbolic link",
         [this](const THelperWorkspace& w) {
             // The linked-to file holds a valid build, so only the link itself can be the reason
             // for refusing.
             WriteBytes(PathOf("elsewhere"), THelperWorkspace::BuildBytes("new", "signal"));
             QFile::remove(w.NewBuild());
             QFile::link(PathOf("elsewhere"), w.NewBuild());
         },
         "it is a symbolic link"},
        {"folder open to others", [](const THelperWorkspace& w) { ::chmod(QFile::encodeName(w.PrivateFolder()).constData(), 0755); },
         "its folder is a link or open to other users"},
        {"folder through a link",
         [this](const THelperWorkspace& w) {
             // The private folder is moved away and replaced by a link to it, so the path still
             // reaches the same file.
             QDir().rename(w.PrivateFolder(), PathOf("real-folder"));
             QFile::link(PathOf("real-folder"), w.PrivateFolder());
         },
         "its folder is a link or open to other users"},
        {"empty file", [](const THelperWorkspace& w) { WriteBytes(w.NewBuild(), {}); }, "it is empty"},
        {"named pipe",
         [](const THelperWorkspace& w) {
             QFile::remove(w.NewBuild());
             ::mkfifo(QFile::encodeName(w.NewBuild()).constData(), 0600);
         },
         "it is not a regular file"},
        {"folder", [](const THelperWorkspace& w) { QFile::remove(w.NewBuild()); QDir().mkdir(w.NewBuild()); },
         "it is not a regular file"},
        {"missing", [](const THelperWorkspace& w) { QFile::remove(w.NewBuild()); }, "it does not exist"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const THelperWorkspace workspace(PathOf(QStringLiteral("case%1").arg(round++)));
        const QByteArray oldBuild = THelperWorkspace::BuildBytes("old", "signal");
        workspace.Install(oldBuild, 0755);
        ASSERT_TRUE(workspace.Download(THelperWorkspace::BuildBytes("new", "signal")));
        c.Spoil(workspace);
        // The identity is taken after spoiling, right before the helper runs, which is what
        // ExpectUntouched compares against.
        const TFileIdentity before = IdentityOf(workspace.Target());

        const THelperResult result = Run(workspace, workspace.Arguments(EndedProcessId()));
        ASSERT_TRUE(result.Finished);
        EXPECT_EQ(result.ExitCode, heRefused);
        ExpectUntouched(workspace, before, oldBuild);
        const QString log = workspace.Log();
        EXPECT_TRUE(log.contains(QStringLiteral("update helper: refused the new build %1: %2")
                                     .arg(workspace.NewBuild(), QLatin1String(c.Reason))))
            << log.toStdString();
        // Every refusal also states that the installed updater was left as it was, and nothing
        // goes to standard error.
        EXPECT_TRUE(log.contains("the installed updater was not changed")) << log.toStdString();
        EXPECT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
    }
}

TEST_F(UpdateHelperTest, RefusesABuildInAFolderOfAnotherUser)
{
    const THelperWorkspace workspace(Folder());
    const QByteArray oldBuild = THelperWorkspace::BuildBytes("old", "signal");
    workspace.Install(oldBuild, 0755);
    ASSERT_TRUE(workspace.Download(THelperWorkspace::BuildBytes("new", "signal")));
    // Any uid other than the current one will do: 65534, unless that is the current user, then
    // 65533.
    const uid_t someoneElse = ::getuid() == 65534 ? 65533 : 65534;
    // Giving a folder away needs privileges the test may lack, so the test is skipped rather than
    // failed.
    if (::chown(QFile::encodeName(workspace.PrivateFolder()).constData(), someoneElse, static_cast<gid_t>(-1)) != 0)
        GTEST_SKIP() << "giving a folder to another user needs administrator rights";
    const TFileIdentity before = IdentityOf(workspace.Target());

    const THelperResult result = Run(workspace, workspace.Arguments(EndedProcessId()));
    ASSERT_TRUE(result.Finished);
    EXPECT_EQ(result.ExitCode, heRefused);
    ExpectUntouched(workspace, before, oldBuild);
    EXPECT_TRUE(workspace.Log().contains("its folder belongs to another user")) << workspace.Log().toStdString();
    // The helper must leave the download in place because the folder is not the current user's.
    EXPECT_TRUE(QFileInfo::exists(workspace.NewBuild())) << "files in someone else's folder are not the helper's to delete";
}

// An updater that does not end is not replaced: the helper gives up after its limit.
TEST_F(UpdateHelperTest, WaitForTheUpdaterIsBounded)
{
    const THelperWorkspace workspace(Folder());
    const QByteArray oldBuild = THelperWorkspace::BuildBytes("old", "signal");
    workspace.Install(oldBuild, 0755);
    ASSERT_TRUE(workspace.Download(THelperWorkspace::BuildBytes("new", "signal")));
    const TFileIdentity before = IdentityOf(workspace.Target());
    QProcess updater;
    updater.start(QStringLiteral(HELPER_TEST_OLD_UPDATER), {});
    ASSERT_TRUE(updater.waitForStarted(30000) && updater.waitForReadyRead(30000));

    const THelperResult result =
        Run(workspace, workspace.Arguments(updater.processId()), {"QELBIX_HELPER_TEST_WAITS=800,60000"});
    ASSERT_TRUE(result.Finished);
    EXPECT_EQ(result.ExitCode, heRefused);
    EXPECT_EQ(updater.state(), QProcess::Running);
    ExpectUntouched(workspace, before, oldBuild);
    EXPECT_TRUE(workspace.Log().contains(
        QStringLiteral("update helper: the updater (process %1) did not end within 800 ms").arg(updater.processId())))
        << workspace.Log().toStdString();
    // The updater is released only after the checks, so it ends before the test returns.
    updater.closeWriteChannel();
    EXPECT_TRUE(updater.waitForFinished(30000));
}

TEST_F(UpdateHelperTest, BadArgumentsEndWithUsage)
{
    const THelperWorkspace workspace(Folder());
    const QByteArray oldBuild = THelperWorkspace::BuildBytes("old", "signal");
    workspace.Install(oldBuild, 0755);
    ASSERT_TRUE(workspace.Download(THelperWorkspace::BuildBytes("new", "signal")));
    const TFileIdentity before = IdentityOf(workspace.Target());
    // A valid list has four entries in this order: the running updater's absolute path, the new
    // updater's path, the updater's process id and a language index from 0 to 5. Each case breaks
    // one rule; "1" is refused as a process id although it is numeric.
    const QStringList good = workspace.Arguments(EndedProcessId());
    const struct {
        QStringList Arguments;
        const char* Problem;
    } cases[] = {
        {{}, "expected 4 arguments, got 0"},
        {good.mid(0, 3), "expected 4 arguments, got 3"},
        {good + QStringList{"extra"}, "expected 4 arguments, got 5"},
        {{"QelbixNet Updater", good[1], good[2], good[3]}, "the running updater \"QelbixNet Updater\" is not an absolute file path"},
        {{good[0], good[0], good[2], good[3]}, "the running and the new updater are the same file"},
        {{good[0], good[1], "12x", good[3]}, "\"12x\" is not a process id"},
        {{good[0], good[1], "1", good[3]}, "\"1\" is not a process id"},
        {{good[0], good[1], good[2], "6"}, "\"6\" is not a language index 0..5"},
        {{good[0], good[1], good[2], "-1"}, "\"-1\" is not a language index 0..5"},
    };
    // All cases share one workspace; since none may change anything, the single check after the
    // loop covers them all, and the download must still exist.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Problem);
        const THelperResult result = Run(workspace, c.Arguments);
        ASSERT_TRUE(result.Finished);
        EXPECT_EQ(result.ExitCode, heBadUsage);
        // Bad usage prints a usage line to standard error and logs the specific problem after "bad
        // usage: ".
        EXPECT_TRUE(result.Error.startsWith("usage: updater ")) << result.Error.toStdString();
        EXPECT_TRUE(workspace.Log().contains(QStringLiteral("update helper: bad usage: ") + QLatin1String(c.Problem)))
            << workspace.Log().toStdString();
    }
    ExpectUntouched(workspace, before, oldBuild);
    EXPECT_TRUE(QFileInfo::exists(workspace.NewBuild()));
}

// What a run that was cut short left beside the executable is tidied by the next run, which then
// installs as usual.
TEST_F(UpdateHelperTest, NextRunTidiesWhatACutShortRunLeft)
{
    // Each case recreates what a cut-short run leaves: a partial copy holding the first 1000 bytes
    // of the new build, a backup copy of the installed build and, in the second case, no installed
    // file at all.
    const struct {
        const char* Name;
        bool TargetMissing;
        const char* Step;
    } cases[] = {
        {"sibling and backup beside the executable", false, "update helper: removed the backup of an earlier run"},
        {"backup alone, executable missing", true, "update helper: put the backup of an earlier run back in place"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const THelperWorkspace workspace(PathOf(QStringLiteral("case%1").arg(round++)));
        const QByteArray oldBuild = THelperWorkspace::BuildBytes("old", "signal");
        const QByteArray newBuild = THelperWorkspace::BuildBytes("new", "signal");
        workspace.Install(oldBuild, 0755);
        WriteBytes(workspace.Target() + ".update-part", newBuild.left(1000));
        ASSERT_TRUE(QFile::copy(workspace.Target(), workspace.Target() + ".update-backup"));
        // With the executable gone, only the backup holds a working build, so the helper must put
        // it back before installing.
        if (c.TargetMissing)
            QFile::remove(workspace.Target());
        ASSERT_TRUE(workspace.Download(newBuild));

        const THelperResult result = Run(workspace, workspace.Arguments(EndedProcessId()));
        ASSERT_TRUE(result.Finished);
        // Either way the run installs the new build and removes both leftovers, logging the
        // removal of the partial copy and the case's own tidying step.
        EXPECT_EQ(result.ExitCode, heUpdated) << workspace.Log().toStdString();
        EXPECT_EQ(FileBytes(workspace.Target()), newBuild);
        EXPECT_FALSE(QFileInfo::exists(workspace.Target() + ".update-backup"));
        EXPECT_FALSE(QFileInfo::exists(workspace.Target() + ".update-part"));
        const QString log = workspace.Log();
        EXPECT_TRUE(log.contains("update helper: removed the unfinished copy")) << log.toStdString();
        EXPECT_TRUE(log.contains(QLatin1String(c.Step))) << log.toStdString();
    }
}

}  // namespace
