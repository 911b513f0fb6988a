#include "DesktopBus.h"
#include "InstalledUpdater.h"
#include "TestFiles.h"
#include "UpdateServer.h"
#include "VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace {

constexpr int BoundMs = 60000;

bool WaitFor(const std::function<bool()>& done, int timeoutMs = BoundMs)
{
    QDeadlineTimer bound(timeoutMs);
    while (!done()) {
        if (bound.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// The real program on an X server whose desktop has a notification area: the tray host and the
// notification service are played on a private session bus, which also clicks the tray icon and
// its menu as the user would.
TEST(DesktopProcessTest, WithATrayTheUpdaterLivesBehindItsIcon)
{
    if (!TDesktopBus::Available() || !TVirtualDisplay::Available())
        GTEST_SKIP() << "needs dbus-run-session, Xvfb and the X11 utilities (scripts/install-deps.sh installs them)";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("content"))));
    TUpdateServer server(root.filePath(QStringLiteral("content")));
    QString error;
    ASSERT_TRUE(server.Start(0, &error)) << error.toStdString();
    const TVirtualDisplay display;
    ASSERT_FALSE(display.Name().isEmpty()) << "the X server did not start";
    TDesktopBus bus(root.path(), true);
    ASSERT_FALSE(bus.Address().isEmpty()) << "the session bus did not come up";
    TInstalledUpdater updater(root.filePath(QStringLiteral("updater")), server.Port());

    QProcessEnvironment environment = updater.Environment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display.Name());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
    updater.Start({QStringLiteral("--startup"), QStringLiteral("--skip-self-update")}, environment);
    ASSERT_TRUE(bus.WaitForRecord(QStringLiteral("item"), 0, BoundMs)) << "the tray icon did not register";
    ASSERT_TRUE(updater.WaitForLog(QStringLiteral("updater started"), BoundMs));
    const qint64 process = updater.Process().processId();

    EXPECT_EQ(bus.Command(QStringLiteral("labels")),
              QStringLiteral("ok Show|Check for updates|Automatic check for updates|Kestrovane Bot Website|Kestrovane Bot Scripts|"
                             "Bot setup guide|Need help? Contact us|Discord|Teams|Telegram|Purchase|License A|License B|License C|"
                             "License D|License E|Order custom script|Change server|Automatic|Server 1|Server 2|Server 3|"
                             "Start updater with Windows|Ask again when closing|Close"));
    EXPECT_FALSE(display.HasViewableWindow(process)) << "a tray start shows nothing";

    // A notice goes out as the tray icon's balloon.
    EXPECT_EQ(bus.Command(QStringLiteral("menu Ask again when closing")), QStringLiteral("ok"));
    ASSERT_TRUE(bus.WaitForRecord(QStringLiteral("notify"), 0, BoundMs));
    const QStringList notice = bus.Notifications().value(0);
    EXPECT_EQ(notice.value(2), QStringLiteral("QelbixNet Updater"));
    EXPECT_EQ(notice.value(3), QStringLiteral("The updater will ask what to do next time you close it."));
    EXPECT_FALSE(updater.Log().contains(QStringLiteral("notice not shown")));

    // A click on the icon opens the window; "Hide" hides it behind the icon (no minimising);
    // a click on the balloon brings it back.
    EXPECT_EQ(bus.Command(QStringLiteral("activate")), QStringLiteral("ok"));
    EXPECT_TRUE(WaitFor([&] { return display.HasViewableWindow(process); })) << "the window did not open";
    EXPECT_EQ(bus.Command(QStringLiteral("menu Hide")), QStringLiteral("ok"));
    EXPECT_TRUE(WaitFor([&] { return !display.HasViewableWindow(process); })) << "the window was not hidden";
    EXPECT_EQ(bus.Command(QStringLiteral("click-notification")), QStringLiteral("ok"));
    EXPECT_TRUE(WaitFor([&] { return display.HasViewableWindow(process); })) << "the balloon's click did not open the window";

    // The tray's Close ends the updater without asking.
    EXPECT_EQ(bus.Command(QStringLiteral("menu Close")), QStringLiteral("ok"));
    EXPECT_EQ(updater.WaitForEnd(BoundMs), 0);
}

}  // namespace
