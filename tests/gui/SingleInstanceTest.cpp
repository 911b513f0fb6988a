#include "platform/AppLifetime.h"
#include "platform/PrivateLocalSocket.h"
#include "platform/TempFiles.h"
#include "ui/SingleInstance.h"
#include "EventPumping.h"
#include "ScopedEnvironment.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int LaunchBoundMs = 60000;

struct TLaunch {
    bool Ended = false;
    int ExitCode = -1;
    QString Error;
};

// The real updater started a second time, without a window system; events of this process are
// processed meanwhile, as the running instance would.
TLaunch SecondLaunch()
{
    QProcess launch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    launch.setProcessEnvironment(environment);
    launch.start(QStringLiteral(UPDATER_EXECUTABLE), {});
    TLaunch result;
    result.Ended = PumpEventsUntil([&] { return launch.waitForFinished(10); }, LaunchBoundMs);
    if (!result.Ended) {
        launch.kill();
        launch.waitForFinished(LaunchBoundMs);
        return result;
    }
    result.ExitCode = launch.exitStatus() == QProcess::NormalExit ? launch.exitCode() : -1;
    result.Error = QString::fromLocal8Bit(launch.readAllStandardError());
    return result;
}

bool IsPrivateFolderOfUser(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// Each test gets its own runtime and temporary folders and its own log; every name the instance
// uses lies below them.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FScratch.isValid());
        FAppData.Set(QFile::encodeName(FScratch.filePath(QStringLiteral("appdata"))));
        SetMainWindowShowAllowed(false);
    }
    void TearDown() override { SetMainWindowShowAllowed(false); }

    QString Folder(const QString& name, mode_t mode) const
    {
        const QString path = FScratch.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }
    QString PrivateRuntimeFolder() const { return Folder(QStringLiteral("run"), 0700); }
    // A shared temporary folder as /tmp is: everybody may write in it.
    QString SharedTempFolder(const QString& name) const { return Folder(name, 01777); }
    // A TMPDIR so long that no socket path below it fits a socket address.
    QString LongTempFolder() const { return SharedTempFolder(QString(90, u'l') + u'/' + QString(90, u'm')); }
    QString Log() const { return QString::fromUtf8(ReadBytes(FScratch.filePath(QStringLiteral("appdata/QelbixUpdater/diagnostics.log")))); }

    ScopedEnvironment Runtime{"XDG_RUNTIME_DIR"};
    ScopedEnvironment Temp{"TMPDIR"};

private:
    QTemporaryDir FScratch;
    ScopedEnvironment FAppData{"LOCALAPPDATA"};
};

// Whatever the runtime and temporary folders are, the activation socket is a short name that only
// this user can have, and a second launch hands over to the running instance and exits. The
// request waits while the window may not be shown, then runs once.
TEST_F(SingleInstanceTest, SecondLaunchReachesTheRunningInstanceWhateverTheFolders)
{
    const QString uid = QString::number(::getuid());
    const struct {
        const char* Name;
        std::function<void()> Arrange;
        bool Abstract;
    } cases[] = {
        {"private runtime folder",
         [this] {
             Runtime.Set(QFile::encodeName(PrivateRuntimeFolder()));
             Temp.Set(QFile::encodeName(SharedTempFolder(QStringLiteral("tmp1"))));
         },
         false},
        {"runtime folder open to others",
         [this] {
             Runtime.Set(QFile::encodeName(SharedTempFolder(QStringLiteral("open-run"))));
             Temp.Set(QFile::encodeName(SharedTempFolder(QStringLiteral("tmp2"))));
         },
         false},
        {"no runtime folder, short TMPDIR",
         [this] {
             Runtime.Unset();
             Temp.Set(QFile::encodeName(SharedTempFolder(QStringLiteral("tmp3"))));
         },
         false},
        {"no runtime folder, long TMPDIR",
         [this] {
             Runtime.Unset();
             Temp.Set(QFile::encodeName(LongTempFolder()));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Arrange();
        const TLocalSocketName name = ActivationServerName();
        EXPECT_EQ(name.Abstract, c.Abstract) << name.Name.toStdString();
        if (name.Abstract) {
            EXPECT_TRUE(name.Name.endsWith(u'.' + uid)) << "an abstract name carries the user: " << name.Name.toStdString();
        } else {
            EXPECT_LE(QFile::encodeName(name.Name).size(), 107) << name.Name.toStdString();
            EXPECT_TRUE(IsPrivateFolderOfUser(QFileInfo(name.Name).absolutePath()))
                << "a socket file lies in a folder of this user alone: " << name.Name.toStdString();
        }

        TInstanceLock lock;
        ASSERT_TRUE(lock.TryAcquire());
        TInstanceLock second;
        EXPECT_FALSE(second.TryAcquire()) << "one instance per user";
        int restored = 0;
        TInstanceActivation activation(nullptr, [&] { ++restored; });
        ASSERT_TRUE(activation.Listening());

        const TLaunch launch = SecondLaunch();
        ASSERT_TRUE(launch.Ended) << "the second launch did not hand over and exit";
        EXPECT_EQ(launch.ExitCode, 0) << launch.Error.toStdString();
        EXPECT_TRUE(launch.Error.isEmpty()) << launch.Error.toStdString();
        EXPECT_TRUE(PumpEventsUntil([&] { return activation.Pending(); }));

        PumpEventsFor(350);  // more than three ticks of the activation timer
        EXPECT_EQ(restored, 0) << "the window may not be shown yet";
        SetMainWindowShowAllowed(true);
        EXPECT_TRUE(PumpEventsUntil([&] { return restored > 0; }));
        PumpEventsFor(250);
        EXPECT_EQ(restored, 1);
        EXPECT_FALSE(activation.Pending());
        SetMainWindowShowAllowed(false);
    }
}

// An instance that was killed leaves nothing that keeps the next start out: the system lets its
// lock go with it.
TEST_F(SingleInstanceTest, KilledHolderLeavesTheLockFree)
{
    Runtime.Set(QFile::encodeName(PrivateRuntimeFolder()));
    TInstanceLock probe;
    ASSERT_TRUE(probe.TryAcquire());
    probe.Release();
    const QString path = PrivateTempFolder() + u'/' + InstanceGuid() + QStringLiteral(".lock");
    ASSERT_TRUE(QFile::exists(path));

    QProcess holder;  // util-linux's flock takes the same kind of lock, then becomes the waiting command
    holder.start(QStringLiteral("flock"),
                 {QStringLiteral("--exclusive"), QStringLiteral("--no-fork"), path, QStringLiteral("sleep"), QStringLiteral("60")});
    ASSERT_TRUE(holder.waitForStarted(LaunchBoundMs));
    TInstanceLock lock;
    ASSERT_TRUE(PumpEventsUntil([&] {
        TInstanceLock taken;
        return !taken.TryAcquire();
    }, LaunchBoundMs)) << "the holder never took the lock";
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(LaunchBoundMs));
    EXPECT_TRUE(lock.TryAcquire());
}

// A second launch that finds the instance lock taken but nobody at the activation socket logs why
// and tells the user, instead of ending as if all went well.
TEST_F(SingleInstanceTest, FailedHandOverIsLoggedAndToldTheUser)
{
    Runtime.Set(QFile::encodeName(PrivateRuntimeFolder()));
    TInstanceLock lock;
    ASSERT_TRUE(lock.TryAcquire());

    const TLaunch launch = SecondLaunch();
    ASSERT_TRUE(launch.Ended);
    EXPECT_EQ(launch.ExitCode, 1);
    EXPECT_TRUE(launch.Error.contains(ActivationFailureText())) << launch.Error.toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("activation of the running instance failed: no running instance answered at ") +
                               ActivationServerName().Name))
        << Log().toStdString();
}

