/*
 * Runs a private D-Bus session through dbus-run-session, which starts a recorder helper inside it.
 * The helper writes the bus address to one file and appends tab-separated records to another. The
 * constructor waits for the address file, the readers reparse the record file on every call, and
 * Command exchanges one line over the helper's standard input and output. The destructor closes
 * that input so the helper, and then the session, can end.
 */
#include "DesktopBus.h"

#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Waits a little while this process keeps handling its events: a window in the test's own
// process sends its notices from them.
void Breathe()
{
    // Runs a local event loop for 20 ms instead of sleeping, so that notices from this process's
    // own windows still go out.
    QEventLoop pause;
    QTimer::singleShot(20, &pause, &QEventLoop::quit);
    pause.exec();
}

}  // namespace

bool TDesktopBus::Available()
{
    // Checks only that dbus-run-session is on the PATH.
    return !QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty();
}

TDesktopBus::TDesktopBus(const QString& folder, bool tray) : FRecord(folder + QStringLiteral("/desktop-bus.txt"))
{
    // Polls for up to 30 s and stops early if the session ends. If the address never appears,
    // FAddress stays empty.
    const QString addressFile = folder + QStringLiteral("/desktop-bus-address.txt");
    QStringList arguments{QStringLiteral("--"), QStringLiteral(DESKTOP_BUS_RECORDER), QStringLiteral("--record"), FRecord,
                          QStringLiteral("--address-file"), addressFile};
    if (tray)
        arguments << QStringLiteral("--tray");
    // The helper's stderr goes straight to the test's stderr, while stdout is kept for the replies
    // that Command reads.
    FSession.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FSession.start(QStringLiteral("dbus-run-session"), arguments);
    QDeadlineTimer bound(30000);
    while (!bound.hasExpired() && FSession.state() != QProcess::NotRunning) {
        FAddress = QString::fromUtf8(ReadBytes(addressFile)).trimmed();
        if (!FAddress.isEmpty())
            break;
        // Serves as a 20 ms pause that also notices when the session exits.
        FSession.waitForFinished(20);
    }
}

TDesktopBus::~TDesktopBus()
{
    // The recorder ends with its input, and dbus-run-session with it and the bus.
    FSession.closeWriteChannel();
    if (!FSession.waitForFinished(30000)) {
        FSession.kill();
        FSession.waitForFinished(30000);
    }
}

QList<QStringList> TDesktopBus::Records() const
{
    QList<QStringList> records;
    // Each non-empty line becomes one record, split on tabs, with the kind of record in field 0.
    for (const QString& line : QString::fromUtf8(ReadBytes(FRecord)).split(u'\n', Qt::SkipEmptyParts))
        records << line.split(u'\t');
    return records;
}

QList<QStringList> TDesktopBus::Notifications() const
{
    QList<QStringList> notifications;
    for (const QStringList& record : Records()) {
        if (record.value(0) == QLatin1String("notify"))
            notifications << record;
    }
    return notifications;
}

// True once more than seen records of the kind exist. For example, with seen at 2 it waits for the
// third. The file is reread on each pass, with Breathe between passes.
bool TDesktopBus::WaitForRecord(const QString& kind, int seen, int timeoutMs) const
{
    QDeadlineTimer bound(timeoutMs);
    for (;;) {
        int count = 0;
        for (const QStringList& record : Records())
            count += record.value(0) == kind ? 1 : 0;
        if (count > seen)
            return true;
        if (bound.hasExpired())
            return false;
        Breathe();
    }
}

QString TDesktopBus::Command(const QString& command, int timeoutMs)
{
    // Sends one line and returns the first reply line, trimmed. Returns "" on timeout or when the
    // session has ended. waitForReadyRead(0) pulls in data that has already arrived.
    FSession.write((command + u'\n').toUtf8());
    FSession.waitForBytesWritten(timeoutMs);
    QDeadlineTimer bound(timeoutMs);
    while (!FSession.canReadLine() && !bound.hasExpired() && FSession.state() != QProcess::NotRunning) {
        Breathe();
        FSession.waitForReadyRead(0);
    }
    return FSession.canReadLine() ? QString::fromUtf8(FSession.readLine()).trimmed() : QString();
}
