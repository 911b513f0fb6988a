#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdint>

// A copy of the real updater installed in a folder of the test's, as a user would have it: its
// deployment.xml pointing at the loopback update server, a fixed server so that nothing is probed,
// and its own log, cache, autostart and runtime folders. Started as a program of its own.
class TInstalledUpdater final {
public:
    TInstalledUpdater(const QString& root, uint16_t serverPort);
    ~TInstalledUpdater();
    TInstalledUpdater(const TInstalledUpdater&) = delete;
    TInstalledUpdater& operator=(const TInstalledUpdater&) = delete;

    QString Executable() const { return FRoot + QStringLiteral("/install/QelbixNet Updater"); }
    QString CacheFolder() const { return FRoot + QStringLiteral("/cache"); }
    QString LogPath() const { return FRoot + QStringLiteral("/appdata/QelbixUpdater/diagnostics.log"); }
    QString Log() const;
    // Waits at most timeoutMs for the log to hold the text `count` times.
    bool WaitForLog(const QString& text, int timeoutMs, int count = 1) const;

    // The environment of the program: offscreen, without a session bus, plus these variables.
    QProcessEnvironment Environment(const QStringList& extra = {}) const;
    void Start(const QStringList& arguments, const QProcessEnvironment& environment);
    // Waits for the program to end; its exit code, or -1 when it did not end normally in time.
    int WaitForEnd(int timeoutMs);
    QProcess& Process() { return FProcess; }

private:
    QString FRoot;
    QProcess FProcess;
};

// Ends a process of the test's that is not its child (one the update helper started), by its id:
// asked first, then killed; bounded.
void EndProcessById(qint64 processId, int timeoutMs);
