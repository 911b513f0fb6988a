/*
 * Tests the updater's shell-level start-up rules: recognising the startup and self-update
 * switches, rewriting an autostart entry to carry the startup switch, setting the update-ready
 * named event, and cutting the program name off a command line. It also covers renaming a misnamed
 * executable to its expected name and handing a second launch over to the running instance. The
 * tests share no state; environment variables are set through ScopedEnvironment and restored
 * afterwards, and file tests work in the TempFolderTest folder.
 */
#include "platform/AppLifetime.h"
#include "platform/Exceptions.h"
#include "platform/NamedEvent.h"
#include "shell/ExecutableName.h"
#include "shell/SingleInstance.h"
#include "shell/StartupMode.h"
#include "shell/UpdateReadiness.h"
#include "ScopedEnvironment.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {


TEST(StartupModeTest, SwitchesAndCommands)
{
    // The startup switch matches regardless of case, but only as the bare switch: a value after
    // "=" disqualifies it.
    EXPECT_TRUE(IsStartupLaunch({"--STARTUP"}));
    EXPECT_FALSE(IsStartupLaunch({"--startup=1"}));
    // The path contains a space, so it is quoted, and the switch follows after one space.
    EXPECT_EQ(StartupCommand("/opt/q/QelbixNet Updater"), QStringLiteral("\"/opt/q/QelbixNet Updater\" --startup"));
    // The path comparison ignores case ("/OPT" matches "/opt"), and the quoted path alone also
    // counts as this program's own entry.
    EXPECT_TRUE(IsOwnStartupCommand("\"/OPT/q/QelbixNet Updater\"", "/opt/q/QelbixNet Updater"));
    EXPECT_TRUE(IsOwnStartupCommand("\"/opt/q/QelbixNet Updater\" --STARTUP", "/opt/q/QelbixNet Updater"));
    EXPECT_FALSE(IsOwnStartupCommand("\"/other/QelbixNet Updater\"", "/opt/q/QelbixNet Updater"));

    // Only the first --update-ready value is returned, and its "Local\\" part is kept.
    EXPECT_EQ(ReadyEventName({"--update-ready=Local\\Qelbix-Ready-7", "--update-ready=x"}), QStringLiteral("Local\\Qelbix-Ready-7"));
    EXPECT_TRUE(SelfUpdateSuppressed({"--update-ready=abc"}));
    EXPECT_TRUE(SelfUpdateSuppressed({"--skip-self-update"}));
    // Unlike the startup switch, these two switches match only in lower case.
    EXPECT_FALSE(SelfUpdateSuppressed({"--Skip-Self-Update", "--UPDATE-READY=x"}));
}

class AutostartTest : public TempFolderTest {};

TEST_F(AutostartTest, OnlyAnEntryWithTheQuotedPathAloneGainsTheSwitch)
{
    // Points the autostart lookup at the test folder, so the user's own entries are never touched.
    ScopedEnvironment config("XDG_CONFIG_HOME", Folder().toUtf8());
    const QString exe = QStringLiteral("/opt/q/QelbixNet Updater");
    MigrateStartupEntry(exe);
    EXPECT_FALSE(QDir(Folder() + "/autostart").exists()) << "a missing folder is not created";

    QDir().mkpath(Folder() + "/autostart");
    const struct {
        QString Stored;
        QString After;
    } cases[] = {
        {"\"/opt/q/QelbixNet Updater\"", "\"/opt/q/QelbixNet Updater\" --startup"},
        {"\"/other/QelbixNet Updater\"", "\"/other/QelbixNet Updater\""},
        {"\"/opt/q/QelbixNet Updater\" --startup", "\"/opt/q/QelbixNet Updater\" --startup"},
    };
    // Each case overwrites the same entry. Only the quoted own path standing alone gains "
    // --startup". Another program's path stays as it is, and an entry that already has the switch
    // is not given a second one.
    for (const auto& c : cases) {
        WriteAutostartCommand(c.Stored);
        MigrateStartupEntry(exe);
        EXPECT_EQ(ReadAutostartCommand(), std::optional<QString>(c.After));
    }
}

TEST(UpdateReadinessTest, SetsTheNamedEventOnlyWithThePrefix)
{
    // The process id keeps the event name distinct from that of any other test process running at
    // the same time.
    const QString suffix = QStringLiteral("Test-%1").arg(QCoreApplication::applicationPid());
    const QString eventName = QStringLiteral("Qelbix-Ready-") + suffix;
    ASSERT_TRUE(CreateNamedEvent(eventName));
    // The name lacks the "Qelbix-Ready-" prefix, so nothing is set and the 50 ms wait times out.
    SignalUpdateReady({QStringLiteral("--update-ready=Other-") + suffix});
    EXPECT_FALSE(WaitNamedEvent(eventName, 50));
    // A "Local\\" namespace before the prefixed name is accepted, and the event created above
    // without it is set.
    SignalUpdateReady({QStringLiteral("--update-ready=Local\\") + eventName});
    EXPECT_TRUE(WaitNamedEvent(eventName, 1000));
    EXPECT_FALSE(WaitNamedEvent(eventName, 50)) << "set once";
    RemoveNamedEvent(eventName);
}

