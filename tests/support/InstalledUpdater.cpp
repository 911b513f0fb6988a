/*
 * Sets up a private copy of the updater program with its own folder tree and configuration, starts
 * it as a child process, and lets a test wait on its log and its exit. The constructor lays out
 * the folders and writes deployment.xml and updaterConfig.xml before anything runs. Environment
 * points HOME, LOCALAPPDATA and the XDG variables into that tree, so the child reads and writes
 * nowhere else, and Start runs the copied executable with that environment. The destructor ends a
 * child that is still running, first asking and then killing. EndProcessById does the same through
 * TProcessWatch for processes that are not children.
 */
#include "InstalledUpdater.h"

#include "TestFiles.h"
#include "platform/ProcessWatch.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

TInstalledUpdater::TInstalledUpdater(const QString& root, uint16_t serverPort) : FRoot(root)
{
    for (const char* folder : {"install/Settings", "appdata", "cache", "config", "home", "runtime"})
        QDir().mkpath(FRoot + u'/' + QLatin1String(folder));
    // Owner-only access matches the 0700 mode the XDG base directory rules require of
    // XDG_RUNTIME_DIR, which Environment points here.
    QFile::setPermissions(FRoot + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // QFile::copy does not overwrite, so an executable already at this path is left as it is.
    QFile::copy(QStringLiteral(UPDATER_EXECUTABLE), Executable());
    WriteBytes(FRoot + QStringLiteral("/install/deployment.xml"),
               QStringLiteral("<deployment port=\"%1\"><host role=\"scripts-server1\">127.0.0.1</host>"
                              "<host role=\"bot-server1\">127.0.0.2</host><host role=\"server2\">127.0.0.3</host>"
                              "<host role=\"server3\">127.0.0.4</host><link role=\"website\">http://127.0.0.1:%1</link></deployment>")
                   .arg(serverPort)
                   .toUtf8());
    WriteBytes(FRoot + QStringLiteral("/install/Settings/updaterConfig.xml"),
               "<config><products/><preferences><setting section=\"ServerSelection\" name=\"ManualServer\" value=\"1\"/>"
               "</preferences></config>");
}

TInstalledUpdater::~TInstalledUpdater()
{
    // terminate asks the child to end; only if it is still running after 30 s is it killed,
    // followed by another bounded wait.
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.terminate();
        if (!FProcess.waitForFinished(30000)) {
            FProcess.kill();
            FProcess.waitForFinished(30000);
        }
    }
}

QString TInstalledUpdater::Log() const
{
    return QString::fromUtf8(ReadBytes(LogPath()));
}

bool TInstalledUpdater::WaitForLog(const QString& text, int timeoutMs, int count) const
{
    QDeadlineTimer bound(timeoutMs);
    // The log is reread every 20 ms; with count 2 the text must appear twice, so an earlier single
    // occurrence does not end the wait.
    while (Log().count(text) < count) {
        if (bound.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

QProcessEnvironment TInstalledUpdater::Environment(const QStringList& extra) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing the bus address and the self-update choice variable keeps the test machine's
    // session and any outer setting from steering the child. QT_QPA_PLATFORM=offscreen lets its
    // windows be created without a display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QELBIX_TEST_SELF_UPDATE_CHOICE",
                             "QELBIX_HELPER_TEST_WAITS", "QELBIX_HELPER_TEST_KILL_AT"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LOCALAPPDATA"), FRoot + QStringLiteral("/appdata"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), CacheFolder());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), FRoot + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRoot + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("HOME"), FRoot + QStringLiteral("/home"));
    for (const QString& variable : extra)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    return environment;
}

void TInstalledUpdater::Start(const QStringList& arguments, const QProcessEnvironment& environment)
{
    FProcess.setProcessEnvironment(environment);
    // Forwarded channels send the child's output straight to the test's own stdout and stderr, so
    // nothing has to be read from FProcess.
    FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    FProcess.start(Executable(), arguments);
}

int TInstalledUpdater::WaitForEnd(int timeoutMs)
{
    // The end may have been seen already while the test handled events.
    if (FProcess.error() == QProcess::FailedToStart ||
        (FProcess.state() != QProcess::NotRunning && !FProcess.waitForFinished(timeoutMs)))
        return -1;
    // A crash counts as -1 even when the process ended within the timeout.
    return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
}

// A watch that already reports the process ended returns at once. Otherwise it asks the process to
// end, polls every 20 ms until timeoutMs, and forces the end only if it is still running.
void EndProcessById(qint64 processId, int timeoutMs)
{
    const TProcessWatch process(processId);
    if (process.Ended())
        return;
    process.RequestEnd();
    QDeadlineTimer bound(timeoutMs);
    while (!process.Ended() && !bound.hasExpired())
        QThread::msleep(20);
    if (!process.Ended())
        process.ForceEnd();
}
