#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A private session bus with the desktop played by desktop_bus_recorder on it (the notification
// service, and with a tray also the host of tray icons), started through dbus-run-session for
// one test and ended with it. Programs given Address() in DBUS_SESSION_BUS_ADDRESS talk to it.
class TDesktopBus final {
public:
    // Whether dbus-run-session is installed (scripts/install-deps.sh installs it).
    static bool Available();

    TDesktopBus(const QString& folder, bool tray);
    ~TDesktopBus();
    TDesktopBus(const TDesktopBus&) = delete;
    TDesktopBus& operator=(const TDesktopBus&) = delete;

    // Empty when the bus did not come up in time.
    QString Address() const { return FAddress; }
    // The recorded lines, each split at tabs ("notify", app name, summary, body, timeout; or
    // "item", service).
    QList<QStringList> Records() const;
    QList<QStringList> Notifications() const;
    // Waits at most timeoutMs for a record of that kind beyond the first `seen`; true when it came.
    bool WaitForRecord(const QString& kind, int seen, int timeoutMs) const;
    // Sends a command (see the recorder) and returns its answer line, or "" when none came in time.
    QString Command(const QString& command, int timeoutMs = 30000);

private:
    QProcess FSession;
    QString FRecord;
    QString FAddress;
};