TEST(CommandLineTailTest, ProgramNameIsCutOff)
{
    // The tail starts right after the program name, including its leading space; a quoted name may
    // contain spaces.
    EXPECT_EQ(CommandLineTail("\"C:\\a b\\x.exe\" --startup"), QStringLiteral(" --startup"));
    EXPECT_EQ(CommandLineTail("x.exe  -a"), QStringLiteral("  -a"));
    // An unclosed quote gives no tail at all rather than the rest of the string.
    EXPECT_EQ(CommandLineTail("\"unterminated"), QString());
    EXPECT_EQ(CommandLineTail("x.exe"), QString());
}

class ExecutableNameTest : public TempFolderTest {
protected:
    const QString Expected = PathOf(QStringLiteral("QelbixNet Updater"));
    const QString Copy = PathOf(QStringLiteral("Copy of QelbixNet Updater"));
    static bool Start(const QString& program, const QStringList& arguments)
    {
        return QProcess::startDetached(program, arguments);
    }
};

TEST_F(ExecutableNameTest, ExpectedNameInAnyCaseStaysPut)
{
    bool released = false;
    // A name that differs only in case needs no rename: the call returns false and the release
    // callback is not run.
    EXPECT_FALSE(EnsureExecutableName(PathOf("qelbixnet updater"), {}, [&] { released = true; }, Start));
    EXPECT_FALSE(released);
}

TEST_F(ExecutableNameTest, CopyTakesTheNameStartsAndDropsTheBackup)
{
    // A real program (/bin/true), so the renamed copy can actually start and exit.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), Copy));
    // Occupies the expected name, so the rename must first move the older file aside.
    WriteBytes(Expected, "older updater");
    bool released = false;
    QStringList started;
    // Arguments reach the started program unchanged, including "x y" with its space.
    EXPECT_TRUE(EnsureExecutableName(Copy, {"--startup", "x y"}, [&] { released = true; },
                                     [&](const QString& program, const QStringList& arguments) {
                                         started = QStringList{program} + arguments;
                                         return Start(program, arguments);
                                     }));
    EXPECT_TRUE(released);
    EXPECT_EQ(started, (QStringList{Expected, "--startup", "x y"}));
    EXPECT_FALSE(QFile::exists(Copy));
    EXPECT_NE(ReadBytes(Expected), QByteArray("older updater"));
    EXPECT_TRUE(QDir(Folder()).entryList({"*.rename-backup"}).isEmpty());
}

TEST_F(ExecutableNameTest, FailedStartPutsEverythingBack)
{
    WriteBytes(Copy, "not a program");  // no execute permission: starting it fails for real
    WriteBytes(Expected, "older updater");
    try {
        EnsureExecutableName(Copy, {}, [] {}, Start);
        FAIL() << "no error raised";
    } catch (const EOSError& error) {
        EXPECT_FALSE(error.Message().isEmpty());
    }
    // After the failed start, both files hold their old bytes and no backup file is left behind.
    EXPECT_EQ(ReadBytes(Copy), QByteArray("not a program"));
    EXPECT_EQ(ReadBytes(Expected), QByteArray("older updater"));
    EXPECT_TRUE(QDir(Folder()).entryList({"*.rename-backup"}).isEmpty());
}

TEST(SingleInstanceTest, SecondLaunchActivatesTheRunningInstanceAndExits)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // An owner-only runtime folder, as XDG_RUNTIME_DIR is required to be.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ScopedEnvironment runtimeDir("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    TInstanceLock lock;
    ASSERT_TRUE(lock.TryAcquire());
    TInstanceLock second;
    EXPECT_FALSE(second.TryAcquire()) << "one instance per user";

    int restored = 0;
    // While showing is disallowed, an activation request stays pending instead of running.
    SetMainWindowShowAllowed(false);
    TInstanceActivation activation(nullptr, [&] { ++restored; });
    ASSERT_TRUE(activation.Listening());

    QProcess launch;
    // The hand-over needs no window system.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    launch.setProcessEnvironment(environment);
    launch.start(QStringLiteral(UPDATER_EXECUTABLE), {});
    QElapsedTimer waited;
    waited.start();
    // Events of this process are pumped while waiting, so the activation server can accept the
    // child's connection. The wait is bounded at 10 s.
    while (launch.state() != QProcess::NotRunning && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        launch.waitForFinished(20);
    }
    if (launch.state() != QProcess::NotRunning) {
        launch.kill();
        launch.waitForFinished(5000);
        FAIL() << "the second launch did not hand over and exit";
    }
    EXPECT_EQ(launch.exitCode(), 0);
    // The request may be registered only after the child has exited, so events are pumped until it
    // appears.
    while (!activation.Pending() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(activation.Pending());

    // The request waits while the window may not be shown, then runs once.
    for (int i = 0; i < 15; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20), QThread::msleep(20);
    // About 15 rounds of at least 40 ms each passed with showing disallowed, and the callback
    // never ran.
    EXPECT_EQ(restored, 0);
    SetMainWindowShowAllowed(true);
    for (int i = 0; i < 15 && restored == 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20), QThread::msleep(20);
    EXPECT_EQ(restored, 1);
    EXPECT_FALSE(activation.Pending());
    // The flag is process-wide; resetting it keeps later tests unaffected.
    SetMainWindowShowAllowed(false);
}

}  // namespace
