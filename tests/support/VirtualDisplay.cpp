/*
 * Starts an Xvfb server with one 1024x768 24-bit screen and no TCP listener, learns its display
 * number from the first line it writes, and runs xwininfo and xprop against that display.
 * ViewableWindow is the search behind both HasViewableWindow and WindowTitles. Every wait is
 * bounded by BoundMs, and a tool that fails gives an empty string.
 */
#include "VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Bound in milliseconds for each single wait: start-up, each tool run, shutdown.
constexpr int BoundMs = 30000;

}  // namespace

bool TVirtualDisplay::Available()
{
    // All three programs must be on the search path.
    for (const char* tool : {"Xvfb", "xwininfo", "xprop"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    }
    return true;
}

TVirtualDisplay::TVirtualDisplay()
{
    // With -displayfd 1 Xvfb writes its display number to its standard output once it is ready.
    FServer.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                          QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")});
    QDeadlineTimer bound(BoundMs);
    // Polls in 20 ms steps until a line arrives, the server exits or the bound runs out.
    while (!FServer.canReadLine() && FServer.state() != QProcess::NotRunning && !bound.hasExpired())
        FServer.waitForReadyRead(20);
    const QString number = QString::fromLatin1(FServer.readLine()).trimmed();
    // Without a number FName is left as it was, and later tool runs get that as their display.
    if (!number.isEmpty())
        FName = u':' + number;
}

TVirtualDisplay::~TVirtualDisplay()
{
    // Asks the server to end first, and kills it only when it does not end within the bound.
    FServer.terminate();
    if (!FServer.waitForFinished(BoundMs)) {
        FServer.kill();
        FServer.waitForFinished(BoundMs);
    }
}

QString TVirtualDisplay::Tool(const QString& program, const QStringList& arguments) const
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));  // titles as UTF-8 text
    tool.setProcessEnvironment(environment);
    tool.start(program, QStringList{QStringLiteral("-display"), FName} + arguments);
    // A timeout, abnormal exit or nonzero exit code kills the tool and gives an empty string, so
    // callers see no window.
    if (!tool.waitForFinished(BoundMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        tool.kill();
        tool.waitForFinished(BoundMs);
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QString TVirtualDisplay::ViewableWindow(qint64 processId) const
{
    // Takes the hexadecimal id at the start of each line of the child list that is followed by a
    // space.
    static const QRegularExpression windowId(QStringLiteral("^\\s*(0x[0-9a-f]+) "), QRegularExpression::MultilineOption);
    // For process 4242 this is "_NET_WM_PID = 4242", searched for in xprop's output.
    const QString ownPid = QStringLiteral("_NET_WM_PID = %1").arg(processId);
    auto children = windowId.globalMatch(Tool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")}));
    while (children.hasNext()) {
        const QString id = children.next().captured(1);
        const QString properties = Tool(QStringLiteral("xprop"), {QStringLiteral("-notype"), QStringLiteral("-id"), id,
                                                                  QStringLiteral("_NET_WM_PID"), QStringLiteral("_NET_WM_WINDOW_TYPE")});
        // Splash windows are passed over, and the window must be mapped and viewable; the first
        // such top-level child in xwininfo's order is returned.
        if (properties.contains(ownPid) && !properties.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_SPLASH")) &&
            Tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).contains(QStringLiteral("Map State: IsViewable")))
            return id;
    }
    return {};
}

bool TVirtualDisplay::HasViewableWindow(qint64 processId) const
{
    return !ViewableWindow(processId).isEmpty();
}

QString TVirtualDisplay::WindowTitles(qint64 processId) const
{
    const QString window = ViewableWindow(processId);
    if (window.isEmpty())
        return {};
    // Both title properties come back in one xprop output, each on its own line.
    return Tool(QStringLiteral("xprop"),
                {QStringLiteral("-notype"), QStringLiteral("-id"), window, QStringLiteral("_NET_WM_NAME"), QStringLiteral("WM_NAME")});
}
