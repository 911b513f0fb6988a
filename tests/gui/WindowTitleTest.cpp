#include "ui/ApplicationTitle.h"
#include "ui/frmMain.h"
#include "EventPumping.h"
#include "TestFiles.h"
#include "UpdateServer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

constexpr int BoundMs = 60000;
const QString Caption = QStringLiteral("QelbixNet Updater");

// Puts the application's names back when a test that changed them ends.
class ScopedApplicationNames final {
public:
    ScopedApplicationNames() : FName(QGuiApplication::applicationName()), FDisplayName(QGuiApplication::applicationDisplayName()) {}
    ~ScopedApplicationNames()
    {
        QGuiApplication::setApplicationName(FName);
        QGuiApplication::setApplicationDisplayName(FDisplayName);
    }
    ScopedApplicationNames(const ScopedApplicationNames&) = delete;
    ScopedApplicationNames& operator=(const ScopedApplicationNames&) = delete;

private:
    QString FName;
    QString FDisplayName;
};

// Qt appends the application's display name to every window title that does not end with it; the
// caption must therefore end with the display name for the desktop to show the caption alone.
TEST(WindowTitleTest, CaptionIsWhatTheDesktopShows)
{
    const ScopedApplicationNames names;
    ApplyApplicationTitle();
    TmainForm form;
    EXPECT_EQ(form.windowTitle(), Caption);
    EXPECT_TRUE(form.windowTitle().endsWith(QGuiApplication::applicationDisplayName()))
        << "the desktop would show \"" << form.windowTitle().toStdString() << " \u2014 "
        << QGuiApplication::applicationDisplayName().toStdString() << "\"";
    EXPECT_EQ(QString::fromLatin1(UpdaterCaption), Caption) << "the message boxes' caption";
}

// A tool's standard output; empty when it did not end in time or failed.
QString ToolOutput(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    if (!tool.waitForFinished(BoundMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        tool.kill();
        tool.waitForFinished(BoundMs);
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Ends a started process on every way out of the test.
struct TStoppedAtEnd {
    QProcess& Process;
    ~TStoppedAtEnd()
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.terminate();
            if (!Process.waitForFinished(BoundMs)) {
                Process.kill();
                Process.waitForFinished(BoundMs);
            }
        }
    }
};

// The real program on a real X server: the title that a task bar or window list reads from the
// main window (_NET_WM_NAME, and WM_NAME for older desktops) is the caption, once.
TEST(WindowTitleTest, MainWindowOfTheProgramIsNamedOnceOnAnXServer)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    if (xvfb.isEmpty() || xprop.isEmpty() || xwininfo.isEmpty())
        GTEST_SKIP() << "needs Xvfb and the X11 utilities (scripts/install-deps.sh installs them)";

    // An installed copy that talks to loopback only and probes nothing at start.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString app = root.filePath(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("/Settings")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(UPDATER_EXECUTABLE), app + u'/' + Caption));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("content"))));
    TUpdateServer server(root.filePath(QStringLiteral("content")));
    QString error;
    ASSERT_TRUE(server.Start(0, &error)) << error.toStdString();
    WriteBytes(app + QStringLiteral("/deployment.xml"),
               QStringLiteral("<deployment port=\"%1\"><host role=\"scripts-server1\">127.0.0.1</host>"
                              "<host role=\"bot-server1\">127.0.0.2</host><host role=\"server2\">127.0.0.3</host>"
                              "<host role=\"server3\">127.0.0.4</host></deployment>")
                   .arg(server.Port())
                   .toUtf8());
    WriteBytes(app + QStringLiteral("/Settings/updaterConfig.xml"),
               "<config><preferences><setting section=\"ServerSelection\" name=\"ManualServer\" value=\"1\"/>"
               "</preferences></config>");
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The X server picks a free display itself and names it on its standard output.
    QProcess display;
    const TStoppedAtEnd stopDisplay{display};
    display.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
    ASSERT_TRUE(display.waitForStarted(BoundMs));
    ASSERT_TRUE(PumpEventsUntil([&] { return display.waitForReadyRead(10) || display.canReadLine() ||
                                             display.state() == QProcess::NotRunning; },
                                BoundMs));
    const QString number = QString::fromLatin1(display.readLine()).trimmed();
    ASSERT_FALSE(number.isEmpty()) << QString::fromLocal8Bit(display.readAllStandardError()).toStdString();
    const QString name = u':' + number;

    QProcess updater;
    const TStoppedAtEnd stopUpdater{updater};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), name);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("LOCALAPPDATA"), root.filePath(QStringLiteral("appdata")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    updater.setProcessEnvironment(environment);
    updater.start(app + u'/' + Caption, {QStringLiteral("--skip-self-update")});
    ASSERT_TRUE(updater.waitForStarted(BoundMs));

    // The program's shown top-level window: a child of the root window that carries its process id.
    const QRegularExpression windowId(QStringLiteral("^\\s*(0x[0-9a-f]+) "), QRegularExpression::MultilineOption);
    const QString ownPid = QStringLiteral("_NET_WM_PID = %1").arg(updater.processId());
    QString window;
    PumpEventsUntil(
        [&] {
            if (updater.state() == QProcess::NotRunning)
                return true;
            auto children = windowId.globalMatch(ToolOutput(xwininfo, {"-display", name, "-root", "-children"}));
            while (children.hasNext()) {
                const QString id = children.next().captured(1);
                if (ToolOutput(xprop, {"-display", name, "-notype", "-id", id, "_NET_WM_PID"}).contains(ownPid) &&
                    ToolOutput(xwininfo, {"-display", name, "-id", id}).contains(QStringLiteral("Map State: IsViewable"))) {
                    window = id;
                    return true;
                }
            }
            QThread::msleep(100);
            return false;
        },
        BoundMs);
    ASSERT_FALSE(window.isEmpty()) << "the main window did not come up: "
                                   << QString::fromLocal8Bit(updater.readAllStandardError()).toStdString();

    const QString names = ToolOutput(xprop, {"-display", name, "-notype", "-id", window, "_NET_WM_NAME", "WM_NAME"});
    EXPECT_EQ(names, QStringLiteral("_NET_WM_NAME = \"%1\"\nWM_NAME = \"%1\"\n").arg(Caption));
}

}  // namespace
