#include "platform/AppLifetime.h"
#include "ui/SingleInstance.h"
#include "ScopedEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST(SingleInstanceTest, SecondLaunchActivatesTheRunningInstanceAndExits)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ScopedEnvironment runtimeDir("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    TInstanceLock lock;
    ASSERT_TRUE(lock.TryAcquire());
    TInstanceLock second;
    EXPECT_FALSE(second.TryAcquire()) << "one instance per user";

    int restored = 0;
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
    while (!activation.Pending() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(activation.Pending());

    // The request waits while the window may not be shown, then runs once.
    for (int i = 0; i < 15; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20), QThread::msleep(20);
    EXPECT_EQ(restored, 0);
    SetMainWindowShowAllowed(true);
    for (int i = 0; i < 15 && restored == 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20), QThread::msleep(20);
    EXPECT_EQ(restored, 1);
    EXPECT_FALSE(activation.Pending());
    SetMainWindowShowAllowed(false);
}

}  // namespace