// Another user can bind an abstract name first, or connect to ours: our request never goes to
// that user's process, and that user's request is ignored.
TEST_F(SingleInstanceTest, AnotherUsersProcessNeitherGetsNorGivesRequests)
{
    if (::getuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "playing another user needs administrator rights and setpriv";
    Runtime.Unset();
    Temp.Set(QFile::encodeName(LongTempFolder()));
    const TLocalSocketName name = ActivationServerName();
    ASSERT_TRUE(name.Abstract);
    const auto asAnotherUser = [&name](QProcess& peer, const char* mode) {
        peer.start(QStringLiteral("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                               QStringLiteral(LOCAL_SOCKET_PEER), QString::fromLatin1(mode), name.Name});
        return peer.waitForStarted(LaunchBoundMs);
    };
    TInstanceLock lock;
    ASSERT_TRUE(lock.TryAcquire());

    {
        SCOPED_TRACE("the other user took the name first");
        QProcess squatter;
        ASSERT_TRUE(asAnotherUser(squatter, "listen"));
        PumpEventsUntil([&] { return squatter.waitForReadyRead(10) || squatter.canReadLine() || squatter.state() == QProcess::NotRunning; },
                        LaunchBoundMs);
        ASSERT_EQ(squatter.readLine().trimmed(), QByteArray("listening"));
        TInstanceActivation activation(nullptr, [] {});
        EXPECT_FALSE(activation.Listening());
        EXPECT_TRUE(Log().contains(QStringLiteral("activation server: cannot listen at ") + name.Name)) << Log().toStdString();

        const TLaunch launch = SecondLaunch();
        ASSERT_TRUE(launch.Ended);
        EXPECT_EQ(launch.ExitCode, 1);
        EXPECT_TRUE(launch.Error.contains(ActivationFailureText())) << launch.Error.toStdString();
        EXPECT_TRUE(Log().contains(QStringLiteral("activation of the running instance failed: the activation socket %1 "
                                                  "belongs to another user")
                                       .arg(name.Name)))
            << Log().toStdString();
        squatter.kill();
        squatter.waitForFinished(LaunchBoundMs);
        EXPECT_FALSE(squatter.readAllStandardOutput().contains("received")) << "the other user got our request";
    }
    {
        SCOPED_TRACE("the other user sends a request");
        TInstanceActivation activation(nullptr, [] {});
        ASSERT_TRUE(activation.Listening());
        QProcess intruder;
        ASSERT_TRUE(asAnotherUser(intruder, "send"));
        // Judged by the server's own record: the connection may be dropped before the other
        // process has even written.
        EXPECT_TRUE(PumpEventsUntil([&] { return Log().contains(QStringLiteral("activation server: ignored a request of another user")); }))
            << Log().toStdString();
        PumpEventsFor(250);
        EXPECT_FALSE(activation.Pending());
        intruder.waitForFinished(LaunchBoundMs);
    }
}

}  // namespace
