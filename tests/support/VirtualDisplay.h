#pragma once

#include <QProcess>
#include <QString>

// An X server of its own for one test (Xvfb), which picks a free display; and what the X11 tools
// tell about the windows of a process on it.
class TVirtualDisplay final {
public:
    // Whether Xvfb and the X11 utilities are installed (scripts/install-deps.sh installs them).
    static bool Available();

    TVirtualDisplay();
    ~TVirtualDisplay();
    TVirtualDisplay(const TVirtualDisplay&) = delete;
    TVirtualDisplay& operator=(const TVirtualDisplay&) = delete;

    // ":N", or empty when the server did not come up in time.
    QString Name() const { return FName; }
    // Whether a top-level window of the process is mapped and viewable; the splash window of its
    // start does not count.
    bool HasViewableWindow(qint64 processId) const;
    // The titles that a task bar or window list reads from that window, as xprop prints them
    // ("_NET_WM_NAME = ..." and "WM_NAME = ..." lines); empty when there is no such window.
    QString WindowTitles(qint64 processId) const;

private:
    QString Tool(const QString& program, const QStringList& arguments) const;
    // The id of a viewable top-level window of the process that is no splash window, or empty.
    QString ViewableWindow(qint64 processId) const;

    QProcess FServer;
    QString FName;
};
