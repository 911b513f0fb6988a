#include "InstalledUpdater.h"
#include "UpdateServer.h"
#include "VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

constexpr int BoundMs = 60000;

// The real program on an X server: the titles that a task bar or window list reads from the main
// window (_NET_WM_NAME, and WM_NAME for older desktops) are the caption, naming the product once.
TEST(WindowTitleProcessTest, MainWindowOfTheProgramIsNamedOnceOnAnXServer)
{
    if (!TVirtualDisplay::Available())
        GTEST_SKIP() << "needs Xvfb and the X11 utilities (scripts/install-deps.sh installs them)";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("content"))));
    TUpdateServer server(root.filePath(QStringLiteral("content")));
    QString error;
    ASSERT_TRUE(server.Start(0, &error)) << error.toStdString();
    TInstalledUpdater updater(root.filePath(QStringLiteral("updater")), server.Port());
    const TVirtualDisplay display;
    ASSERT_FALSE(display.Name().isEmpty()) << "the X server did not come up";

    updater.Start({QStringLiteral("--skip-self-update")},
                  updater.Environment({QStringLiteral("DISPLAY=") + display.Name(), QStringLiteral("QT_QPA_PLATFORM=xcb")}));
    const qint64 process = updater.Process().processId();
    const QDeadlineTimer bound(BoundMs);
    while (!display.HasViewableWindow(process) && updater.Process().state() != QProcess::NotRunning && !bound.hasExpired())
        QThread::msleep(50);
    ASSERT_TRUE(display.HasViewableWindow(process)) << "the main window did not come up: " << updater.Log().toStdString();
    EXPECT_EQ(display.WindowTitles(process), QStringLiteral("_NET_WM_NAME = \"QelbixNet Updater\"\nWM_NAME = \"QelbixNet Updater\"\n"));
}

}  // namespace
